// The dialogue line editor and the small commands that use it.
#include <gtest/gtest.h>

#include "core/line_input.h"
#include "core/session.h"
#include "core/session_fixture.h"
#include "core/status_row.h"
#include "platform/keyboard/scan_codes.h"
#include "terminal/command_keys.h"

namespace {

using namespace std::chrono_literals;

class LineInput : public ::testing::Test {
 protected:
  // Queues keys one millisecond apart.
  void keys(std::initializer_list<std::string> list) {
    for (const std::string& k : list) {
      at += 1ms;
      f.sim().simKeyboard().pressAt(at, k);
    }
  }
  int beeps() {
    int n = 0;
    for (const auto& p : f.sim().sounds().played) n += p.hz == 800;
    return n;
  }
  coretest::SessionFixture f;
  platform::Micros at{0};
};

TEST_F(LineInput, MaximumLengthBackspaceAndTheSubstitute) {
  f.screen().locate(3, 1);
  keys({"\b"});
  at += 300ms;  // after the first beep has ended: a beep asked for while one sounds is dropped
  keys({"a", "}", "x", "\r"});
  EXPECT_EQ(core::lineInput(f.session(), 2), "a\r");
  EXPECT_EQ(beeps(), 2);  // Backspace on the empty answer, and the third character
  EXPECT_EQ(f.row(3).substr(0, 3), "a} ");
}

TEST_F(LineInput, BackspaceErasesAndInitialAnswerCounts) {
  f.screen().locate(3, 1);
  f.screen().write("ab");
  keys({"\b", "c", "d", "\r"});
  EXPECT_EQ(core::lineInput(f.session(), 2, "ab"), "ac");
  EXPECT_EQ(beeps(), 1);  // "d" passes the maximum of 2
  EXPECT_EQ(f.row(3).substr(0, 3), "ac ");
}

TEST_F(LineInput, ExtendedKeysControlCharactersAndNul) {
  f.screen().locate(3, 1);
  keys({platform::extendedKey(platform::scan::kF1), platform::extendedKey(platform::scan::kCtrlAt), "\x01",
        "\x1b", "\r"});
  const std::string answer = core::lineInput(f.session(), 0);
  EXPECT_EQ(answer, std::string("\0\x01\x1b", 3));
  EXPECT_EQ(beeps(), 1);  // F1
  EXPECT_EQ(f.row(3).substr(0, 3), "@A\x1b");
  const uint8_t highlight = platform::makeAttr(15, 0);
  EXPECT_EQ(f.screen().cellAt(3, 1).attr, highlight);
  EXPECT_EQ(f.screen().cellAt(3, 2).attr, highlight);
  EXPECT_EQ(f.screen().cellAt(3, 3).attr, platform::makeAttr(7, 0));
}

TEST_F(LineInput, ZeroMeans255) {
  std::string typed(256, 'x');
  for (char c : typed) keys({std::string(1, c)});
  keys({"\r"});
  EXPECT_EQ(core::lineInput(f.session(), 0).size(), 255u);
  EXPECT_EQ(beeps(), 1);
}

TEST_F(LineInput, MarginWidthAnswers) {
  f.session().applied.marginWidth = 70;
  keys({"\r"});
  terminal::marginWidthCommand(f.session());
  EXPECT_EQ(f.session().applied.marginWidth, 70);  // Enter alone keeps the old column
  keys({"0", "\r"});
  terminal::marginWidthCommand(f.session());
  EXPECT_EQ(f.session().applied.marginWidth, 0);
  keys({"4", "2", ".", "\r"});  // three characters at most: "42." is 42
  terminal::marginWidthCommand(f.session());
  EXPECT_EQ(f.session().applied.marginWidth, 42);
  keys({"x", "\r"});
  terminal::marginWidthCommand(f.session());
  EXPECT_EQ(f.session().applied.marginWidth, 0);
  EXPECT_NE(f.row(1).find("===SPECIFY WIDTH ALARM==="), std::string::npos);
  EXPECT_EQ(f.row(2).substr(0, 37), "Current setting for right margin: 70 ");
}

TEST_F(LineInput, LoggedDriveAnswers) {
  keys({"\r"});
  terminal::loggedDriveCommand(f.session());
  EXPECT_EQ(f.session().applied.loggedDrive, "B:");
  keys({"a", "x", "\r"});
  terminal::loggedDriveCommand(f.session());
  EXPECT_EQ(f.session().applied.loggedDrive, "a:");  // as typed, not made a capital
  EXPECT_EQ(f.row(3).substr(0, 34), "Current default for file specs: B:");
}

TEST(Capitals, OnlyLettersChange) { EXPECT_EQ(core::toCapitals("y n}\x81z"), "Y N}\x81Z"); }

}  // namespace
