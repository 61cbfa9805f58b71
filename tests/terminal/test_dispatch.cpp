// The dispatcher's tables and the way key texts reach the line.
#include <gtest/gtest.h>

#include "core/session.h"
#include "core/session_fixture.h"
#include "emulation/ibm3101_keys.h"
#include "terminal/dispatch.h"
#include "terminal/loop.h"

namespace {

using terminal::DispatchResult;

struct TextCase {
  int code;
  std::string text;
};

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& st = f.state();
    for (int i = 0; i < 40; ++i) st.functionKeys[static_cast<size_t>(i)] = "f" + std::to_string(i + 1);
    for (int i = 0; i < 10; ++i) st.altKeys[static_cast<size_t>(i)] = "a" + std::to_string(i + 1);
  }
  DispatchResult press(int code) {
    f.state().typedKeys = platform::extendedKey(code);
    return terminal::dispatchExtendedKey(f.session());
  }
  coretest::SessionFixture f;
};

TEST_F(Dispatch, TextKeysOfTheGeneralTable) {
  const std::vector<TextCase> cases = {
      {75, "\x1d"}, {77, "\x1c"}, {59, "f1"},   {68, "f10"}, {104, "f11"}, {113, "f20"}, {84, "f21"},
      {93, "f30"},  {94, "f31"},  {103, "f40"}, {120, "a1"}, {128, "a9"},  {129, "a10"},
  };
  for (const TextCase& c : cases) {
    ASSERT_EQ(press(c.code), DispatchResult::text) << c.code;
    EXPECT_EQ(f.state().typedKeys, c.text) << c.code;
    EXPECT_EQ(f.state().keyCode, c.code);
  }
}

TEST_F(Dispatch, In3101ModeTheKeyTableComesFirstAndOtherKeysKeepTheirMeaning) {
  f.state().ibm3101On = true;
  const std::vector<TextCase> cases = {
      {15, "\x07"},  {71, "\x1bH"},  {72, "\033A"},  {73, "\x1bK"}, {75, "\033D"}, {77, "\033C"},
      {79, "\x1bI"}, {80, "\033B"},  {81, "\x17"},   {82, "\x16"},  {83, "\x7f"},  {110, "\x06"},
      {111, "\x04"}, {112, "\x1bK"}, {113, "\x1bS"}, {109, "f16"},  {59, "f1"},    {120, "a1"},
  };
  for (const TextCase& c : cases) {
    ASSERT_EQ(press(c.code), DispatchResult::text) << c.code;
    EXPECT_EQ(f.state().typedKeys, c.text) << c.code;
  }
  // Off again: Alt-F7 sends its function-key string, End and Up are nothing.
  f.state().ibm3101On = false;
  ASSERT_EQ(press(110), DispatchResult::text);
  EXPECT_EQ(f.state().typedKeys, "f17");
  EXPECT_EQ(press(79), DispatchResult::restart);
  EXPECT_EQ(press(72), DispatchResult::restart);
}

TEST_F(Dispatch, TransferKeysAreNormalisedAndUnknownKeysIgnored) {
  for (auto [code, normal] : std::vector<std::pair<int, int>>{{19, 19}, {81, 19}, {20, 20}, {73, 20}}) {
    // The transfer's file prompt is answered with Enter (cancelled).
    f.sim().simKeyboard().pressAt(f.sim().world().now(), "\r");
    EXPECT_EQ(press(code), DispatchResult::restart);
    EXPECT_EQ(f.state().keyCode, normal) << code;
  }
  for (int code : {0, 1, 49, 130, 131, 140, 255}) {
    EXPECT_EQ(press(code), DispatchResult::restart) << code;
    EXPECT_EQ(f.state().keyCode, code);
  }
  // A key report that is not two characters has no code.
  f.state().typedKeys = std::string("\0\x3b\x3b", 3);
  EXPECT_EQ(terminal::dispatchExtendedKey(f.session()), DispatchResult::restart);
  EXPECT_EQ(f.state().keyCode, 0);
}

TEST_F(Dispatch, EmptyStringsSendNothing) {
  f.state().functionKeys[0].clear();
  f.state().altKeys[4].clear();
  EXPECT_EQ(press(59), DispatchResult::restart);
  EXPECT_EQ(press(124), DispatchResult::restart);
}

TEST_F(Dispatch, EveryCodeHasAtMostOneRowAndTheTableCoversTheCommandKeys) {
  for (int code : {35, 71, 19, 81, 47, 20, 73, 25, 32,  36,  37, 15, 18, 50, 114, 132, 44,
                   16, 31, 33, 45, 38, 21, 46, 17, 117, 119, 34, 23, 22, 24, 48,  30}) {
    const terminal::KeyAction* a = terminal::findKeyAction(code);
    ASSERT_NE(a, nullptr) << code;
    EXPECT_EQ(a->kind, terminal::KeyActionKind::command) << code;
    EXPECT_NE(a->command, nullptr) << code;
  }
}

// An Alt-key string of ATDT and a CR goes through the margin alarm and the
// echo as one piece and reaches the line in one write; its CR resets the
// margin count.
TEST_F(Dispatch, KeyTextGoesThroughMarginAndEchoAsOnePiece) {
  auto& st = f.state();
  f.openPort();
  st.altKeys[0] = "ATDT\r";
  st.echoOn = true;
  st.marginWidth = 3;
  st.marginColumn = 2;
  f.screen().locate(5, 1);
  ASSERT_EQ(press(120), DispatchResult::text);
  terminal::terminalPass(f.session(), core::LoopStep::typedText);
  ASSERT_EQ(f.line().sent().size(), 1u);
  EXPECT_EQ(f.line().sent()[0].bytes, "ATDT\r");
  EXPECT_EQ(st.marginColumn, 0);
  EXPECT_TRUE(f.sim().sounds().played.empty());
  EXPECT_EQ(f.row(5).substr(0, 4), "ATDT");
  EXPECT_EQ(f.screen().row(), 6);
}

}  // namespace
