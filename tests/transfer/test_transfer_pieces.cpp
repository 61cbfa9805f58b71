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
using transfer::TransferKind;
using transfer::TransferOption;

// One spec typed at the file prompt and what parseOption must make of it; name only labels the
// test.
struct OptionCase {
  const char* name;
  std::string spec;
  bool hasOption;
  std::string file;
  TransferKind kind;
  std::string pacingText;
  double seconds;
};

class Options : public ::testing::TestWithParam<OptionCase> {};

// The spec splits at the first `=`: the left part is the file and the first letter picks the kind.
// For P the rest is the pacing text, and pacingSeconds comes from its leading number ("1.5X" gives
// 1.5, ":" gives 0). Unknown letters such as BX or Z still count as an option but leave the text
// kind.
TEST_P(Options, SplitAtTheFirstEquals) {
  const OptionCase& c = GetParam();
  ParsedSpec p = transfer::parseOption(c.spec);
  EXPECT_EQ(p.hasOption, c.hasOption);
  EXPECT_EQ(p.option.name, c.file);
  EXPECT_EQ(p.option.kind, c.kind);
  EXPECT_EQ(p.option.pacingText, c.pacingText);
  EXPECT_DOUBLE_EQ(p.option.pacingSeconds, c.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Specs, Options,
    ::testing::Values(OptionCase{"None", "B:A.TXT", false, "B:A.TXT", TransferKind::text, "", 0},
                      OptionCase{"Binary", "B:A.TXT=B", true, "B:A.TXT", TransferKind::binary, "", 0},
                      OptionCase{"Xmodem", "B:A.TXT=X", true, "B:A.TXT", TransferKind::xmodem, "", 0},
                      OptionCase{"PacedOnText", "B:A=P:", true, "B:A", TransferKind::paced, ":", 0},
                      OptionCase{"PacedSeconds", "B:A=P3", true, "B:A", TransferKind::paced, "3", 3},
                      OptionCase{"PacedFraction", "B:A=P1.5X", true, "B:A", TransferKind::paced, "1.5X", 1.5},
                      OptionCase{"PacedEmpty", "B:A=P", true, "B:A", TransferKind::paced, "", 0},
                      OptionCase{"IgnoredBX", "B:A=BX", true, "B:A", TransferKind::text, "", 0},
                      OptionCase{"IgnoredZ", "B:A=Z", true, "B:A", TransferKind::text, "", 0},
                      OptionCase{"SecondEqualsIsText", "B:A=P=>", true, "B:A", TransferKind::paced, "=>", 0}),
    [](const ::testing::TestParamInfo<OptionCase>& i) { return std::string(i.param.name); });

// After `?` and any spaces, the default drive "B:" is added when none is given, and "*.*" when
// only a drive is given. A full path with a pattern is kept as typed.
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

// Each short name takes 13 columns: 8 for the name, then the dot and 3 for the extension, then a
// space, so "A" becomes "A" plus 7 spaces, then ".TXT ". A name without extension is padded to 13
// too. Six fit on a line, so the seventh starts the second.
TEST(ListingLines, SixNamesToALineAndLongNamesWhole) {
  std::vector<platform::DirEntry> e;
  for (const char* n : {"A.TXT", "NOEXT", "CCCCCCCC.TXT", "D.C", "E.TXT", "F.TXT", "G.TXT"})
    e.push_back({n, false, 1});
  auto lines = transfer::listingLines(e);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "A       .TXT NOEXT        CCCCCCCC.TXT D       .C   E       .TXT F       .TXT ");
  EXPECT_EQ(lines[1], "G       .TXT ");
  // A longer name is written whole and then padded to a multiple of 13: 31 characters plus 8
  // spaces fill 39.
  e = {{"x.txt", false, 1}, {"a-name-of-thirty-characters.txt", false, 1}, {"y.txt", false, 1}};
  lines = transfer::listingLines(e);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "x       .txt a-name-of-thirty-characters.txt        y       .txt ");
}

// A to F keep their letter, upper-cased. Any other drive and the empty string fall back to B.
TEST(FreeSpaceLetter, DrivesBeyondFAreTakenFromB) {
  const std::vector<std::pair<std::string, char>> cases = {{"A:", 'A'}, {"a:", 'A'}, {"B:", 'B'}, {"C:", 'C'},
                                                           {"f:", 'F'}, {"G:", 'B'}, {"Z:", 'B'}, {"", 'B'}};
  for (const auto& [drive, letter] : cases) EXPECT_EQ(transfer::freeSpaceLetter(drive), letter) << drive;
}

// With true the value prints with 2 decimals and no leading zero below 1. From 1, after rounding,
// it gets a `%` prefix (0.996 gives "%1.00"). With false it is right-aligned in 5 columns with 1
// decimal, and `%` marks a value too wide (1234.56 gives "%1234.6"). Halves round away from zero:
// 2.25 gives 2.3. A negative value that rounds to zero keeps its sign.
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
  // The values run from about -10.9 to about 1094.9 in steps of 7/137. Each is rounded first with
  // std::round, so printf only spells an exact tenth or hundredth. The minutes form is compared
  // only where it fits 5 columns. The percent form is compared only where the `%` prefix appears,
  // and "%%" prints that prefix.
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

// Arguments are the record, its start in the file, the file length and whether the mode is binary.
// A record at 128 in a 133-byte file holds 5 bytes. Text mode cuts them at Ctrl-Z, leaving "ab".
TEST(LastRecord, StopsAtTheLengthAndInTextAtCtrlZ) {
  std::string rec =
      "ab\x1A"
      "cd";
  // The rest is NUL, so in binary mode only the length can shorten the record.
  rec.resize(128, '\0');
  EXPECT_EQ(transfer::lastRecordBytes(rec, 128, 133, false), "ab");
  EXPECT_EQ(transfer::lastRecordBytes(rec, 128, 133, true), std::string("ab\x1A"
                                                                        "cd"));
  EXPECT_EQ(transfer::lastRecordBytes(rec, 0, 0, true), "");
  EXPECT_EQ(transfer::lastRecordBytes(std::string(128, 'x'), 0, 128, false), std::string(128, 'x'));
}

// Files beyond 4 GiB: positions and lengths do not wrap at 32 bits.
TEST(LastRecord, PositionsBeyondFourGigabytes) {
  std::string rec =
      "abcde\x1A"
      "fg";
  rec.resize(128, 'z');
  // 2^32 + 384: a position kept in 32 bits would wrap to 384.
  constexpr uint64_t kStart = (uint64_t{1} << 32) + 128 * 3;  // the record's first byte
  struct Case {
    uint64_t fileLength;
    bool binary;
    std::string sent;
  };
  // Bytes sent are the file length minus the start, capped at 128. Text mode also stops at Ctrl-Z.
  // A length at or before the start sends nothing.
  const std::vector<Case> cases = {
      {kStart + 3, true, "abc"},
      {kStart + 8, true, std::string("abcde\x1A") + "fg"},
      {kStart + 8, false, "abcde"},
      {kStart + 200, true, rec},
      {kStart, true, ""},
      {kStart - 1, true, ""},  // a length that ends before the record
      {uint64_t{1} << 32, true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(transfer::lastRecordBytes(rec, kStart, c.fileLength, c.binary), c.sent)
        << c.fileLength << (c.binary ? " binary" : " text");
}

// The minutes left of large files at common speeds (bytes left / (baud x 6)).
TEST(ProgressText, LargeFilesOverflowTheField) {
  // 300 baud gives 1800 bytes a minute, so 1 TiB leaves over 610 million minutes, far past the 5
  // columns. 2^32 bytes at 6,912,000 a minute is 621.4 and still fits.
  const std::vector<std::pair<double, std::string>> cases = {
      {static_cast<double>(uint64_t{1} << 40) / 1800, "%610839793.2"},  // 1 TiB at 300 baud
      {static_cast<double>(4'999'999'872) / 345600, "%14467.6"},        // 5 GB at 57600 baud
      {static_cast<double>((uint64_t{1} << 33) + 5) / 691200, "%12427.6"},
      {static_cast<double>(uint64_t{1} << 32) / 6'912'000, "621.4"},
  };
  for (const auto& [minutes, text] : cases)
    EXPECT_EQ(transfer::progressText(minutes, false), text) << minutes;
}

// An empty text becomes one NUL. Up to 128 characters are kept as they are, and anything longer is
// dropped entirely rather than cut.
TEST(PacingGather, EmptyIsNulLongIsEmptyAndTheSurplusIsDropped) {
  EXPECT_EQ(transfer::gatheredText(""), std::string(1, '\0'));
  EXPECT_EQ(transfer::gatheredText("ok>"), "ok>");
  EXPECT_EQ(transfer::gatheredText(std::string(128, 'a')), std::string(128, 'a'));
  EXPECT_EQ(transfer::gatheredText(std::string(129, 'a')), "");
  EXPECT_EQ(transfer::gatheredText(std::string(1000, 'a')), "");
}

}  // namespace
