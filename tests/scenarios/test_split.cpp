// Split-screen mode in the whole program: composing on row 25, the
// carriage-return substitute, Esc and Backspace, received text in the
// window, and commands while the mode is on.
#include <gtest/gtest.h>

#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"

namespace scenario {
namespace {

using namespace platform::scan;

// Ctrl-Home turns split-screen mode on, and "}" is the carriage-return substitute: the one typed
// line "HELLO}THERE" goes out as two pieces, "HELLO\r" on the first Enter and "THERE\r" on the
// second.
TEST(SplitScreen, EachEnterSendsThePieceUpToTheNextSubstitute) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kCtrlHome);
  sc.typeAt(sec(2), "HELLO}THERE");
  sc.keyAt(sec(3), "\r");
  std::string row25After1;
  int colAfter1 = 0;
  sc.at(sec(3.5), [&] {
    // After the first Enter, "THERE" stays on row 25 with the cursor just past it: five letters
    // put it at column 6.
    row25After1 = sc.trimmedRow(25);
    colAfter1 = sc.screen().col();
  });
  sc.keyAt(sec(4), "\r");
  sc.run();
  EXPECT_EQ(sentFrom(sc, sec(1)), (Sends{{sec(3), "HELLO\r"}, {sec(4), "THERE\r"}}));
  EXPECT_EQ(row25After1, "THERE");
  EXPECT_EQ(colAfter1, 6);
  EXPECT_EQ(sc.trimmedRow(25), "");
  EXPECT_EQ(head(sc, 2), "");
  EXPECT_EQ(head(sc, 3), "===Split Screen Operation On");
}

TEST(SplitScreen, SubstituteAtTheStartSendsALoneCrAndAloneSendsNothing) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kCtrlHome);
  sc.typeAt(sec(2), "}AB");
  sc.keyAt(sec(3), "\r");
  sc.keyAt(sec(4), "\r");
  sc.typeAt(sec(5), "}");
  sc.keyAt(sec(6), "\r");
  sc.run();
  // The leading "}" sends a bare CR at 3 s, the next Enter sends "AB\r", and the lone "}" at 6 s
  // sends nothing at all.
  EXPECT_EQ(sentFrom(sc, sec(1)), (Sends{{sec(3), "\r"}, {sec(4), "AB\r"}}));
  // The lone substitute is dropped from the line; its glyph waits for the next key to cover it.
  EXPECT_EQ(sc.trimmedRow(25), "}");
  EXPECT_EQ(sc.screen().row(), 25);
  EXPECT_EQ(sc.screen().col(), 1);
}

TEST(SplitScreen, EscClearsTheLineAndBackspaceAtColumnOneDoesNothing) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kCtrlHome);
  // Backspace on an empty line at column 1 erases and sends nothing; only the later backspace
  // removes the C.
  sc.keyAt(sec(2), "\b");
  sc.typeAt(sec(3), "ABC");
  sc.keyAt(sec(4), "\b");
  std::string afterBackspace;
  sc.at(sec(4.5), [&] { afterBackspace = sc.trimmedRow(25); });
  // Esc drops "AB" from the line entirely, so only the X typed after it reaches the remote.
  sc.keyAt(sec(5), "\x1b");
  sc.typeAt(sec(6), "X");
  sc.keyAt(sec(7), "\r");
  sc.run();
  EXPECT_EQ(afterBackspace, "AB");
  EXPECT_EQ(sentFrom(sc, sec(1)), (Sends{{sec(7), "X\r"}}));
}

TEST(SplitScreen, ReceivedTextGoesOnInTheWindowWhileTheCursorWaitsOnRow25) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kCtrlHome);
  sc.typeAt(sec(2), "AB");
  // The remote's line goes into the window above, while row 25 keeps "AB" and the cursor, so the C
  // lands at column 3 and leaves the cursor at column 4.
  sc.line().sendAt(sec(3), "remote text\r\n");
  sc.typeAt(sec(4), "C");
  sc.run();
  EXPECT_EQ(head(sc, 4), "remote text");
  EXPECT_EQ(sc.trimmedRow(25), "ABC");
  EXPECT_EQ(sc.screen().row(), 25);
  EXPECT_EQ(sc.screen().col(), 4);
}

TEST(SplitScreen, FunctionKeysAndCommandsWhileOn) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kCtrlHome);
  sc.typeAt(sec(2), "AB");
  sc.extendedKeyAt(sec(3), kF1);    // an empty string: nothing
  sc.extendedKeyAt(sec(4), kAltE);  // a command writes in the window
  sc.line().sendAt(sec(5), "more\r\n");
  sc.typeAt(sec(6), "C");
  sc.run();
  EXPECT_EQ(head(sc, 5), "===ECHO ON===") << sc.dump();
  EXPECT_EQ(head(sc, 6), "more") << sc.dump();
  EXPECT_EQ(sc.trimmedRow(25), "ABC");
  EXPECT_EQ(sc.screen().row(), 25);
  // Nothing reaches the line here, because no Enter is pressed after "ABC".
  EXPECT_EQ(sentFrom(sc, sec(1)), Sends{});
}

TEST(SplitScreen, SwitchingOffDropsTheLineAndRedrawsRow25) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kCtrlHome);
  sc.typeAt(sec(2), "UNSENT");
  // A second Ctrl-Home switches the mode off and discards "UNSENT"; the next key, "z", then goes
  // straight to the line.
  sc.extendedKeyAt(sec(3), kCtrlHome);
  sc.typeAt(sec(4), "z");
  sc.run();
  EXPECT_EQ(head(sc, 6), "===Split Screen Operation Off") << sc.dump();
  EXPECT_EQ(sc.text(25, 2, 12), "^PrtSc=prnt ");
  EXPECT_EQ(sc.screen().row(), 8);
  EXPECT_TRUE(sc.screen().cursorVisible());
  EXPECT_EQ(sentFrom(sc, sec(1)), (Sends{{sec(4), "z"}}));
  const auto& played = sc.platform().sounds().played;
  int beeps = 0;
  // Each 800 Hz tone counts as one beep, and exactly two are expected.
  for (const auto& p : played) beeps += p.hz == 800;
  EXPECT_EQ(beeps, 2);
}

// Commands keep working in split-screen mode: Alt-X and Y leave as usual.
TEST(SplitScreen, ExitFromSplitScreenSendsAtz) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kCtrlHome);
  sc.extendedKeyAt(sec(2), kAltX);
  sc.keyAt(sec(3), "y");
  EXPECT_EQ(sc.run(), std::optional<int>(0));
  // The line holds the start-up carriage return, then "ATZ\r" sent on the way out.
  EXPECT_EQ(sc.line().sentText(), "\rATZ\r");
}

}  // namespace
}  // namespace scenario
