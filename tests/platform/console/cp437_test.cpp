// The CP437 glyph table and its UTF-8 form.
#include "platform/console/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace platform {
namespace {

TEST(Cp437, KnownGlyphs) {
  const std::pair<uint8_t, char32_t> cases[] = {
      {0x01, 0x263A}, {0x03, 0x2665}, {0x0D, 0x266A}, {0x10, 0x25BA}, {0x11, 0x25C4}, {0x18, 0x2191},
      {0x1F, 0x25BC}, {0x41, U'A'},   {0x7F, 0x2302}, {0x80, 0x00C7}, {0x9E, 0x20A7}, {0xB3, 0x2502},
      {0xC4, 0x2500}, {0xC9, 0x2554}, {0xCD, 0x2550}, {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xE6, 0x00B5},
      {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFE, 0x25A0}, {0xFF, 0x00A0}, {0x00, U' '},
  };
  for (auto [code, cp] : cases) EXPECT_EQ(cp437ToUnicode(code), cp) << int(code);
}

// Every code has its own glyph (0 and 32 both show a blank), and none is a
// control character that could steer the host terminal.
TEST(Cp437, GlyphsAreDistinctAndPrintable) {
  std::set<char32_t> seen;
  for (int i = 1; i < 256; ++i) {
    const char32_t cp = kCp437[i];
    EXPECT_TRUE(seen.insert(cp).second) << "code " << i << " repeats U+" << std::hex << unsigned(cp);
    EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) << "code " << i;
  }
}

TEST(Cp437, Utf8Encoding) {
  EXPECT_EQ(cp437ToUtf8("A\x01\xb3\xdb\x82"), "A\u263A\u2502\u2588\u00E9");
  std::string s;
  appendUtf8(s, 0x1F600);
  EXPECT_EQ(s, "\xF0\x9F\x98\x80");
  for (int i = 0; i < 256; ++i) {
    const Utf8Glyph& g = kCp437Utf8[i];
    ASSERT_GE(g.len, 1);
    ASSERT_LE(g.len, 3);
    EXPECT_EQ(g, encodeUtf8(kCp437[i]));
  }
}

}  // namespace
}  // namespace platform
