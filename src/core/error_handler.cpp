// Carrying out the error rules.
#include "core/error_handler.h"

#include "core/exit.h"
#include "core/flow_control.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "core/text.h"
#include "editions/edition.h"
#include "errors/place_guard.h"
#include "platform/error.h"

namespace core {

using errors::Continuation;
using errors::Decision;
using errors::Place;
using errors::Rule;
using errors::Switches;

namespace {

// The messages and tidying of one rule (continuations are the catch site's).
void perform(Session& s, Rule rule, int code, Place place, const ErrorDetails& details) {
  // Each rule writes its own messages, and some also turn printout off. The rules at the end of
  // the switch only choose the continuation.
  switch (rule) {
    case Rule::freeSpaceDiskNotReady:
      core::showLine(s, "DISK NOT READY!");
      break;
    case Rule::noSerialPortAtStartUp:
    case Rule::noSerialPort:
      core::beep(s);
      core::newLine(s);
      core::showLine(s, "*** This program requires that you have a serial port.");
      break;
    case Rule::printerOutOfPaper:
      core::beep(s);
      showInlineNotice(s, "CHECK PRINTER");
      // Printout goes off here, but unlike the timeout and overflow rules the printer is not
      // closed.
      s.switches.printoutOn = false;
      break;
    case Rule::defaultsPortRefused:
      core::beep(s);
      // Row 22 is blanked first, so earlier text on it cannot show around the shorter message.
      core::writeAt(s, 22, 1, core::kBlankLine);
      // The variant edition shows it one column further right.
      core::writeAt(s, 22, editions::kVariant ? 32 : 31, "*** Invalid communications parameters. Try again.");
      break;
    case Rule::entryParametersInvalid:
      core::beep(s);
      s.console().locate(20, 1);
      core::showLine(s, "*** Invalid parameters for entry #" + details.entryNumber);
      break;
    case Rule::entryStrippingInvalid:
      core::beep(s);
      s.console().locate(20, 1);
      core::showLine(s, "*** Invalid stripping for entry #" + details.entryNumber);
      break;
    case Rule::deviceTimeout:
      showInlineNotice(s, "TIMEOUT");
      // With printout on, the timeout is put down to the printer: printout goes off and the
      // printer is closed. Otherwise the user is told to check the modem.
      if (s.switches.printoutOn) {
        s.switches.printoutOn = false;
        showInlineNotice(s, "PRINTOUT OFF");
        s.closePrinter();
      } else {
        showInlineNotice(s, "CHECK MODEM");
      }
      break;
    case Rule::deviceIoError:
      // The notice is shown empty, as "<<>>".
      showInlineNotice(s, "");
      break;
    case Rule::receiveBufferOverflow:
      // The remote is held before anything is written. Printout is then dropped as for a timeout.
      holdRemote(s);
      showInlineNotice(s, "OVERFLOW");
      if (s.switches.printoutOn) {
        s.switches.printoutOn = false;
        showInlineNotice(s, "PRINTOUT OFF");
        s.closePrinter();
      }
      break;
    case Rule::printerBufferOverflow:
      showInlineNotice(s, "OVERFLOW--PRINTOUT OFF");
      s.switches.printoutOn = false;
      s.closePrinter();
      break;
    case Rule::noFilesListed:
      core::beep(s);
      core::showLine(s, "*** File(s) not found. Try again.");
      break;
    case Rule::diskFullDuringXmodemReceive:
      core::beep(s);
      core::showLine(s, "*** DISK IS FULL");
      break;
    case Rule::diskFull:
      core::beep(s);
      core::newLine(s);
      core::showLine(s, "===DISK IS FULL===");
      break;
    case Rule::screendumpOpenFailed:
      s.console().locate(1, 40);
      core::setHighlightColours(s);
      s.console().write("***CAN'T OPEN " + s.applied.screendumpFile + "***");
      core::setNormalColours(s);
      core::restoreCursor(s);
      break;
    case Rule::filePromptTooManyFiles:
      core::showLine(s, "*** Either too many files, or");
      [[fallthrough]];  // and the reason, as for any other failure at the file prompt
    case Rule::filePromptOpenFailed:
      core::beep(s);
      core::showLine(s, "*** " + std::string(errors::reasonText(code)) + " Try again.");
      break;
    case Rule::defaultDriveFailed:
      core::beep(s);
      core::showLine(s, "*** Can't read/write file in the default drive.");
      core::showLine(s, "Correct and hit any key to resume..");
      s.platform.waitKey();
      // At early start-up the screen is left as it is after the key.
      if (place != Place::earlyStartUp) s.console().clear();
      break;
    case Rule::lineClosed:
      showInlineNotice(s, "LINE CLOSED");
      break;
    case Rule::deleteRefused: {
      // The reason as the file prompt words it, else the code's own text.
      std::string_view why = errors::reasonText(code);
      core::beep(s);
      // When reasonText has nothing for the code, the platform's text for that code is shown
      // instead.
      core::showLine(s, "*** Could not delete " + s.transfer.workingSpec + ": " +
                            std::string(why.empty() ? platform::errorText(code) : why));
      break;
    }
    case Rule::altKeyLoadNotFound:
    case Rule::altKeySaveNotFound:
      core::beep(s);
      core::showLine(s, "===File NOT FOUND===");
      break;
    case Rule::altKeyLoadBadName:
    case Rule::altKeySaveBadName:
      core::beep(s);
      core::showLine(s, "*** " + std::string(errors::reasonText(code)) + " Try again.");
      break;
    case Rule::freeSpaceProbeFailed:
    case Rule::settingsOpenFailed:
    case Rule::settingsReadFailed:
    case Rule::printerWidthRefused:
    case Rule::startUpPortRefused:
    case Rule::viewEndOfFile:
    case Rule::nonRecoverable:  // its notice is the program's end (endNonRecoverable)
      break;                    // these only choose where the program goes on: nothing to show
  }
}

}  // namespace

// Fields in order: printout on, capture on, the receive is an XMODEM one, and the serial port is
// not open. decide uses these to choose between rules for the same code.
Switches switchesOf(const Session& s) {
  return {s.switches.printoutOn, s.switches.captureOn, s.transfer.receiveKind == TransferKind::xmodem,
          !s.platform.serial().isOpen()};
}

// Asks errors::decide for a rule and a continuation from the code, the place and the session's
// switches, then carries the rule out. A non-recoverable decision ends the program before any
// message is shown, because endNonRecoverable always throws. A fileCommandEnding continuation is
// tidied here and returned as terminalLoop. Every other continuation goes back to the caller.
Continuation handleError(Session& s, int code, Place place, const ErrorDetails& details) {
  Decision d = errors::decide(code, place, switchesOf(s));
  if (d.continuation == Continuation::nonRecoverable) endNonRecoverable(s, code, place, details.reason);
  try {
    perform(s, d.rule, code, place, details);
    if (d.continuation == Continuation::fileCommandEnding) {
      fileCommandEnding(s);
      return Continuation::terminalLoop;
    }
  } catch (const platform::PlatformError& inner) {
    // A failure while the handler runs is not handled again.
    endNonRecoverable(s, inner.code(), place, inner.what());
  }
  if (d.continuation == Continuation::exitProgram) {
    // The screen is cleared on the way out: the report tells the user afterwards.
    std::string report = "This program requires that you have a serial port.";
    if (!details.reason.empty()) report += "\n" + details.reason;
    core::exitProgram(s, 1, report);
  }
  return d.continuation;
}

// The place recorded at the failure is used, else the fallback. If the continuation is one of
// those in "here", it is returned for the caller to act on. Any other one is thrown by goOn. For
// example, with here = {terminalLoop}, a restartFromSettings decision throws
// RestartStartUp{settings}.
Continuation handleCaught(Session& s, const platform::PlatformError& e, Place fallback,
                          std::initializer_list<Continuation> here, const ErrorDetails& details) {
  const Place place = errors::takeFailurePlace(fallback);
  const Continuation c = handleError(s, e.code(), place, details);
  for (Continuation h : here)
    if (c == h) return c;
  // goOn never returns: every case throws, so nothing follows it.
  goOn(c);
}

// Only the two restart-from continuations restart start-up. Everything else, terminalLoop
// included, becomes RestartLoop.
void goOn(Continuation c) {
  switch (c) {
    case Continuation::restartFromSettings:
      throw core::RestartStartUp{core::StartStep::settings};
    case Continuation::restartFromFunctionKeys:
      throw core::RestartStartUp{core::StartStep::functionKeys};
    default:
      throw core::RestartLoop{};
  }
}

// Highlight colours are set for the notice and normal ones restored after it.
void showInlineNotice(Session& s, std::string_view text) {
  core::setHighlightColours(s);
  s.console().write("<<" + std::string(text) + ">>");
  core::setNormalColours(s);
}

// Ends a file command with a tone and a beep. The capture file is reopened when capture is on,
// then the status row is redrawn and the cursor put back.
void fileCommandEnding(Session& s) {
  core::tone(s, 660, 2);
  core::beep(s);
  if (s.switches.captureOn) s.links.reopenCaptureFile(s);
  core::drawStatusRow(s);
  core::restoreCursor(s);
}

// The status-row wording, built from the code and the place's number.
std::string nonRecoverableText(int code, Place place) {
  return " Sorry, NON-RECOVERABLE ERROR " + core::numberString(code) + " at line" +
         core::numberString(errors::placeNumber(place));
}

void endNonRecoverable(Session& s, int code, Place place, std::string_view reason) {
  core::ProgramExit exit;
  // Exit status: a code from 1 to 255 is used as is, so 5 gives 5; 0, a negative code or 300 gives
  // 1.
  exit.status = code > 0 && code < 256 ? code : 1;
  exit.report = std::string("non-recoverable error ") + std::to_string(code) + " (" +
                platform::errorText(code) + ") at " + std::string(errors::placeName(place)) + " (place " +
                std::to_string(errors::placeNumber(place)) + ")";
  if (!reason.empty()) exit.report += "\n" + std::string(reason);
  // The variant edition closes every file first, whatever the code.
  if constexpr (editions::kVariant) s.closeAllFiles();
  // A failure while beeping or showing the notice is swallowed, so the ProgramExit is still
  // thrown.
  try {
    core::beep(s);
    core::showStatusNotice(s, nonRecoverableText(code, place));
  } catch (const platform::PlatformError&) {
    // The notice could not be shown; the report still tells.
  }
  // In the non-variant edition files stay open when the code is kIllegalFunctionCall.
  if (!editions::kVariant && code != platform::err::kIllegalFunctionCall) s.closeAllFiles();
  throw exit;
}

}  // namespace core
