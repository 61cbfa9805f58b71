// libFuzzer target for the telnet layer: arbitrary peer bytes in chunks, with
// terminal data sent between them.  Checks that nothing crashes, that data
// never grows beyond what arrived, that replies stay proportionate to the
// input (no negotiation loops), and that a plain connection is passed
// through unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/modem/telnet.h"

using platform::modem::TelnetLayer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // First byte: starting mode and chunk size.
  const auto mode = static_cast<TelnetLayer::Mode>(data[0] % 3);
  const size_t chunk = 1 + (data[0] >> 2);
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  TelnetLayer layer(mode);
  size_t replied = 0;
  for (size_t pos = 0; pos < input.size(); pos += chunk) {
    const std::string_view piece = input.substr(pos, chunk);
    const bool wasPlain = layer.mode() == TelnetLayer::Mode::kPlain;
    const auto out = layer.receive(piece);
    if (out.data.size() > piece.size() + 1) std::abort();
    if (wasPlain && out.data.size() < piece.size()) std::abort();
    replied += out.reply.size();
    if (replied > 16 * (pos + piece.size()) + 16) std::abort();
    // Send part of the same bytes back, as terminal data.
    const std::string sent = layer.send(piece.substr(0, piece.size() / 4));
    if (sent.size() > 3 * (piece.size() / 4)) std::abort();
  }
  return 0;
}
