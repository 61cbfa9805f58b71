// UTF-8 output of code page 437 text (the table itself is in cp437.h).
#include "platform/console/cp437.h"

namespace platform {

void appendUtf8(std::string& out, char32_t cp) {
  const Utf8Glyph g = encodeUtf8(cp);
  out.append(g.bytes.data(), g.len);
}

std::string cp437ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) appendCp437(out, static_cast<uint8_t>(c));
  return out;
}

}  // namespace platform
