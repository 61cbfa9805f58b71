// The pure pieces of the key macros: the function-key file's records, the
// key-code table and labels, and the lines of the Alt-key files.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "keys/alt_keys.h"
#include "keys/function_keys.h"
#include "keys/key_file.h"

namespace keys {
namespace {

using namespace std::string_literals;

// A key record with the given text bytes and a raw length field.
std::string rawRecord(std::string_view text, int lo, int hi) {
  // The record is 128 bytes: the text padded with spaces (or cut) to 126 bytes, then the two-byte
  // length field, low byte first; lo and hi are stored as single bytes, so 0xFF in both gives the
  // field's all-ones value.
  std::string rec(text);
  rec.resize(126, ' ');
  rec.push_back(static_cast<char>(lo));
  rec.push_back(static_cast<char>(hi));
  return rec;
}

// The image is 41 records of 128 bytes (41 × 128 = 5248): record 1 is the header and records 2–41
// hold the forty keys, each blank as 126 spaces and a zero length. A header that differs in its
// last byte, or one of all NULs, is refused.
TEST(KeyFile, ABlankFileIsTheHeaderAndFortyEmptyRecords) {
  const std::string image = blankKeyFile();
  ASSERT_EQ(image.size(), 5248u);
  EXPECT_EQ(image.substr(0, 128), "INITIALIII" + std::string(118, ' '));
  for (int n = 2; n <= 41; ++n) EXPECT_EQ(recordOf(image, n), std::string(126, ' ') + "\0\0"s) << n;
  EXPECT_TRUE(validHeader(recordOf(image, 1)));
  EXPECT_FALSE(validHeader("INITIALII " + std::string(118, ' ')));
  EXPECT_FALSE(validHeader(std::string(128, '\0')));
}

// The length field counts the bytes kept: "HELLO\r" is 6 bytes plus 120 pad spaces with length 6;
// a 130-byte string is cut to 126 and its length says 126.
TEST(KeyFile, KeyRecordsHoldTheStringPaddedAndItsLength) {
  EXPECT_EQ(keyRecord("HELLO\r"), "HELLO\r" + std::string(120, ' ') + "\x06\0"s);
  EXPECT_EQ(keyRecord(std::string(126, 'x')), std::string(126, 'x') + "\x7e\0"s);
  EXPECT_EQ(keyRecord(std::string(130, 'x')), std::string(126, 'x') + "\x7e\0"s);  // cut to 126
  // Key n lands in record n + 1, so key 40 fills record 41, the last; the first 40 × 128 bytes
  // (the header and keys 1–39) stay as in a blank file.
  const std::string image = withKey(blankKeyFile(), 40, "last");
  EXPECT_EQ(recordOf(image, 41), keyRecord("last"));
  EXPECT_EQ(image.substr(0, 40 * 128), blankKeyFile().substr(0, 40 * 128));
}

TEST(KeyFile, ALengthOutsideTheRecordReadsAsAnEmptyKey) {
  struct Case {
    const char* name;
    int lo, hi;
    std::string key;
  };
  // A length from 0 to 126 takes that many bytes from the front, trailing pad spaces included. A
  // length of 127, of 300 (low byte 44, high byte 1) or the all-ones field gives an empty key, and
  // so does a record too short to hold a length.
  const Case cases[] = {
      {"length 5 of seven letters", 5, 0, "ABCDE"},
      {"length 0", 0, 0, ""},
      {"length 126", 126, 0, "ABCDEFG" + std::string(119, ' ')},
      {"length 127", 127, 0, ""},
      {"length 300", 300 & 255, 1, ""},
      {"negative length", 0xFF, 0xFF, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(keyOfRecord(rawRecord("ABCDEFG", c.lo, c.hi)), c.key) << c.name;
  EXPECT_EQ(keyOfRecord("short"), "");
}

TEST(FunctionKeyIndex, MapsTheFourGroupsOfTenCodes) {
  struct Case {
    int code;
    std::optional<int> index;
  };
  // Four runs of ten codes, 59–68, 104–113, 84–93 and 94–103, map in that order to indices 1–10,
  // 11–20, 21–30 and 31–40; the codes just outside each run get no index.
  const Case cases[] = {{59, 1},
                        {68, 10},
                        {104, 11},
                        {113, 20},
                        {84, 21},
                        {93, 30},
                        {94, 31},
                        {103, 40},
                        {58, std::nullopt},
                        {69, std::nullopt},
                        {83, std::nullopt},
                        {114, std::nullopt},
                        {120, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(functionKeyIndex(c.code), c.index) << c.code;
}

// Each group of ten keys has its own six-character page name, the Alt one padded by a leading
// space, then a space and the key's number within its group: 20 is Alt key 10, 23 is Shft key 3.
TEST(FunctionKeyIndex, LabelsNameThePageAndTheKeyNumber) {
  EXPECT_EQ(keyLabel(3), "Func-F 3");
  EXPECT_EQ(keyLabel(20), " Alt-F 10");
  EXPECT_EQ(keyLabel(23), "Shft-F 3");
  EXPECT_EQ(keyLabel(33), "Ctrl-F 3");
}

TEST(AltKeyFile, LinesWriteCarriageReturnsAsTheSubstituteAndDoubleQuotes) {
  const std::optional<char> brace = '}';
  const std::optional<char> none;
  struct Case {
    const char* name;
    std::string key;
    std::optional<char> subst;
    std::string line;
  };
  const Case cases[] = {
      {"A CR B", "A\rB", brace, "\"A}B\"\r\n"},
      {"empty", "", brace, "\"\"\r\n"},
      {"a quote", "say \"hi\"", brace, "\"say \"\"hi\"\"\"\r\n"},
      {"no substitute keeps the CR", "A\rB", none, "\"A\rB\"\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(altKeyFileLine(c.key, c.subst), c.line) << c.name;
}

// The substitute becomes a carriage return before the cut to 50: 49 x's and three substitutes turn
// into 49 x's and three CRs, 52 bytes, of which only one CR survives.
TEST(AltKeyFile, ItemsTurnTheSubstituteIntoCarriageReturnsThenAreCutTo50) {
  EXPECT_EQ(altKeyOfItem("A}B", '}'), "A\rB");
  EXPECT_EQ(altKeyOfItem("A}B", std::nullopt), "A}B");
  EXPECT_EQ(altKeyOfItem(std::string(49, 'x') + "}}}", '}'), std::string(49, 'x') + "\r");
  EXPECT_EQ(altKeyOfItem(std::string(60, 'y'), '}'), std::string(50, 'y'));
  EXPECT_EQ(altKeyShown("A\rB", '}'), "A}B");
}

}  // namespace
}  // namespace keys
