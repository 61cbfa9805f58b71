// The error rules at work: a failure of a code at a place, with the switches
// of the moment, goes through the handler; where the program goes on and what
// the screen shows afterwards (or, when the program ends, its report).
#include <gtest/gtest.h>

#include <string>

#include "core/error_handler.h"
#include "core/exit.h"
#include "core/session_fixture.h"
#include "errors/rules.h"
#include "platform/error.h"

namespace errors {
namespace {

namespace err = platform::err;
using C = Continuation;
using P = Place;

constexpr Switches none{};
constexpr Switches printout{.printoutOn = true};
constexpr Switches capture{.captureOn = true};
constexpr Switches xmodem{.xmodemReceive = true};
constexpr Switches portClosed{.portClosed = true};

struct Case {
  int code;
  Place place;
  Switches sw;
  Continuation goesOn;  // exitProgram, nonRecoverable: the program ends
  std::string shown;    // rows 1-24 afterwards, the blank rows left out; when the program ends, its report
};

constexpr const char* kNoPort = "This program requires that you have a serial port.";

const Case kCases[] = {
    // The free-space probe: a drive that is not ready ends the display, any
    // other failure lets the query go on.
    {err::kDiskNotReady, P::freeSpaceProbe, none, C::freeSpaceEnd, "DISK NOT READY!"},
    {err::kDiskMediaError, P::freeSpaceProbe, none, C::freeSpaceQuery, ""},
    // The settings file at start-up: quietly, whatever the code.
    {err::kFileNotFound, P::settingsOpen, none, C::loadBuiltInDefaults, ""},
    {err::kInputPastEnd, P::settingsRead, none, C::reinitializeSettings, ""},
    // Not the default drive's restart.
    {err::kDiskNotReady, P::settingsRead, none, C::reinitializeSettings, ""},
    {err::kBadFileName, P::printerWidth, none, C::restOfApplyDefaults, ""},
    // The port at start-up.
    {err::kDeviceUnavailable, P::startUpPortOpen, none, C::exitProgram, kNoPort},
    {err::kBadFileName, P::startUpPortOpen, none, C::reinitializeAndRepeat, ""},
    {err::kDeviceTimeout, P::startUpPortOpen, none, C::reinitializeAndRepeat, ""},  // not the time-out's
    // The printer.
    {err::kOutOfPaper, P::printerOutput, printout, C::returnToCaller, "<<CHECK PRINTER>>"},
    {err::kOutOfPaper, P::printoutSwitchOn, none, C::terminalLoop, "<<CHECK PRINTER>>"},
    {err::kDeviceTimeout, P::printerOutput, printout, C::returnToCaller, "<<TIMEOUT>><<PRINTOUT OFF>>"},
    {err::kDeviceTimeout, P::printerOutput, none, C::terminalLoop, "<<TIMEOUT>><<CHECK MODEM>>"},
    {err::kDeviceTimeout, P::terminalSend, printout, C::terminalLoop, "<<TIMEOUT>><<PRINTOUT OFF>>"},
    {err::kDeviceTimeout, P::terminalSend, none, C::terminalLoop, "<<TIMEOUT>><<CHECK MODEM>>"},
    {err::kStringTooLong, P::printerBufferAppend, printout, C::terminalLoop, "<<OVERFLOW--PRINTOUT OFF>>"},
    {err::kStringTooLong, P::none, none, C::nonRecoverable,
     "non-recoverable error 15 (Unprintable error) at an unnamed place (place 0)"},
    // Communication parameters refused.
    {err::kFileNotFound, P::defaultsReopen, none, C::defaultsEditorPrompt,
     "*** Invalid communications parameters. Try again."},
    {err::kBadFileName, P::entryPortOpen, none, C::reviseEntry, "*** Invalid parameters for entry #12"},
    {err::kDeviceUnavailable, P::entryPortOpen, none, C::exitProgram, kNoPort},
    {err::kIllegalFunctionCall, P::entryStripSetup, none, C::reviseEntry,
     "*** Invalid stripping for entry #12"},
    // The line.
    {err::kDeviceIoError, P::terminalReceive, none, C::terminalLoop, "<<>>"},
    {err::kDeviceIoError, P::redialRead, none, C::redialEchoCheck, "<<>>"},
    {err::kDeviceIoError, P::terminalReceive, xmodem, C::xmodemAwaitBlock, "<<>>"},
    {err::kDeviceIoError, P::redialRead, xmodem, C::xmodemAwaitBlock, "<<>>"},
    {err::kBufferOverflow, P::terminalReceive, none, C::terminalLoop, "<<OVERFLOW>>"},
    {err::kBufferOverflow, P::terminalReceive, printout, C::terminalLoop, "<<OVERFLOW>><<PRINTOUT OFF>>"},
    {err::kBadFileNumber, P::terminalSend, portClosed, C::terminalLoop, "<<LINE CLOSED>>"},
    {err::kBadFileNumber, P::command, portClosed, C::terminalLoop, "<<LINE CLOSED>>"},
    {err::kBadFileNumber, P::terminalSend, none, C::nonRecoverable,
     "non-recoverable error 52 (Bad file number) at sending on the line (place 21)"},
    {err::kFileNotFound, P::command, portClosed, C::nonRecoverable,
     "non-recoverable error 53 (File not found) at a command (place 25)"},
    {err::kDeviceUnavailable, P::none, none, C::exitProgram, kNoPort},
    // A full disk: the XMODEM receive cancels, a capture ends, else the
    // common ending of file commands runs and the loop goes on.
    {err::kDiskFull, P::command, xmodem, C::xmodemCancel, "*** DISK IS FULL"},
    {err::kDiskFull, P::command, capture, C::captureEnding, "===DISK IS FULL==="},
    {err::kDiskFull, P::command, none, C::terminalLoop, "===DISK IS FULL==="},
    {err::kDiskFull, P::filePromptOpen, none, C::terminalLoop, "===DISK IS FULL==="},
    // Files.
    {err::kFileNotFound, P::fileListing, none, C::returnToCaller, "*** File(s) not found. Try again."},
    {err::kFileNotFound, P::screendumpOpen, none, C::terminalLoop, "***CAN'T OPEN SCREEN.DMP***"},
    {err::kInputPastEnd, P::viewRead, none, C::viewEndOfFile, ""},
    // The file prompt asks again, with the reason of the code.
    {err::kTooManyFiles, P::filePromptOpen, none, C::filePromptAgain,
     "*** Either too many files, or\n*** Not a valid file name. Try again."},
    {err::kBadFileNumber, P::filePromptOpen, none, C::filePromptAgain,
     "*** Not a valid file name. Try again."},
    {err::kBadFileName, P::filePromptOpen, none, C::filePromptAgain, "*** Not a valid file name. Try again."},
    {err::kFileNotFound, P::filePromptOpen, none, C::filePromptAgain, "*** File not found. Try again."},
    {err::kWriteProtected, P::filePromptOpen, none, C::filePromptAgain,
     "*** Disk is write protected. Try again."},
    {err::kDiskNotReady, P::filePromptOpen, none, C::filePromptAgain, "*** Check disk drive. Try again."},
    {err::kDiskMediaError, P::filePromptOpen, none, C::filePromptAgain, "*** Disk media error. Try again."},
    // A code without a reason leaves the gap.
    {err::kInputPastEnd, P::filePromptOpen, none, C::filePromptAgain, "***  Try again."},
    // A refused delete, whatever its code: never the default-drive restart,
    // never the capture's ending.
    {err::kWriteProtected, P::fileDelete, none, C::deleteEnding,
     "*** Could not delete B:OLD.TXT: Disk is write protected."},
    {err::kFileNotFound, P::fileDelete, capture, C::deleteEnding,
     "*** Could not delete B:OLD.TXT: File not found."},
    {err::kDiskMediaError, P::fileDelete, none, C::deleteEnding,
     "*** Could not delete B:OLD.TXT: Disk media error."},
    // A code without a reason: the code's own text.
    {err::kFileAlreadyExists, P::fileDelete, none, C::deleteEnding,
     "*** Could not delete B:OLD.TXT: File already exists"},
    // The default drive: a key, then start-up again; from the settings file
    // before the function keys are loaded (the screen kept), else from the
    // function keys (the screen cleared).
    {err::kWriteProtected, P::earlyStartUp, none, C::restartFromSettings,
     "*** Can't read/write file in the default drive.\nCorrect and hit any key to resume.."},
    {err::kDiskNotReady, P::startUp, none, C::restartFromFunctionKeys, ""},
    {err::kTooManyFiles, P::command, none, C::restartFromFunctionKeys, ""},
    // Alt-I and Alt-U ask again for a file not found or a malformed name.
    {err::kFileNotFound, P::altKeyLoadOpen, none, C::altKeyLoadAgain, "===File NOT FOUND==="},
    {err::kFileNotFound, P::altKeySaveOpen, none, C::altKeySaveAgain, "===File NOT FOUND==="},
    {err::kBadFileName, P::altKeyLoadOpen, none, C::altKeyLoadAgain, "*** Not a valid file name. Try again."},
    {err::kBadFileName, P::altKeySaveOpen, none, C::altKeySaveAgain, "*** Not a valid file name. Try again."},
    {err::kInputPastEnd, P::altKeyLoadOpen, none, C::nonRecoverable,
     "non-recoverable error 62 (Input past end) at opening an Alt-key file (place 17)"},
    {err::kIllegalFunctionCall, P::screen, none, C::nonRecoverable,
     "non-recoverable error 5 (Illegal function call) at drawing the screen (place 23)"},
};

// Rows 1-24 without their blank rows, each trimmed, one a line.
std::string shownRows(coretest::SessionFixture& f) {
  std::string shown;
  for (int r = 1; r <= 24; ++r) {
    const std::string row = f.row(r);
    const size_t first = row.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    if (!shown.empty()) shown += '\n';
    shown += row.substr(first, row.find_last_not_of(' ') - first + 1);
  }
  return shown;
}

TEST(ErrorRules, WhereTheProgramGoesOnAndWhatItShows) {
  for (const Case& c : kCases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + " at " + std::string(placeName(c.place)));
    coretest::SessionFixture f;
    if (!c.sw.portClosed) f.openPort();
    if (c.sw.printoutOn) {
      f.printer().open("LPT1:");
      f.session().switches.printoutOn = true;
    }
    f.session().switches.captureOn = c.sw.captureOn;
    if (c.sw.xmodemReceive) f.session().transfer.receiveKind = core::TransferKind::xmodem;
    ASSERT_EQ(core::switchesOf(f.session()), c.sw);
    f.session().applied.screendumpFile = "SCREEN.DMP";
    f.session().transfer.workingSpec = "B:OLD.TXT";
    f.sim().simKeyboard().pressAt(f.sim().world().now(), "x");  // for a rule that waits for a key

    const bool ends = c.goesOn == C::exitProgram || c.goesOn == C::nonRecoverable;
    try {
      const Continuation goesOn = core::handleError(f.session(), c.code, c.place, {"12", {}});
      EXPECT_FALSE(ends);
      EXPECT_EQ(goesOn, c.goesOn);
      EXPECT_EQ(shownRows(f), c.shown);
    } catch (const core::ProgramExit& e) {
      EXPECT_TRUE(ends);
      EXPECT_EQ(e.report, c.shown);
    }
  }
}

}  // namespace
}  // namespace errors
