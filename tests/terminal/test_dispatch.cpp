// What the extended keys do through the dispatcher, and the way key texts
// reach the line.
#include <gtest/gtest.h>

#include "core/session.h"
#include "core/session_fixture.h"
#include "platform/keyboard/scan_codes.h"
#include "terminal/dispatch.h"
#include "terminal/loop.h"

namespace {

using namespace platform::scan;
using terminal::DispatchResult;

// A scan code and the text it should produce.
struct TextCase {
  int code;
  std::string text;
};

class Dispatch : public ::testing::Test {
 protected:
  // Every F-key slot holds "f" plus its 1-based number, and every Alt slot holds "a" plus its
  // number, so an expected text names the slot it came from. For example, "f11" is
  // functionKeys[10].
  void SetUp() override {
    for (int i = 0; i < 40; ++i)
      f.session().macros.functionKeys[static_cast<size_t>(i)] = "f" + std::to_string(i + 1);
    for (int i = 0; i < 10; ++i)
      f.session().macros.altKeys[static_cast<size_t>(i)] = "a" + std::to_string(i + 1);
  }
  // Puts the two-character extended-key report for code into typedKeys, then dispatches. A key
  // with text leaves that text in typedKeys in place of the report.
  DispatchResult press(int code) {
    f.state().typedKeys = platform::extendedKey(code);
    return terminal::dispatchExtendedKey(f.session());
  }
  // Rows 1 to 25 joined with newlines, so a test can compare the screen before and after, or
  // search it for a heading.
  std::string screenText() {
    std::string all;
    for (int r = 1; r <= 25; ++r) all += f.row(r) + "\n";
    return all;
  }
  coretest::SessionFixture f;
};

TEST_F(Dispatch, TextKeysSendTheirStrings) {
  // Slots run in groups of ten: F1-F10 are f1-f10, Alt-F are f11-f20, Shift-F are f21-f30, and
  // Ctrl-F are f31-f40. For the number keys, Alt-1 to Alt-9 are a1-a9 and Alt-0 is a10. For each
  // key, keyText and the dispatcher must agree.
  const std::vector<TextCase> cases = {
      {kLeft, "\x1d"},  {kRight, "\x1c"},  {kF1, "f1"},        {kF10, "f10"},    {kAltF1, "f11"},
      {kAltF10, "f20"}, {kShiftF1, "f21"}, {kShiftF10, "f30"}, {kCtrlF1, "f31"}, {kCtrlF10, "f40"},
      {kAlt1, "a1"},    {kAlt9, "a9"},     {kAlt0, "a10"},
  };
  for (const TextCase& c : cases) {
    std::string text;
    ASSERT_TRUE(terminal::keyText(f.session(), c.code, text)) << c.code;
    EXPECT_EQ(text, c.text) << c.code;
    ASSERT_EQ(press(c.code), DispatchResult::text) << c.code;
    EXPECT_EQ(f.state().typedKeys, c.text) << c.code;
  }
}

TEST_F(Dispatch, In3101ModeTheKeyTableComesFirstAndOtherKeysKeepTheirMeaning) {
  f.session().switches.ibm3101On = true;
  // With 3101 mode on, these keys take their strings from the mode's table. Alt-F6, F1 and Alt-1,
  // which are not in the table, still send their macro strings.
  const std::vector<TextCase> cases = {
      {kShiftTab, "\x07"}, {kHome, "\x1bH"}, {kUp, "\033A"},   {kPgUp, "\x1bK"},  {kLeft, "\033D"},
      {kRight, "\033C"},   {kEnd, "\x1bI"},  {kDown, "\033B"}, {kPgDn, "\x17"},   {kIns, "\x16"},
      {kDel, "\x7f"},      {kAltF7, "\x06"}, {kAltF8, "\x04"}, {kAltF9, "\x1bK"}, {kAltF10, "\x1bS"},
      {kAltF6, "f16"},     {kF1, "f1"},      {kAlt1, "a1"},
  };
  for (const TextCase& c : cases) {
    ASSERT_EQ(press(c.code), DispatchResult::text) << c.code;
    EXPECT_EQ(f.state().typedKeys, c.text) << c.code;
  }
  // The strings of the macro keys stay theirs, whatever the mode.
  std::string text;
  ASSERT_TRUE(terminal::macroKeyText(f.session(), kAltF7, text));
  EXPECT_EQ(text, "f17");
  EXPECT_FALSE(terminal::macroKeyText(f.session(), kHome, text));
  // Off again: Alt-F7 sends its function-key string, End and Up are nothing.
  f.session().switches.ibm3101On = false;
  ASSERT_EQ(press(kAltF7), DispatchResult::text);
  EXPECT_EQ(f.state().typedKeys, "f17");
  // With the mode off, End and Up have no text, so dispatch only restarts.
  EXPECT_EQ(press(kEnd), DispatchResult::restart);
  EXPECT_EQ(press(kUp), DispatchResult::restart);
}

TEST_F(Dispatch, BothKeysOfATransferStartIt) {
  const std::vector<TextCase> cases = {
      {kAltR, "===RECEIVE A FILE==="},
      {kPgDn, "===RECEIVE A FILE==="},
      {kAltT, "===TRANSMIT A FILE==="},
      {kPgUp, "===TRANSMIT A FILE==="},
  };
  f.openPort();
  for (const TextCase& c : cases) {
    // Clearing before each key ensures the heading found afterwards came from this key's transfer,
    // not the previous one.
    f.screen().clear();
    // The transfer's file prompt is answered with Enter (cancelled).
    f.sim().simKeyboard().pressAt(f.sim().world().now(), "\r");
    EXPECT_EQ(press(c.code), DispatchResult::restart) << c.code;
    EXPECT_NE(screenText().find(c.text), std::string::npos) << c.code << "\n" << screenText();
  }
}

TEST_F(Dispatch, CommandKeysSwitchTheirModesOnAndOff) {
  f.session().applied.printPort = "LPT1:";
  const std::vector<std::pair<int, bool core::SessionSwitches::*>> cases = {
      {kAltE, &core::SessionSwitches::echoOn},
      {kAltM, &core::SessionSwitches::messagesOn},
      {kCtrlPrtSc, &core::SessionSwitches::printoutOn},
      {kCtrlPgUp, &core::SessionSwitches::printoutOn},
      {kAltB, &core::SessionSwitches::silentOn},
      {kAltO, &core::SessionSwitches::ibm3101On},
      {kCtrlHome, &core::SessionSwitches::splitScreenOn},
  };
  // Each case names its switch by pointer to member. Two presses must flip it and then restore it.
  for (const auto& [code, mode] : cases) {
    const bool before = f.session().switches.*mode;
    EXPECT_EQ(press(code), DispatchResult::restart) << code;
    EXPECT_NE(f.session().switches.*mode, before) << code;
    EXPECT_EQ(press(code), DispatchResult::restart) << code;
    EXPECT_EQ(f.session().switches.*mode, before) << code;
  }
}

TEST_F(Dispatch, KeysWithoutAMeaningDoNothing) {
  // Alt-N and Alt-- have no meaning; Alt-= sets an Alt key only in the variant edition.
  for (int code : {0, 1, kAltN, kAltMinus, kAltEquals, 140, 255}) {
    const std::string shown = screenText();
    std::string text;
    EXPECT_FALSE(terminal::keyText(f.session(), code, text)) << code;
    EXPECT_EQ(press(code), DispatchResult::restart) << code;
    EXPECT_EQ(screenText(), shown) << code;
  }
  // A key report that is not two characters has no code.
  f.state().typedKeys = std::string("\0\x3b\x3b", 3);
  EXPECT_EQ(terminal::dispatchExtendedKey(f.session()), DispatchResult::restart);
}

TEST_F(Dispatch, EmptyStringsSendNothing) {
  // Slot 0 is F1 and altKeys[4] is Alt-5; with their strings empty, these keys dispatch as restart
  // rather than text.
  f.session().macros.functionKeys[0].clear();
  f.session().macros.altKeys[4].clear();
  EXPECT_EQ(press(kF1), DispatchResult::restart);
  EXPECT_EQ(press(kAlt5), DispatchResult::restart);
}

// An Alt-key string of ATDT and a CR goes through the margin alarm and the
// echo as one piece and reaches the line in one write; its CR resets the
// margin count.
TEST_F(Dispatch, KeyTextGoesThroughMarginAndEchoAsOnePiece) {
  auto& st = f.state();
  f.openPort();
  f.session().macros.altKeys[0] = "ATDT\r";
  f.session().switches.echoOn = true;
  // With a width of 3 and the column already at 2, typing the five characters one by one would
  // cross the margin. Sent as one piece, no sound plays, all five bytes go out in one write, and
  // the CR brings the column back to 0.
  f.session().applied.marginWidth = 3;
  st.marginColumn = 2;
  f.screen().locate(5, 1);
  ASSERT_EQ(press(kAlt1), DispatchResult::text);
  terminal::terminalPass(f.session(), core::LoopStep::typedText);
  ASSERT_EQ(f.line().sent().size(), 1u);
  EXPECT_EQ(f.line().sent()[0].bytes, "ATDT\r");
  EXPECT_EQ(st.marginColumn, 0);
  EXPECT_TRUE(f.sim().sounds().played.empty());
  // The echo shows ATDT at the start of row 5, and the CR leaves the cursor on row 6.
  EXPECT_EQ(f.row(5).substr(0, 4), "ATDT");
  EXPECT_EQ(f.screen().row(), 6);
}

}  // namespace
