// Typed and received text: filter, printer copy, margin alarm, strip/convert
// strings, and the routines on the screen model.
#include <gtest/gtest.h>

#include "core/session_fixture.h"
#include "core/text.h"
#include "platform/error.h"
#include "terminal/received_text.h"

namespace core {
namespace {

using namespace std::string_literals;

// Builds a pair from character codes. A replacement of 0 means an empty replacement, so the strip
// character is deleted.
StripPair pair(int strip, int replacement) {
  return {std::string(1, static_cast<char>(strip)),
          replacement == 0 ? "" : std::string(1, static_cast<char>(replacement))};
}

TEST(StripFilter, Cases) {
  struct Case {
    std::string in;
    std::array<StripPair, 3> pairs;
    int count;
    bool silent;
    std::string out;
  };
  // Pairs run in order over the result so far, and only the first count of them are used. With A→B
  // and B→C, count 2 turns A into C and count 1 stops at B.
  const Case cases[] = {
      {"A\nB", {pair(10, 0)}, 1, false, "AB"},             // LF deleted
      {"A\0B"s, {pair(65, 66)}, 1, false, "BB"},           // NUL removed with the filter on
      {"A\0B"s, {pair(65, 66)}, 0, false, "A\0B"s},        // filter off: untouched
      {"AXA", {pair(65, 65)}, 1, false, "AXA"},            // replacement = strip
      {"A", {pair(65, 66), pair(66, 67)}, 2, false, "C"},  // later pairs see earlier results
      {"A", {pair(65, 66), pair(66, 67)}, 1, false, "B"},  // only pairs 1..count
      {"\a1\a2", {pair(49, 50)}, 1, true, "2\a2"},         // silent: first BEL removed
      {"\a1\a2", {pair(49, 50)}, 1, false, "\a2\a2"},
  };
  for (const Case& c : cases) EXPECT_EQ(applyStripFilter(c.in, c.pairs, c.count, c.silent), c.out) << c.in;
}

// marginAlarm keeps the column across calls. The first CR sets it to 0, then the 70th to 79th
// single characters beep, from the margin to nine columns past it.
TEST(MarginAlarm, BeepsInTheTenColumnsFromTheMargin) {
  int column = 0;
  marginAlarm(70, column, "\r");
  std::vector<int> beeps;
  for (int i = 1; i <= 85; ++i)
    if (marginAlarm(70, column, "a")) beeps.push_back(i);
  std::vector<int> want{70, 71, 72, 73, 74, 75, 76, 77, 78, 79};
  EXPECT_EQ(beeps, want);
  // The column stands at 85 here, so "ATDT" ends at 89, outside the range, and the CR puts it back
  // to 0.
  EXPECT_FALSE(marginAlarm(70, column, "ATDT\r"));
  EXPECT_EQ(column, 0);
  EXPECT_FALSE(marginAlarm(0, column, std::string(75, 'a')));  // off
}

TEST(PrinterBuffer, BackspacesTakeBackTheCharacterBefore) {
  struct Case {
    std::string in, out;
  };
  // Each backspace takes itself and the character before it, so "AB\bC" becomes "AC". One with
  // nothing before it is dropped when other text is there, as in "A\b\bC", but a lone one stays.
  const Case cases[] = {{"AB\bC\r", "AC\r"}, {"A\b\bC", "C"}, {"\bAB", "AB"}, {"\b", "\b"}, {"AB\b", "A"}};
  for (const Case& c : cases) {
    std::string b = c.in;
    applyPrinterBackspaces(b);
    EXPECT_EQ(b, c.out) << c.in;
  }
}

TEST(PrinterBuffer, PiecesEndAtCrOrPast220) {
  // A piece runs through the first CR, 3 for "ab\r". With no CR the result is 0 up to 220
  // characters and the whole length above that.
  EXPECT_EQ(nextPrinterPiece("ab\rcd"), 3u);
  EXPECT_EQ(nextPrinterPiece(std::string(220, 'x')), 0u);
  EXPECT_EQ(nextPrinterPiece(std::string(221, 'x')), 221u);
}

// Three-digit fields, each ended by '/', are taken as strip then replacement. Values above 255
// count as 0, letters read as 0 and " 12" as 12. So "300/065/001/002/003/004/" gives the pairs
// (0,65), (1,2) and (3,4) with a count of 3.
TEST(StripConvert, Parser) {
  struct Case {
    std::string text;
    std::optional<StripConvert> want;
  };
  const Case cases[] = {
      {"", StripConvert{}},
      {"010/000/013/010/", StripConvert{2, {10, 13, 0}, {0, 10, 0}}},
      {"010/000/", StripConvert{1, {10, 0, 0}, {0, 0, 0}}},
      {"300/065/001/002/003/004/", StripConvert{3, {0, 1, 3}, {65, 2, 4}}},  // above 255 counts as 0
      {"abc/ 12/", StripConvert{1, {0, 0, 0}, {12, 0, 0}}},
      {"010/000", std::nullopt},  // first "//" at position 8?  "010/000" + "///" -> "010/000//" at 8
      {"10/0/", std::nullopt},
      {std::string(25, '1'), std::nullopt},
  };
  // "010/000" padded is "010/000///...": the first "//" stands at position 8, one group.
  EXPECT_EQ(parseStripConvert("010/000"), (StripConvert{1, {10, 0, 0}, {0, 0, 0}}));
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Entry 5, "010/000", is skipped here because the line above checks what it parses to.
    if (i == 5) continue;
    EXPECT_EQ(parseStripConvert(cases[i].text), cases[i].want) << cases[i].text;
  }
}

TEST(StripConvert, PairsRefuseNegativeCodes) {
  // A negative code parses, but stripPairsOf refuses it with a PlatformError. The codes 10→0 and
  // 13→10 become LF deleted and CR turned into LF.
  auto sc = parseStripConvert("-05/000/");
  ASSERT_TRUE(sc);
  EXPECT_THROW(stripPairsOf(*sc), platform::PlatformError);
  auto ok = stripPairsOf(*parseStripConvert("010/000/013/010/"));
  EXPECT_EQ(ok[0], (StripPair{"\n", ""}));
  EXPECT_EQ(ok[1], (StripPair{"\r", "\n"}));
}

// ---- on the screen model ----

class TextOnScreen : public ::testing::Test, public coretest::SessionFixture {};

// With no filter, CR moves to the next row, the LF after it adds no further row, and the NUL takes
// a cell of its own. That leaves the cursor at row 2, column 4.
TEST_F(TextOnScreen, ReceivedBlockDropsLineFeedsAndShowsNulGlyphWhenFilterOff) {
  state().rxBlock = "A\r\nB\0C"s;
  terminal::processReceivedBlock(session());
  EXPECT_EQ(row(1).substr(0, 1), "A");
  EXPECT_EQ(row(2).substr(0, 3), "B\0C"s);
  EXPECT_EQ(screen().row(), 2);
  EXPECT_EQ(screen().col(), 4);
}

TEST_F(TextOnScreen, StrippedLineFeedWithCaptureLikeSpacing) {
  session().applied.stripCount = 1;
  session().applied.stripPairs[0] = pair(10, 0);
  state().rxBlock = "A\nB";
  terminal::processReceivedBlock(session());
  EXPECT_EQ(row(1).substr(0, 3), "AB ");
}

// The backspace inside the escape sequence still erases B on screen. The final 'm' closes the
// sequence, so collecting is off afterwards.
TEST_F(TextOnScreen, EscapeSequencesAreHiddenAndBackspaceStillErases) {
  state().rxBlock = "AB\x1B[3\b1mC";
  terminal::processReceivedBlock(session());
  EXPECT_EQ(row(1).substr(0, 3), "AC ");
  EXPECT_FALSE(state().escapeCollecting);
}

TEST_F(TextOnScreen, SilentBelIsNotShown) {
  session().switches.silentOn = true;
  state().rxBlock = "A\aB";
  terminal::processReceivedBlock(session());
  EXPECT_EQ(row(1).substr(0, 3), "AB ");
  EXPECT_TRUE(sim().sounds().played.empty());
}

// Keys arrive one per call. The backspace is taken back in the printer buffer, so only the
// corrected line reaches the printer.
TEST_F(TextOnScreen, EchoWithPrintoutPrintsTheCorrectedLine) {
  printer().open("LPT1:");
  session().switches.echoOn = true;
  session().switches.printoutOn = true;
  for (std::string k : {"A", "B", "\b", "C", "\r"}) {
    state().typedKeys = k;
    processTypedText(session());
  }
  EXPECT_EQ(printer().output(), "AC\r");
  EXPECT_EQ(row(1).substr(0, 3), "AC ");
}

TEST_F(TextOnScreen, EchoOffPrintsNothingOfTypedText) {
  printer().open("LPT1:");
  session().switches.printoutOn = true;
  state().typedKeys = "A\r";
  processTypedText(session());
  EXPECT_EQ(printer().output(), "");
}

// 100 buffered bytes plus 200 new ones are too many for the buffer. Code 15 is raised, and the old
// 100 bytes stay as they were.
TEST_F(TextOnScreen, PrinterBufferOverflowIsCode15AndKeepsTheBuffer) {
  printer().open("LPT1:");
  state().printBuffer = std::string(100, 'x');
  try {
    printCopy(session(), std::string(200, 'y'));
    FAIL() << "no failure";
  } catch (const platform::PlatformError& e) {
    EXPECT_EQ(e.code(), 15);
  }
  EXPECT_EQ(state().printBuffer, std::string(100, 'x'));
}

// Fault 27 is caught by the handled variant: printout goes off, the text stays buffered and the
// highlighted notice appears.
TEST_F(TextOnScreen, OutOfPaperTurnsPrintoutOffAndKeepsTheText) {
  printer().open("LPT1:");
  session().switches.printoutOn = true;
  printer().setFault(27);
  printCopyHandled(session(), "LINE\r");
  EXPECT_FALSE(session().switches.printoutOn);
  EXPECT_EQ(state().printBuffer, "LINE\r");
  EXPECT_NE(row(1).find("<<CHECK PRINTER>>"), std::string::npos);
  EXPECT_EQ(screen().cellAt(1, 3).attr, platform::makeAttr(15, 0));  // highlight colour
}

// The same overflow through the handled variant turns printout off, shows its notice and restarts
// the loop.
TEST_F(TextOnScreen, PrinterOverflowRestartsTheLoopWithPrintoutOff) {
  printer().open("LPT1:");
  session().switches.printoutOn = true;
  state().printBuffer = std::string(100, 'x');
  EXPECT_THROW(printCopyHandled(session(), std::string(200, 'y')), RestartLoop);
  EXPECT_FALSE(session().switches.printoutOn);
  EXPECT_NE(row(1).find("<<OVERFLOW--PRINTOUT OFF>>"), std::string::npos);
}

}  // namespace
}  // namespace core
