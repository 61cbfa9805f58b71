// An empty "C/R subst." means no substitute at all: a NUL typed with Ctrl-@
// (or held in a key string) stays a NUL in the dialogue line editor, in the
// split-screen line and in the Alt-key strip, and is never taken for a CR.
#include <gtest/gtest.h>

#include "core/line_input.h"
#include "core/session.h"
#include "core/session_fixture.h"
#include "core/split_screen.h"
#include "core/status_row.h"
#include "platform/keyboard/scan_codes.h"
#include "terminal/loop.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

class NoSubstitute : public ::testing::Test, public coretest::SessionFixture {
 protected:
  NoSubstitute() { session().applied.crSubstitute = std::nullopt; }
};

TEST_F(NoSubstitute, CtrlAtStaysNulInLineInput) {
  screen().locate(3, 1);
  sim().simKeyboard().pressAt(platform::Micros(1ms), platform::extendedKey(platform::scan::kCtrlAt));
  sim().simKeyboard().pressAt(platform::Micros(2ms), "a");
  sim().simKeyboard().pressAt(platform::Micros(3ms), "\r");
  EXPECT_EQ(core::lineInput(session(), 0), "\0a"s);
}

TEST_F(NoSubstitute, NulInTheSplitLineIsSentAsItIs) {
  session().switches.splitScreenOn = true;
  session().split.splitInput = "A\0B"s;
  session().split.splitInputCol = 4;
  state().typedKeys = "\r";
  EXPECT_EQ(core::splitLineEditor(session()), core::LoopStep::send);
  EXPECT_EQ(state().typedKeys, "A\0B\r"s);  // one piece: the NUL does not end it
  EXPECT_EQ(session().split.splitInput, "");
}

TEST_F(NoSubstitute, StripShowsNulAndCrEachAsThemselves) {
  openPort();
  session().macros.altKeys[0] = "A\0\rB"s;
  core::drawStatusRow(session());
  // Control characters show as highlighted letters: NUL as "@", CR as "M".
  EXPECT_EQ(row(25).substr(0, 5), "1A@MB");
  EXPECT_EQ(screen().cellAt(25, 3).attr, platform::makeAttr(15, 7));
  EXPECT_EQ(screen().cellAt(25, 4).attr, platform::makeAttr(15, 7));
}

TEST_F(NoSubstitute, WithASubstituteTheStripShowsItForCr) {
  session().applied.crSubstitute = '}';
  openPort();
  session().macros.altKeys[0] = "A\0\rB"s;
  core::drawStatusRow(session());
  EXPECT_EQ(row(25).substr(0, 5), "1A@}B");
}

}  // namespace
