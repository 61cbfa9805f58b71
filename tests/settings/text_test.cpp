// Capitals and the integer-reading rule.
#include "settings/text.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// One input text, the value readNumber should give for it, and the value readInteger should give.
struct NumberCase {
  const char* text;
  double number;
  int integer;
};

TEST(ReadNumber, LeadingNumberRule) {
  // Leading spaces and one sign are accepted, and reading stops at the first character that cannot
  // continue the number. So "1e3" gives 1, "3,4" gives 3, "0x1F" gives 0, and "- 5" gives 0.
  // Halves round away from zero: 12.5 gives 13, -12.5 gives -13, and ".5" gives 1.
  const NumberCase cases[] = {
      {"70", 70, 70},        {"  42abc", 42, 42},  {"-5", -5, -5}, {"+3", 3, 3},  {"12.5", 12.5, 13},
      {"-12.5", -12.5, -13}, {"12.49", 12.49, 12}, {".5", 0.5, 1}, {"abc", 0, 0}, {"", 0, 0},
      {"-", 0, 0},           {"  ", 0, 0},         {"1e3", 1, 1},  {"3,4", 3, 3}, {"0x1F", 0, 0},
      {"inf", 0, 0},         {"- 5", 0, 0},        {"7.", 7, 7},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(settings::readNumber(c.text), c.number) << c.text;
    EXPECT_EQ(settings::readInteger(c.text), c.integer) << c.text;
  }
}

TEST(ReadInteger, HugeNumbersAreHeldInRange) {
  // Two hundred nines are read as INT_MAX, or INT_MIN with a minus sign, instead of overflowing.
  // clampToInt16 then holds a value to -32768..32767 and leaves in-range values such as -123
  // unchanged.
  EXPECT_EQ(settings::readInteger(std::string(200, '9')), INT_MAX);
  EXPECT_EQ(settings::readInteger("-" + std::string(200, '9')), INT_MIN);
  EXPECT_EQ(settings::clampToInt16(settings::readInteger("40000")), 32767);
  EXPECT_EQ(settings::clampToInt16(-40000), -32768);
  EXPECT_EQ(settings::clampToInt16(-123), -123);
}

TEST(ToCapitals, OnlyAsciiLetters) {
  // Only a to z change; digits, spaces and punctuation stay. Bytes above 127 and the ASCII
  // neighbours of the letters ({ } ` ~) also stay.
  EXPECT_EQ(settings::toCapitals("connect 1200 baud!"), "CONNECT 1200 BAUD!");
  EXPECT_EQ(settings::toCapitals("\x81\xa4{}`~"), "\x81\xa4{}`~")
      << "code page 437 letters and neighbours stay";
  EXPECT_EQ(settings::toCapitals(""), "");
}

}  // namespace
