// The item and line reader of sequential text files, on byte-exact fixtures.
#include "platform/files/text_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <utility>

#include "platform/error.h"
#include "platform/error_code.h"

namespace platform::files {
namespace {

using namespace std::string_literals;

// The 29 settings with their built-in labels and values.
constexpr std::array<std::pair<const char*, const char*>, 29> kSettings{{
    {"Baud rate", "300"},
    {"Parity", "E"},
    {"Data bits", "7"},
    {"Stop bits", "1"},
    {"Echo", "N"},
    {"Messages", "N"},
    {"Strip #1", "0"},
    {"Replace #1", "0"},
    {"Strip #2", "0"},
    {"Replace #2", "0"},
    {"Strip #3", "0"},
    {"Replace #3", "0"},
    {"Pacing p=", ""},
    {"Logged drive", "B:"},
    {"Margin width", "70"},
    {"Screendump file", "B:SCRNDUMP.QDX"},
    {"Redial delay", "20"},
    {"Connect prompt", "CONNECT"},
    {"Line 25 help", "Y"},
    {"Foreground", "7"},
    {"Background", "0"},
    {"High inten.", "15"},
    {"Print port", "LPT1:"},
    {"Print init.", ""},
    {"Print width", "80"},
    {"Comm. port", "COM1:"},
    {"Comm. init.", ",CS,DS"},
    {"Modem init.", ""},
    {"C/R subst.", "}"},
}};

// The settings file as the program writes it, values replaced where given.
std::string settingsFile(const std::map<int, std::string>& values = {}, bool closingMarker = true) {
  std::string f = "\"INITIALIII\"\r\n";
  for (size_t i = 0; i < kSettings.size(); ++i) {
    auto it = values.find(static_cast<int>(i) + 1);
    std::string value = it != values.end() ? it->second : kSettings[i].second;
    f += "\""s + kSettings[i].first + "\",\"" + value + "\"\r\n";
  }
  if (closingMarker) f += "\"INITIALIII\"\r\n";
  return f + "\x1a";
}

using testing::codeOf;

TEST(TextReader, ReadsTheBuiltInSettingsFileItemByItem) {
  std::string file = settingsFile();
  ASSERT_EQ(file.size(), 587u);  // the fixture is the file the program writes
  TextReader r = TextReader::fromString(file);
  EXPECT_EQ(r.readItem(), "INITIALIII");
  for (const auto& [label, value] : kSettings) {
    EXPECT_EQ(r.readItem(), label);
    EXPECT_EQ(r.readItem(), value);
  }
  EXPECT_EQ(r.readItem(), "INITIALIII");
  EXPECT_TRUE(r.eof());
  EXPECT_EQ(codeOf([&] { r.readItem(); }), err::kInputPastEnd);
}

TEST(TextReader, KeepsCommasLineEndsAndLongTextsInsideQuotes) {
  std::string longValue(300, 'x');
  longValue[254] = 'A';  // last character of the first part
  longValue[255] = 'B';  // first character of the rest
  TextReader r = TextReader::fromString(settingsFile({{18, "a,b\r\nc"},
                                                      {24,
                                                       "\x1b"
                                                       "E\0\0!"s},
                                                      {28, longValue}}));
  std::vector<std::string> items;
  while (!r.eof()) items.push_back(r.readItem());
  // Marker, 29 pairs with the long value read as two items, marker.
  ASSERT_EQ(items.size(), 61u);
  EXPECT_EQ(items[36], "a,b\r\nc");
  EXPECT_EQ(items[48],
            "\x1b"
            "E!");  // NULs dropped
  EXPECT_EQ(items[56], longValue.substr(0, 255));
  EXPECT_EQ(items[57], longValue.substr(255));  // the rest, still inside its quotes
  EXPECT_EQ(items[58], "C/R subst.");
  EXPECT_EQ(items[60], "INITIALIII");
}

TEST(TextReader, AFileEndingAfterThePairsIsInputPastEnd) {
  TextReader r = TextReader::fromString(settingsFile({}, false));
  for (int i = 0; i < 59; ++i) r.readItem();
  EXPECT_TRUE(r.eof());
  EXPECT_EQ(codeOf([&] { r.readItem(); }), err::kInputPastEnd);
  EXPECT_EQ(codeOf([] { TextReader::fromString("").readItem(); }), err::kInputPastEnd);
  EXPECT_EQ(codeOf([] { TextReader::fromString("  \x1a\"more\"").readItem(); }), err::kInputPastEnd);
}

TEST(TextReader, ItemsFollowTheQuotedItemRules) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"  \"a\"  ,  \"b\"\r\n", {"a", "b"}},
      {"plain, next\r\nthird", {"plain", "next", "third"}},
      {"\"a\"x,y", {"a", "x", "y"}},           // after the quote anything else begins the next item
      {"\"a\"\r\n\r\n\"b\"", {"a", "", "b"}},  // an empty line is an empty unquoted item
      {"\"a\",,\"b\"", {"a", "", "b"}},
      {"\"a\"\n\"b\"\n", {"a", "b"}},  // LF-only line ends are taken too
      {"\"open to the end", {"open to the end"}},
      {"\"a\x1a\",\"b\"", {"a"}},  // Ctrl-Z ends the text
      {"x\0y,z"s, {"xy", "z"}},
      {std::string(256, 'u') + ",v", {std::string(255, 'u'), "u", "v"}},
      {"\"" + std::string(255, 'q') + "\",\"w\"", {std::string(255, 'q'), "w"}},  // exactly 255: no cut
  };
  for (const Case& c : cases) {
    TextReader r = TextReader::fromString(c.text);
    std::vector<std::string> got;
    while (!r.eof()) got.push_back(r.readItem());
    EXPECT_EQ(got, c.items) << c.text;
  }
}

TEST(TextReader, DoubledQuotesStandForOneQuoteWhenAskedFor) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  };
  const std::string cut = std::string(254, 'q');
  const Case cases[] = {
      {"\"say \"\"hi\"\"\"\r\n\"\"\r\n", {"say \"hi\"", ""}},
      {"\"\"\"\"\r\n\"a\"\r\n", {"\"", "a"}},             // a string that is one quote
      {"\"a\"\r\n\"b\"\r\n\x1a", {"a", "b"}},             // the plain form reads as before
      {"\"" + cut + "x\"\"y\"\r\n", {cut + "x", "\"y"}},  // a quote past 255 characters begins the next item
  };
  for (const Case& c : cases) {
    TextReader r = TextReader::fromString(c.text);
    r.setDoubledQuotes(true);
    std::vector<std::string> got;
    while (!r.eof()) got.push_back(r.readItem());
    EXPECT_EQ(got, c.items) << c.text;
  }
  // Without the option a doubled quote ends the item, as before.
  TextReader plain = TextReader::fromString("\"a\"\"b\"");
  EXPECT_EQ(plain.readItem(), "a");
  EXPECT_EQ(plain.readItem(), "b");
}

TEST(TextReader, ReadsLinesUpToCrCrLfOrLf) {
  TextReader r = TextReader::fromString("one\r\ntwo\rthree\nfour\r\n\r\n" + std::string(300, 'L') +
                                        "\r\nlast\x1a"
                                        "junk");
  EXPECT_EQ(r.readLine(), "one");
  EXPECT_EQ(r.readLine(), "two");
  EXPECT_EQ(r.readLine(), "three");
  EXPECT_EQ(r.readLine(), "four");
  EXPECT_EQ(r.readLine(), "");
  EXPECT_EQ(r.readLine(), std::string(255, 'L'));
  EXPECT_EQ(r.readLine(), std::string(45, 'L'));
  EXPECT_FALSE(r.eof());
  EXPECT_EQ(r.readLine(), "last");
  EXPECT_TRUE(r.eof());
  EXPECT_EQ(codeOf([&] { r.readLine(); }), err::kInputPastEnd);
}

TEST(TextReader, RawBytesSeeEveryByte) {
  std::string data = "a\x1a\0\r\nb"s + std::string(100000, 'z');
  TextReader r = TextReader::fromString(data);
  std::string got;
  for (std::string chunk; !(chunk = r.readBytes(4096)).empty();) got += chunk;
  EXPECT_EQ(got, data);
}

}  // namespace
}  // namespace platform::files
