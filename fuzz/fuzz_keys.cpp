// Fuzz target for the key decoder: any bytes, cut into pieces that arrive at
// any times, must give only well-formed PC keys and leave nothing behind
// once the input ends.
//
// Input layout: the first byte picks the terminal family; then, repeatedly,
// one control byte (low 4 bits: piece length 0-15; high 4 bits: time step
// in ms, 0-30 in steps of 2) followed by that many bytes of terminal input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/keyboard/key_decoder.h"
#include "platform/keyboard/scan_codes.h"

namespace {

// A key is one character other than NUL, or NUL and a code from 1 to 134 (F12).
bool wellFormed(const std::string& key) {
  if (key.size() == 1) return key[0] != '\0';
  if (key.size() != 2 || key[0] != '\0') return false;
  auto code = static_cast<unsigned char>(key[1]);
  return code >= 1 && code <= platform::scan::kF12;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::KeyDecoder;
  using platform::Micros;
  if (size == 0) return 0;
  KeyDecoder decoder(data[0] & 1 ? platform::TerminalFamily::rxvt : platform::TerminalFamily::xterm);
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  Micros now{0};
  while (!in.empty()) {
    auto control = static_cast<unsigned char>(in[0]);
    in.remove_prefix(1);
    std::size_t len = std::min<std::size_t>(control & 15, in.size());
    decoder.feed(in.substr(0, len), now);
    in.remove_prefix(len);
    now += Micros{(control >> 4) * 2000};
    while (auto key = decoder.next(now)) check(wellFormed(*key));
    check(decoder.buffered() <= KeyDecoder::kMaxBuffered);
    check(decoder.buffered() == 0 || decoder.deadline() != platform::kForever);
  }
  while (auto key = decoder.next(platform::kForever)) check(wellFormed(*key));
  check(decoder.buffered() == 0 && decoder.deadline() == platform::kForever);
  return 0;
}
