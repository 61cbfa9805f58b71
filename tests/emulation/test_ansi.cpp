// The classic reading of the ANSI-style sequences: the escape step alone, and
// the whole received-text path, where the collection hands the sequences to
// the interpreter, which sets the program's colours, places the cursor,
// clears, plays music and switches pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/session_fixture.h"
#include "core/status_row.h"
#include "core/text.h"
#include "emulation/ansi.h"
#include "terminal/received_text.h"

namespace emulation {
namespace {

using core::AnsiState;

// Feeds text through the escape step, returning the steps and leaving the state.
std::vector<ReceivedStep> feed(std::string_view text, bool& collecting, std::string& buffer,
                               bool silent = false) {
  // Each character yields exactly one step, so the returned vector has one entry per byte of text.
  // Collecting and buffer carry an open sequence into the next call.
  std::vector<ReceivedStep> out;
  for (char c : text) {
    ReceivedStep st = receivedCharStep(c, collecting, buffer, silent);
    out.push_back(st);
    // What the interpreter answers: every terminator but "[" ends the sequence.
    if (st.kind == ReceivedStep::sequence && st.terminator != Terminator::bracket) {
      // Without this reset every later character would go on being collected. A bracket step
      // leaves the state as it is, so the parameters after "[" keep collecting.
      collecting = false;
      buffer.clear();
    }
  }
  return out;
}

TEST(EscapeCollection, ColourSequenceShowsNothingAndCallsAtBracketAndM) {
  bool collecting = false;
  std::string buf;
  auto steps = feed("\x1B[31mX", collecting, buf);
  using K = ReceivedStep;
  // ESC, "[", "3", "1", "m" and "X" give these six steps in order. "[" reports a sequence but
  // collection goes on, "m" ends it, and only the X is shown.
  std::vector<ReceivedStep> want{{K::collected}, {K::sequence, Terminator::bracket},    {K::collected},
                                 {K::collected}, {K::sequence, Terminator::attributes}, {K::show}};
  EXPECT_EQ(steps, want);
  // The "m" step made feed reset the state, so nothing is left open.
  EXPECT_FALSE(collecting);
}

TEST(EscapeCollection, UnterminatedSequenceStaysOpenAcrossBlocks) {
  bool collecting = false;
  std::string buf;
  feed("\x1Bxyz", collecting, buf);
  // No terminator appears among "xyz", so all four bytes stay in the buffer after the call
  // returns.
  EXPECT_TRUE(collecting);
  EXPECT_EQ(buf, "\x1Bxyz");
  // A second call, like a second received block, picks up the open sequence. Its "f" ends the
  // sequence as a cursor sequence.
  auto steps = feed("f", collecting, buf);
  EXPECT_EQ(steps.back(), (ReceivedStep{ReceivedStep::sequence, Terminator::cursor}));
}

TEST(EscapeCollection, BackspaceDelAndSilentBelAreNotCollected) {
  bool collecting = false;
  std::string buf;
  // Silent mode is on, so the BEL is skipped as well. The ESC opens a sequence first, so these
  // codes are handled even while collecting.
  auto steps = feed("\x1B\b\x7F\a", collecting, buf, true);
  EXPECT_EQ(steps[1].kind, ReceivedStep::eraseLeft);
  EXPECT_EQ(steps[2].kind, ReceivedStep::skip);
  EXPECT_EQ(steps[3].kind, ReceivedStep::skip);
  // Only the ESC was collected; the three control codes never reach the buffer.
  EXPECT_EQ(buf, "\x1B");
}

TEST(EscapeCollection, ASequencePastTheCapIsDroppedAndTextShowsAgain) {
  bool collecting = false;
  std::string buf;
  // One ESC plus 254 characters makes 255, which fills the buffer exactly to the cap.
  feed("\x1B" + std::string(254, 'x'), collecting, buf);
  EXPECT_EQ(buf.size(), kMaxEscapeLength);
  auto steps = feed("yzA", collecting, buf);
  EXPECT_EQ(steps[0].kind, ReceivedStep::skip);  // the character that would pass 255
  EXPECT_FALSE(collecting);
  EXPECT_TRUE(buf.empty());
  // The "z" after the dropped "y" is shown as plain text because collecting has ended.
  EXPECT_EQ(steps[1].kind, ReceivedStep::show);
  // An ESC at the cap begins a new sequence.
  feed("\x1B" + std::string(254, 'x'), collecting, buf);
  // Unlike the "y" above, an ESC arriving at a full buffer is not dropped. It starts the buffer
  // afresh, so the buffer holds just ESC and "[".
  feed("\x1B[", collecting, buf);
  EXPECT_EQ(buf, "\x1B[");
  EXPECT_TRUE(collecting);
}

// One value per case, so a mismatch prints every colour at once through PrintTo.
struct Colours {
  int fg, bg, bold, blink;  // fgColour, bgColour, ansiBold, ansiBlink
  int screenFg, screenBg;   // the console's colours
  bool operator==(const Colours&) const = default;
};

// gtest calls this to print a Colours in failure messages instead of its raw bytes.
void PrintTo(const Colours& c, std::ostream* os) {
  *os << "fg " << c.fg << " bg " << c.bg << " bold " << c.bold << " blink " << c.blink << " screen "
      << c.screenFg << "/" << c.screenBg;
}

struct ColourCase {
  std::string name;
  std::string received;
  Colours want;
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

// Start-up colours for these cases: 7 on 0 (the reset colours too).
const std::vector<ColourCase>& colourCases() {
  // In every case screenFg is fg plus bold plus blink: "01;31" gives 4 + 8 = 12, "05;36" gives 3 +
  // 16 = 19, and "01", "05", "34" give 1 + 8 + 16 = 25. "1;31", with a one-digit first parameter,
  // sets bold but leaves fg at 7.
  static const std::vector<ColourCase> all = {
      {"ResetAfterColoursBoldAndBlink", "\x1B[01;05m\x1B[32;44m\x1B[0m", {7, 0, 0, 0, 7, 0}},
      {"ZeroOneSemicolonThirtyOneIsBrightRed", "\x1B[01;31m", {4, 0, 8, 0, 12, 0}},
      {"ThirtyOneSemicolonOneIsBrightRed", "\x1B[31;1m", {4, 0, 8, 0, 12, 0}},
      {"OneSemicolonThirtyOneIsBoldOnly", "\x1B[1;31m", {7, 0, 8, 0, 15, 0}},
      {"FortyFourIsABlueBackground", "\x1B[44m", {7, 1, 0, 0, 7, 1}},
      {"BlinkAddsSixteen", "\x1B[05;36m", {3, 0, 0, 16, 19, 0}},
      {"ColourTableInOrder", "\x1B[33;45m", {6, 5, 0, 0, 6, 5}},
      {"UnknownParametersDoNothing", "\x1B[07;39;48m", {7, 0, 0, 0, 7, 0}},
      {"EscBracketMReadsTheMAsParameterZero", "\x1B[32;01m\x1B[m", {7, 0, 0, 0, 7, 0}},
      {"JSetsColoursLikeM", "\x1B[35J", {5, 0, 0, 0, 5, 0}},
      {"BoldAndBlinkStayUntilReset", "\x1B[01m\x1B[05m\x1B[34m", {1, 0, 8, 16, 25, 0}},
  };
  return all;
}

class AnsiColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(AnsiColours, SetTheProgramsColours) {
  coretest::SessionFixture f;
  f.session().ansi = AnsiState{7, 0, 0, 0};
  f.state().rxBlock = GetParam().received;
  terminal::processReceivedBlock(f.session());
  const AnsiState& a = f.session().ansi;
  // The first two values come from the applied colours, bold and blink from the ANSI state, and
  // the last two from the console. This checks both the interpreter's record and the screen
  // itself.
  EXPECT_EQ((Colours{f.session().applied.fgColour, f.session().applied.bgColour, a.bold, a.blink,
                     f.screen().fg(), f.screen().bg()}),
            GetParam().want);
  EXPECT_EQ(f.row(1), std::string(80, ' '));  // nothing collected is shown
}

INSTANTIATE_TEST_SUITE_P(Sequences, AnsiColours, ::testing::ValuesIn(colourCases()),
                         [](const auto& info) { return info.param.name; });

struct CursorCase {
  std::string name;
  std::string received;  // after the cursor was put at row 3, column 3
  int row, col;          // the cursor afterwards
};
void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

const std::vector<CursorCase>& cursorCases() {
  // The EscF literal is split after "\x1B" because a hex escape takes every following hex digit,
  // so "\x1Bf" would be a single character. These cases accept rows 1 to 25 and columns 1 to 80
  // written with two digits each, and ignore shorter forms.
  static const std::vector<CursorCase> all = {
      {"ZeroFiveSemicolonTenF", "\x1B[05;10f", 5, 10},
      {"RowAndColumnAtTheirLimits", "\x1B[25;80f", 25, 80},
      {"RowZeroIsIgnored", "\x1B[00;10f", 3, 3},
      {"RowPast25IsIgnored", "\x1B[26;10f", 3, 3},
      {"ColumnPast80IsIgnored", "\x1B[05;81f", 3, 3},
      {"ShortFormBeforeTheSequenceIsIgnored", "\x1B[5f", 3, 3},
      {"OneDigitRowReadsTheBracket", "\x1B[5;10f", 3, 3},
      {"EscFIsIgnoredAndEndsTheSequence",
       "\x1B"
       "fX",
       3, 4},
      {"TwoJClearsAndHomes", "\x1B[2J", 1, 1},
      {"TwoMClearsAndHomes", "\x1B[2m", 1, 1},
      {"BracketKeepsCollecting", "\x1B[[[X", 3, 3},
      {"SequenceLeftOpenHidesWhatFollows", "\x1Bxyz", 3, 3},
  };
  return all;
}

class AnsiCursor : public ::testing::TestWithParam<CursorCase> {};

TEST_P(AnsiCursor, PlacesOrIgnores) {
  coretest::SessionFixture f;
  // The "abc" on row 1 makes a clear visible. The cursor is then put at 3,3, away from that text.
  f.screen().write("abc");
  f.screen().locate(3, 3);
  f.state().rxBlock = GetParam().received;
  terminal::processReceivedBlock(f.session());
  EXPECT_EQ(f.screen().row(), GetParam().row);
  EXPECT_EQ(f.screen().col(), GetParam().col);
  // Only the two clearing cases expect the cursor at 1,1, so only they need row 1 blank. Every
  // other case expects the "abc" untouched.
  const bool cleared = GetParam().row == 1 && GetParam().col == 1;
  EXPECT_EQ(f.row(1).substr(0, 3), cleared ? "   " : "abc");
}

INSTANTIATE_TEST_SUITE_P(Sequences, AnsiCursor, ::testing::ValuesIn(cursorCases()),
                         [](const auto& info) { return info.param.name; });

struct PageCase {
  std::string name;
  std::string received;
  int active, visual;
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

const std::vector<PageCase>& pageCases() {
  // Both pages start at 0, so the ignored sequences expect 0 and 0. A nonzero first parameter, a
  // page of 4 or -1, or only two parameters leaves the pages where they were.
  static const std::vector<PageCase> all = {
      {"WriteAndShowPageOne", "\x1B[00;01;01;01]", 1, 1},
      {"WriteOnePageShowAnother", "\x1B[00;01;02;00]", 2, 0},
      {"PageFourIsIgnored", "\x1B[00;01;04;00]", 0, 0},
      {"NegativePageIsIgnored", "\x1B[00;01;-1;00]", 0, 0},
      {"GraphicsModeIsIgnored", "\x1B[01;01;01;01]", 0, 0},
      {"ShortFormIsIgnored", "\x1B[01;01]", 0, 0},
  };
  return all;
}

class AnsiPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(AnsiPages, SelectOrIgnore) {
  coretest::SessionFixture f;
  f.state().rxBlock = GetParam().received;
  terminal::processReceivedBlock(f.session());
  EXPECT_EQ(f.screen().activePage(), GetParam().active);
  EXPECT_EQ(f.screen().visualPage(), GetParam().visual);
}

INSTANTIATE_TEST_SUITE_P(Sequences, AnsiPages, ::testing::ValuesIn(pageCases()),
                         [](const auto& info) { return info.param.name; });

TEST(AnsiColoursEverywhere, ABlueBackgroundReachesTheStatusRow) {
  coretest::SessionFixture f;
  f.openPort();
  f.state().rxBlock = "\x1B[44m";
  terminal::processReceivedBlock(f.session());
  // The status row is drawn after the sequence, so its normal cells take the blue background that
  // ESC[44m set.
  core::drawStatusRow(f.session());
  EXPECT_EQ(f.screen().cellAt(25, 1).attr, platform::makeAttr(7, 1));  // normal: white on blue
  EXPECT_EQ(f.screen().cellAt(25, 2).attr, platform::makeAttr(1, 7));  // the help line in reverse video
}

TEST(AnsiMusic, TheCharactersBetweenBracketAndCode14AreOneMusicString) {
  coretest::SessionFixture f;
  f.state().rxBlock = "\x1B[MBT120O3CDE\x0E";  // background, so the test need not wait
  terminal::processReceivedBlock(f.session());
  std::vector<int> hz;
  // Entries at kSilentFrequency are dropped, so only the notes C, D and E in octave 3 are
  // compared.
  for (const auto& p : f.sim().sounds().played)
    if (p.hz != platform::kSilentFrequency) hz.push_back(p.hz);
  EXPECT_EQ(hz, (std::vector<int>{262, 294, 330}));
  // The "MB" at the start of the string puts the music in background mode.
  EXPECT_TRUE(f.sim().speaker().musicState().background);
}

TEST(AnsiMusic, AnInvalidStringIsIgnored) {
  coretest::SessionFixture f;
  f.state().rxBlock =
      "\x1B[O9C\x0E"
      "\x1B[C;D\x0E"
      "\x1B[\x0E"
      "ok";
  // Each of the three strings ends at code 14, so the "ok" after them is shown from column 1 of
  // row 1.
  terminal::processReceivedBlock(f.session());
  EXPECT_TRUE(f.sim().sounds().played.empty());
  // The third character is a blank, so nothing from the music strings was written to the screen.
  EXPECT_EQ(f.row(1).substr(0, 3), "ok ");
}

TEST(AnsiMusic, SilentModeKeepsTheTimeButMakesNoSound) {
  coretest::SessionFixture f;
  f.session().switches.silentOn = true;
  f.state().rxBlock = "\x1B[MBL8CD\x0E";
  terminal::processReceivedBlock(f.session());
  ASSERT_FALSE(f.sim().sounds().played.empty());
  // Every entry is the silent frequency, yet the speaker stays busy past 0.4 seconds. The notes'
  // durations still pass even though no sound is made.
  for (const auto& p : f.sim().sounds().played) EXPECT_EQ(p.hz, platform::kSilentFrequency);
  EXPECT_GT(f.sim().speaker().busyUntil(), platform::Micros(400'000));
}

}  // namespace
}  // namespace emulation
