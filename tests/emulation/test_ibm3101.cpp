// IBM 3101 mode against the screen model: received blocks go through the
// whole received-text path with the mode on, and each case checks the
// emulation's cursor (savedRow, savedCol), the console cursor and the cells.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/session_fixture.h"
#include "core/text.h"
#include "emulation/ibm3101.h"
#include "terminal/received_text.h"

namespace emulation {
namespace {

using core::Ibm3101Escape;

using Screen = platform::Console;

struct Pos {
  int row;
  int col;
  bool operator==(const Pos&) const = default;
};

void PrintTo(const Pos& p, std::ostream* os) { *os << "(" << p.row << "," << p.col << ")"; }

struct Case {
  std::string name;
  Pos start;                        // the emulation's cursor before the blocks (console cursor there too)
  std::vector<std::string> blocks;  // received blocks, in order
  Pos emulation;                    // savedRow, savedCol afterwards
  Pos console;                      // the console cursor afterwards
  std::function<void(const Screen&)> screen = nullptr;  // further checks of the cells
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string esc(std::string_view rest) { return "\x1B" + std::string(rest); }
// ESC "Y" with the row and column characters for a row and column.
std::string address(int row, int col) {
  return esc("Y") + static_cast<char>(row + 31) + static_cast<char>(col + 31);
}
std::string rowOf(const Screen& s, int r) { return s.rowText(r); }

// The colours of the filled screen; the erase writes in 7 on 0.
constexpr uint8_t kFillAttr = platform::makeAttr(1, 2);

// Fills rows 1-24 with 'x' in kFillAttr, except row 24 column 80 (writing
// there would scroll), which is left a blank in kFillAttr.
void fill(Screen& s) {
  s.setColours(1, 2);
  s.clear();
  for (int r = 1; r <= 24; ++r)
    for (int c = 1; c <= 80; ++c) {
      if (r == 24 && c == 80) continue;
      s.locate(r, c);
      s.put('x');
    }
  s.setColours(7, 0);
}

// Row 24 column 80 was never written after the fill.
void lastCellUntouched(const Screen& s) { EXPECT_EQ(s.cellAt(24, 80).attr, kFillAttr); }

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"EscYCodes36And41", {1, 1}, {address(5, 10)}, {5, 10}, {5, 10}},
      {"EscYRowCode31GoesToRow1", {7, 7}, {esc("Y") + "\x1F" + ")"}, {1, 10}, {1, 10}},
      {"EscYRowCodeBelow31GoesToRow1", {7, 7}, {esc("Y") + "\x05" + ")"}, {1, 10}, {1, 10}},
      {"EscYRowPast24GoesToRow1", {7, 7}, {esc("Y") + "8" + ")"}, {1, 10}, {1, 10}},
      {"EscYColumnPast80GoesToColumn1", {7, 7}, {esc("Y") + "$" + "\x80"}, {5, 1}, {5, 1}},
      {"EscYSplitAcrossThreeBlocks", {1, 1}, {esc("Y"), "$", ")"}, {5, 10}, {5, 10}},
      {"EscAAtRow1GoesToRow24", {1, 5}, {esc("A")}, {24, 5}, {24, 5}},
      {"EscAMovesUp", {10, 5}, {esc("A")}, {9, 5}, {9, 5}},
      {"EscBAtRow24GoesToRow1", {24, 5}, {esc("B")}, {1, 5}, {1, 5}},
      {"EscCAt24By80GoesHome", {24, 80}, {esc("C")}, {1, 1}, {1, 1}},
      {"EscCAtColumn80GoesToTheNextRow", {3, 80}, {esc("C")}, {4, 1}, {4, 1}},
      {"EscDAt1By1GoesTo24By80", {1, 1}, {esc("D")}, {24, 80}, {24, 80}},
      {"EscHHomes", {12, 40}, {esc("H")}, {1, 1}, {1, 1}},
      {"EscAtTheEndOfABlockAndHInTheNext", {12, 40}, {"\x1B", "H"}, {1, 1}, {1, 1}},
      {"UnknownCommandIsIgnoredWithItsLetter",
       {2, 1},
       {esc("Z") + "q"},
       {2, 2},
       {2, 2},
       [](const Screen& s) { EXPECT_EQ(rowOf(s, 2).substr(0, 2), "q "); }},
      {"EscLClears",
       {5, 5},
       {"abc" + esc("L")},
       {1, 1},
       {1, 1},
       [](const Screen& s) { EXPECT_EQ(rowOf(s, 5), std::string(80, ' ')); }},
      {"FormFeedClears",
       {5, 5},
       {"abc\f"},
       {1, 1},
       {1, 1},
       [](const Screen& s) { EXPECT_EQ(rowOf(s, 5), std::string(80, ' ')); }},
      {"LineFeedAtRow24DoesNotScroll",
       {24, 1},
       {"top" + address(24, 1) + "\n\n"},
       {24, 1},
       {24, 1},
       [](const Screen& s) { EXPECT_EQ(rowOf(s, 24).substr(0, 3), "top"); }},
      {"LineFeedBelowRow24MovesDownKeepingTheColumn", {3, 7}, {"\n"}, {4, 7}, {4, 7}},
      {"CarriageReturnGoesToColumn1", {3, 7}, {"\r"}, {3, 1}, {3, 1}},
      {"BackspaceMovesLeft", {3, 7}, {"\b"}, {3, 6}, {3, 6}},
      {"BackspaceAtColumn1IsIgnored", {3, 1}, {"\b"}, {3, 1}, {3, 1}},
      {"TabIsIgnored",
       {2, 1},
       {"a\tb"},
       {2, 3},
       {2, 3},
       [](const Screen& s) { EXPECT_EQ(rowOf(s, 2).substr(0, 3), "ab "); }},
      {"EveryCodeFrom32IsAGlyph",
       {2, 1},
       {"\x7F\xFF"},
       {2, 3},
       {2, 3},
       [](const Screen& s) {
         EXPECT_EQ(s.cellAt(2, 1).ch, 0x7F);
         EXPECT_EQ(s.cellAt(2, 2).ch, 0xFF);
       }},
      {"TextWrapsAtColumn80", {3, 79}, {"abc"}, {4, 2}, {4, 2}},
      // The cell at 24,80 is not written; the emulation goes to column 1 while
      // the console cursor stays at 80, where the next character is written
      // and scrolls the window by one row.
      {"Row24Column80IsSkipped",
       {24, 79},
       {"ab"},
       {24, 1},
       {24, 80},
       [](const Screen& s) { EXPECT_EQ(rowOf(s, 24).substr(78), "a "); }},
      {"TheNextCharacterAfterTheWrapScrolls",
       {24, 79},
       {"ab", "c"},
       {24, 2},
       {24, 1},
       [](const Screen& s) {
         EXPECT_EQ(rowOf(s, 23).substr(78), "ac");
         EXPECT_EQ(rowOf(s, 24), std::string(80, ' '));
       }},
      {"EraseToEndAtRow10Column5",
       {1, 1},
       {"@fill", address(10, 5) + esc("J") + "Q"},
       {10, 6},
       {10, 6},
       [](const Screen& s) {
         EXPECT_EQ(rowOf(s, 9), std::string(80, 'x'));
         EXPECT_EQ(rowOf(s, 10), "xxxxQ" + std::string(75, ' '));
         for (int r = 11; r <= 24; ++r) EXPECT_EQ(rowOf(s, r), std::string(80, ' ')) << r;
         lastCellUntouched(s);
       }},
      {"EraseToEndOnRow24",
       {1, 1},
       {"@fill", address(24, 70) + esc("J")},
       {24, 70},
       {24, 70},
       [](const Screen& s) {
         EXPECT_EQ(rowOf(s, 23), std::string(80, 'x'));
         EXPECT_EQ(rowOf(s, 24), std::string(69, 'x') + std::string(11, ' '));
         EXPECT_EQ(s.cellAt(24, 79).attr, platform::makeAttr(7, 0));
         lastCellUntouched(s);
       }},
      // After the wrap the console cursor stands on 24,80; the erase starts at
      // the emulation's cursor and still leaves that cell alone.
      {"EraseAfterTheWrapDoesNotScroll",
       {1, 1},
       {"@fill", address(24, 79) + "ab" + esc("J")},
       {24, 1},
       {24, 1},
       [](const Screen& s) {
         EXPECT_EQ(rowOf(s, 23), std::string(80, 'x'));
         EXPECT_EQ(rowOf(s, 24), std::string(80, ' '));
         lastCellUntouched(s);
       }},
  };
  return all;
}

class Ibm3101Cases : public ::testing::TestWithParam<Case> {};

TEST_P(Ibm3101Cases, Receive) {
  const Case& c = GetParam();
  coretest::SessionFixture f;
  core::TerminalState& st = f.state();
  f.session().switches.ibm3101On = true;
  st.savedRow = c.start.row;
  st.savedCol = c.start.col;
  f.screen().locate(c.start.row, c.start.col);
  for (const std::string& block : c.blocks) {
    if (block == "@fill") {
      fill(f.screen());
      continue;
    }
    st.rxBlock = block;
    EXPECT_EQ(terminal::processReceivedBlock(f.session()), terminal::BlockResult::handedTo3101);
  }
  EXPECT_EQ((Pos{st.savedRow, st.savedCol}), c.emulation);
  EXPECT_EQ((Pos{f.screen().row(), f.screen().col()}), c.console);
  if (c.screen) c.screen(f.screen());
}

INSTANTIATE_TEST_SUITE_P(Edges, Ibm3101Cases, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

TEST(Ibm3101, BellBeepsExceptInSilentMode) {
  for (bool silent : {false, true}) {
    coretest::SessionFixture f;
    f.session().switches.ibm3101On = true;
    f.session().switches.silentOn = silent;
    f.state().rxBlock = "\a";
    terminal::processReceivedBlock(f.session());
    EXPECT_EQ(f.sim().sounds().played.size(), silent ? 0u : 1u) << silent;
  }
}

TEST(Ibm3101, TheEscapeStateSurvivesTheToggle) {
  coretest::SessionFixture f;
  core::TerminalState& st = f.state();
  f.session().switches.ibm3101On = true;
  st.rxBlock = "\x1B";
  terminal::processReceivedBlock(f.session());
  toggleIbm3101(f.session());
  EXPECT_FALSE(f.session().switches.ibm3101On);
  toggleIbm3101(f.session());
  EXPECT_TRUE(f.session().switches.ibm3101On);
  EXPECT_EQ(f.session().ibm3101.escape, Ibm3101Escape::afterEsc);
  st.rxBlock = "H";
  terminal::processReceivedBlock(f.session());
  EXPECT_EQ((Pos{st.savedRow, st.savedCol}), (Pos{1, 1}));
  EXPECT_EQ(f.row(3), std::string(80, ' '));  // the H was a command, not text below the two lines
}

TEST(Ibm3101, ASavedPositionOnRow25IsBroughtIntoTheWindow) {
  coretest::SessionFixture f;
  core::TerminalState& st = f.state();
  f.session().switches.ibm3101On = true;
  st.savedRow = 25;
  st.savedCol = 3;
  st.rxBlock = "\n\n" + esc("B");
  terminal::processReceivedBlock(f.session());
  EXPECT_EQ((Pos{st.savedRow, st.savedCol}), (Pos{1, 3}));
}

TEST(Ibm3101, ToggleShowsItsLinesAndBeeps) {
  coretest::SessionFixture f;
  toggleIbm3101(f.session());
  EXPECT_EQ(f.screen().rowText(1).substr(0, 27), "===I.B.M. 3101 Operation On");
  // Past the first beep, so the second is not dropped as a repeat.
  f.sim().clock().waitUntil(f.sim().clock().now() + platform::Micros(300'000));
  toggleIbm3101(f.session());
  EXPECT_EQ(f.screen().rowText(2).substr(0, 28), "===I.B.M. 3101 Operation Off");
  EXPECT_EQ(f.sim().sounds().played.size(), 2u);
}

TEST(EraseToEndLength, NeverReachesRow24Column80) {
  struct L {
    int row, col, length;
  };
  for (L l :
       {L{1, 1, 80 * 24 - 1}, L{10, 5, 76 + 13 * 80 + 79}, L{23, 80, 1 + 79}, L{24, 1, 79}, L{24, 80, 0}})
    EXPECT_EQ(eraseToEndLength(l.row, l.col), l.length) << l.row << "," << l.col;
}

}  // namespace
}  // namespace emulation
