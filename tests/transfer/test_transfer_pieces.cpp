// The pure pieces of the file prompt and the transmission: option parsing,
// listing patterns and lines, the free-space drive, progress texts, the last
// record and the pacing gather.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "transfer/file_prompt.h"
#include "transfer/transmit.h"

namespace {

using transfer::ParsedSpec;
using transfer::TransferOption;

struct OptionCase {
  const char* name;
  std::string spec;
  bool hasOption;
  std::string file;
  std::string kind;
  std::string pacingText;
  double seconds;
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, SplitAtTheFirstEquals) {
  const OptionCase& c = GetParam();
  ParsedSpec p = transfer::parseOption(c.spec);
  EXPECT_EQ(p.hasOption, c.hasOption);
  EXPECT_EQ(p.option.name, c.file);
  EXPECT_EQ(p.option.transmitKind, c.kind);
  EXPECT_EQ(p.option.pacingText, c.pacingText);
  EXPECT_DOUBLE_EQ(p.option.pacingSeconds, c.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Specs, Options,
    ::testing::Values(OptionCase{"None", "B:A.TXT", false, "B:A.TXT", "", "", 0},
                      OptionCase{"Binary", "B:A.TXT=B", true, "B:A.TXT", "B", "", 0},
                      OptionCase{"Xmodem", "B:A.TXT=X", true, "B:A.TXT", "X", "", 0},
                      OptionCase{"PacedOnText", "B:A=P:", true, "B:A", "P", ":", 0},
                      OptionCase{"PacedSeconds", "B:A=P3", true, "B:A", "P", "3", 3},
                      OptionCase{"PacedFraction", "B:A=P1.5X", true, "B:A", "P", "1.5X", 1.5},
                      OptionCase{"PacedEmpty", "B:A=P", true, "B:A", "P", "", 0},
                      OptionCase{"IgnoredBX", "B:A=BX", true, "B:A", "", "", 0},
                      OptionCase{"IgnoredZ", "B:A=Z", true, "B:A", "", "", 0},
                      OptionCase{"SecondEqualsIsText", "B:A=P=>", true, "B:A", "P", "=>", 0}),
    [](const ::testing::TestParamInfo<OptionCase>& i) { return std::string(i.param.name); });

TEST(ListingPattern, DriveAndWildcardsAreAdded) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"?", "B:*.*"},
      {"? A:", "A:*.*"},
      {"?A:", "A:*.*"},
      {"?*.TXT", "B:*.TXT"},
      {"? C:\\DIR\\*.DOC", "C:\\DIR\\*.DOC"},
  };
  for (const auto& [spec, pattern] : cases) EXPECT_EQ(transfer::listingPattern(spec, "B:"), pattern) << spec;
}

TEST(ListingLines, SixNamesToALineAndLongNamesWhole) {
  std::vector<platform::DirEntry> e;
  for (const char* n : {"A.TXT", "NOEXT", "CCCCCCCC.TXT", "D.C", "E.TXT", "F.TXT", "G.TXT"})
    e.push_back({n, false, 1});
  auto lines = transfer::listingLines(e);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "A       .TXT NOEXT        CCCCCCCC.TXT D       .C   E       .TXT F       .TXT ");
  EXPECT_EQ(lines[1], "G       .TXT ");
  e = {{"x.txt", false, 1}, {"a-name-of-thirty-characters.txt", false, 1}, {"y.txt", false, 1}};
  lines = transfer::listingLines(e);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "x       .txt a-name-of-thirty-characters.txt        y       .txt ");
}

TEST(FreeSpaceLetter, DrivesBeyondFAreTakenFromB) {
  const std::vector<std::pair<std::string, char>> cases = {{"A:", 'A'}, {"a:", 'A'}, {"B:", 'B'}, {"C:", 'C'},
                                                           {"f:", 'F'}, {"G:", 'B'}, {"Z:", 'B'}, {"", 'B'}};
  for (const auto& [drive, letter] : cases) EXPECT_EQ(transfer::freeSpaceLetter(drive), letter) << drive;
}

TEST(ProgressText, FormatsAndOverflows) {
  EXPECT_EQ(transfer::progressText(0.5, true), ".50");
  EXPECT_EQ(transfer::progressText(0.004, true), ".00");
  EXPECT_EQ(transfer::progressText(0.996, true), "%1.00");
  EXPECT_EQ(transfer::progressText(2.25, false), "  2.3");
  EXPECT_EQ(transfer::progressText(999.9, false), "999.9");
  EXPECT_EQ(transfer::progressText(1234.56, false), "%1234.6");
  EXPECT_EQ(transfer::progressText(0.04, false), "  0.0");
  EXPECT_EQ(transfer::progressText(-0.04, false), " -0.0");
  EXPECT_EQ(transfer::progressText(-12.34, false), "-12.3");
  EXPECT_EQ(transfer::progressText(0.125, false), "  0.1");
  EXPECT_EQ(transfer::progressText(12.5, true), "%12.50");
}

// The text is spelled as printf's "%5.1f" and "%.2f" spell the rounded value.
TEST(ProgressText, SpellsAsPrintfDoes) {
  char buf[64];
  for (int i = -1500; i < 150000; i += 7) {
    const double value = i / 137.0;
    const double tenths = std::round(value * 10) / 10;
    if (tenths < 999.95 && tenths > -99.95) {
      std::snprintf(buf, sizeof buf, "%5.1f", tenths);
      EXPECT_EQ(transfer::progressText(value, false), buf) << value;
    }
    const double hundredths = std::round(value * 100) / 100;
    if (hundredths >= 1) {
      std::snprintf(buf, sizeof buf, "%%%.2f", hundredths);
      EXPECT_EQ(transfer::progressText(value, true), buf) << value;
    }
  }
}

TEST(LastRecord, StopsAtTheLengthAndInTextAtCtrlZ) {
  std::string rec =
      "ab\x1A"
      "cd";
  rec.resize(128, '\0');
  EXPECT_EQ(transfer::lastRecordBytes(rec, 128, 133, false), "ab");
  EXPECT_EQ(transfer::lastRecordBytes(rec, 128, 133, true), std::string("ab\x1A"
                                                                        "cd"));
  EXPECT_EQ(transfer::lastRecordBytes(rec, 0, 0, true), "");
  EXPECT_EQ(transfer::lastRecordBytes(std::string(128, 'x'), 0, 128, false), std::string(128, 'x'));
}

TEST(PacingGather, EmptyIsNulLongIsEmptyAndTheSurplusIsDropped) {
  EXPECT_EQ(transfer::gatheredText(""), std::string(1, '\0'));
  EXPECT_EQ(transfer::gatheredText("ok>"), "ok>");
  EXPECT_EQ(transfer::gatheredText(std::string(128, 'a')), std::string(128, 'a'));
  EXPECT_EQ(transfer::gatheredText(std::string(129, 'a')), "");
  EXPECT_EQ(transfer::gatheredText(std::string(1000, 'a')), "");
}

}  // namespace
