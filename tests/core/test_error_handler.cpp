// The error handler on a session: the tidying of its rules, the program's end
// and a failure while it runs.  (Where each rule goes on and what it shows:
// tests/errors/test_rules.cpp.)
#include <gtest/gtest.h>

#include "core/error_handler.h"
#include "core/session_fixture.h"
#include "errors/place_guard.h"
#include "platform/error.h"

namespace core {
namespace {

using errors::Continuation;
using errors::Place;
namespace err = platform::err;

class Handler : public ::testing::Test, public coretest::SessionFixture {};

TEST_F(Handler, OverflowSendsXoffAndTurnsPrintoutOff) {
  openPort();
  printer().open("LPT1:");
  session().switches.printoutOn = true;
  EXPECT_EQ(handleError(session(), err::kBufferOverflow, Place::terminalReceive), Continuation::terminalLoop);
  EXPECT_EQ(line().sentText(), "\x13");
  EXPECT_TRUE(session().flow.xoffSent);
  EXPECT_FALSE(session().switches.printoutOn);
  EXPECT_FALSE(printer().isOpen());
  EXPECT_EQ(row(1).substr(0, 28), "<<OVERFLOW>><<PRINTOUT OFF>>");
}

TEST_F(Handler, NoSerialPortEndsThroughTheExitPath) {
  openPort();
  try {
    handleError(session(), err::kDeviceUnavailable, Place::none,
                withReason("COM1: (/dev/ttyS9): No such file or directory"));
    FAIL();
  } catch (const core::ProgramExit& e) {
    EXPECT_NE(e.status, 0);
    // The screen is cleared on the way out; the report says why after the terminal is restored.
    EXPECT_EQ(e.report,
              "This program requires that you have a serial port.\n"
              "COM1: (/dev/ttyS9): No such file or directory");
  }
  EXPECT_EQ(line().sentText(), "ATZ\r");
  EXPECT_FALSE(sim().serial().isOpen());
}

TEST_F(Handler, NonRecoverableShowsTheNoticeAndClosesFiles) {
  openPort();
  try {
    handleError(session(), err::kBadFileNumber, Place::terminalSend);
    FAIL();
  } catch (const core::ProgramExit& e) {
    EXPECT_EQ(e.status, 52);
    EXPECT_NE(e.report.find("Bad file number"), std::string::npos);
  }
  std::string notice = nonRecoverableText(52, Place::terminalSend);
  EXPECT_EQ(notice, " Sorry, NON-RECOVERABLE ERROR  52 at line 21");
  EXPECT_EQ(screen().cellAt(25, 1).ch, 16);
  EXPECT_EQ(row(25).substr(1, notice.size()), notice);
  EXPECT_EQ(screen().cellAt(25, 79).ch, 17);
  EXPECT_FALSE(sim().serial().isOpen());
}

TEST_F(Handler, IllegalFunctionCallLeavesFilesOpen) {
  openPort();
  EXPECT_THROW(handleError(session(), err::kIllegalFunctionCall, Place::screen), core::ProgramExit);
  EXPECT_TRUE(sim().serial().isOpen());
}

TEST_F(Handler, AFailureWhileTheHandlerRunsEndsTheProgram) {
  // Overflow with the port closed: sending XOFF fails with 52 inside the handler.
  try {
    handleError(session(), err::kBufferOverflow, Place::terminalReceive);
    FAIL();
  } catch (const core::ProgramExit& e) {
    EXPECT_EQ(e.status, 52);
  }
}

TEST_F(Handler, DiskFullRunsTheCommonEnding) {
  openPort();
  session().applied.line25Help = true;
  EXPECT_EQ(handleError(session(), err::kDiskFull, Place::command), Continuation::terminalLoop);
  EXPECT_EQ(row(2).substr(0, 18), "===DISK IS FULL===");
  EXPECT_EQ(row(25).substr(1, 10), "^PrtSc=prn");
  // The rule's beep, then the ending's 660 Hz tone and its beep.
  std::vector<int> hz;
  for (const auto& p : sim().sounds().played) hz.push_back(p.hz);
  EXPECT_EQ(hz, (std::vector<int>{800, 660, 800}));
}

// The catch site's helper takes the place of the guard the failure left, and
// hands back only the continuations the site goes on at itself.
TEST_F(Handler, ACaughtFailureIsHandledAtTheGuardsPlace) {
  openPort();
  try {
    errors::PlaceGuard guard(Place::filePromptOpen);
    throw platform::PlatformError(err::kFileNotFound);
  } catch (const platform::PlatformError& e) {
    EXPECT_EQ(handleCaught(session(), e, Place::command, {Continuation::filePromptAgain}),
              Continuation::filePromptAgain);
  }
  EXPECT_EQ(row(1).substr(0, 30), "*** File not found. Try again.");
}

TEST_F(Handler, ACaughtFailureWithoutAGuardIsHandledAtTheFallback) {
  openPort();
  try {
    throw platform::PlatformError(err::kFileNotFound);
  } catch (const platform::PlatformError& e) {
    EXPECT_EQ(handleCaught(session(), e, Place::fileListing, {Continuation::returnToCaller}),
              Continuation::returnToCaller);
  }
}

TEST_F(Handler, ACaughtFailureGoesOnWhereTheSiteDoesNot) {
  openPort();
  const platform::PlatformError timeout(err::kDeviceTimeout);
  EXPECT_THROW(handleCaught(session(), timeout, Place::terminalSend, {Continuation::returnToCaller}),
               core::RestartLoop);
  const platform::PlatformError diskError(err::kWriteProtected);
  sim().simKeyboard().pressAt(sim().world().now(), "x");  // the default drive's rule waits for a key
  try {
    handleCaught(session(), diskError, Place::earlyStartUp, {Continuation::terminalLoop});
    FAIL();
  } catch (const core::RestartStartUp& r) {
    EXPECT_EQ(r.from, core::StartStep::settings);
  }
}

}  // namespace
}  // namespace core
