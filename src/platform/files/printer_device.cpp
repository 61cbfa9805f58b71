// Printer device names and the line-width rule.
#include "platform/files/printer_device.h"

#include <array>

#include "platform/error.h"

namespace platform::files {

namespace {
// Accepted names and the device each stands for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kDevices{{
    {"LPT1", "LPT1"},
    {"LPT2", "LPT2"},
    {"LPT3", "LPT3"},
    {"PRN", "LPT1"},
}};
}  // namespace

// Only ASCII a-z are uppercased, and one trailing colon is dropped before the shape check. So
// "lpt9:" is well formed and fails with 68 after the table, while "LPT 1" or ":" fails with 64.
std::string printerDevice(std::string_view name) {
  std::string up;
  for (char c : name) up += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (!up.empty() && up.back() == ':') up.pop_back();
  bool wellFormed = !up.empty() && up.size() <= 8;
  for (char c : up) wellFormed = wellFormed && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
  if (!wellFormed) throw PlatformError(err::kBadFileName, "bad device name '" + std::string(name) + "'");
  for (const auto& [alias, device] : kDevices)
    if (up == alias) return std::string(device);
  throw PlatformError(err::kDeviceUnavailable, "no printer device '" + std::string(name) + "'");
}

void checkPrinterWidth(int width) {
  if (width < 1 || width > kNoLineEnd)
    throw PlatformError(err::kIllegalFunctionCall,
                        "printer width " + std::to_string(width) + " out of range");
}

std::string LineWidthRule::apply(std::string_view text, int width, bool lfAfterCr) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (c == '\r') {
      column_ = 0;
    } else if (c == '\b') {
      if (column_ > 0) --column_;
    } else if (u >= 32) {
      // The line end goes in before the printable character that would pass the width: at width 3,
      // "abcd" gives "abc\r\nd". column_ lives on between calls, so text split over several writes
      // is counted as one line.
      if (width != kNoLineEnd && column_ >= width) {
        out += "\r\n";
        column_ = 0;
      }
      ++column_;
    }
    out += c;
    // Only the text's own CR gets the extra LF; the inserted CR LF above is added whole and stays
    // as it is.
    if (c == '\r' && lfAfterCr) out += '\n';
  }
  return out;
}

}  // namespace platform::files
