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
#include "platform/error.h"

namespace core {

using errors::Continuation;
using errors::Decision;
using errors::Place;
using errors::Switches;

namespace {

// The messages and tidying of one rule (continuations are the catch site's).
void perform(Session& s, int rule, int code, Place place, const ErrorDetails& details) {
  core::TerminalState& st = s.state;
  switch (rule) {
    case 1:
      core::showLine(s, "DISK NOT READY!");
      break;
    case 6:
    case 22:
      core::beep(s);
      core::newLine(s);
      core::showLine(s, "*** This program requires that you have a serial port.");
      break;
    case 8:
      core::beep(s);
      showInlineNotice(s, "CHECK PRINTER");
      st.printoutOn = false;
      break;
    case 9:
      core::beep(s);
      core::writeAt(s, 22, 1, core::kBlankLine);
      // The variant edition shows it one column further right.
      core::writeAt(s, 22, editions::kVariant ? 32 : 31, "*** Invalid communications parameters. Try again.");
      break;
    case 10:
      core::beep(s);
      s.console().locate(20, 1);
      core::showLine(s, "*** Invalid parameters for entry #" + details.entryNumber);
      break;
    case 11:
      core::beep(s);
      s.console().locate(20, 1);
      core::showLine(s, "*** Invalid stripping for entry #" + details.entryNumber);
      break;
    case 12:
      showInlineNotice(s, "TIMEOUT");
      if (st.printoutOn) {
        st.printoutOn = false;
        showInlineNotice(s, "PRINTOUT OFF");
        s.closePrinter();
      } else {
        showInlineNotice(s, "CHECK MODEM");
      }
      break;
    case 13:
      showInlineNotice(s, "");
      break;
    case 14:
      holdRemote(s);
      showInlineNotice(s, "OVERFLOW");
      if (st.printoutOn) {
        st.printoutOn = false;
        showInlineNotice(s, "PRINTOUT OFF");
        s.closePrinter();
      }
      break;
    case 15:
      showInlineNotice(s, "OVERFLOW--PRINTOUT OFF");
      st.printoutOn = false;
      s.closePrinter();
      break;
    case 16:
      core::beep(s);
      core::showLine(s, "*** File(s) not found. Try again.");
      break;
    case 17:
      core::beep(s);
      core::showLine(s, "*** DISK IS FULL");
      break;
    case 18:
      core::beep(s);
      core::newLine(s);
      core::showLine(s, "===DISK IS FULL===");
      break;
    case 19:
      s.console().locate(1, 40);
      core::setHighlightColours(s);
      s.console().write("***CAN'T OPEN " + s.applied.screendumpFile + "***");
      core::setNormalColours(s);
      core::restoreCursor(s);
      break;
    case 20:
      core::showLine(s, "*** Either too many files, or");
      perform(s, 21, code, place, details);
      break;
    case 21:
      st.noticeText = std::string(errors::reasonText(code));
      core::beep(s);
      core::showLine(s, "*** " + st.noticeText + " Try again.");
      break;
    case 23:
      core::beep(s);
      core::showLine(s, "*** Can't read/write file in the default drive.");
      core::showLine(s, "Correct and hit any key to resume..");
      s.platform.waitKey();
      if (place != Place::earlyStartUp) s.console().clear();
      break;
    case 28:
      showInlineNotice(s, "LINE CLOSED");
      break;
    case 31: {
      // The reason as the file prompt words it, else the code's own text.
      std::string_view why = errors::reasonText(code);
      core::beep(s);
      core::showLine(s, "*** Could not delete " + s.transfer.workingSpec + ": " +
                            std::string(why.empty() ? platform::errorText(code) : why));
      break;
    }
    case 25:
    case 26:
      core::beep(s);
      core::showLine(s, "===File NOT FOUND===");
      break;
    case 29:
    case 30:
      core::beep(s);
      core::showLine(s, "*** " + std::string(errors::reasonText(code)) + " Try again.");
      break;
    default:  // the other rules only choose where the program goes on: nothing to show
      break;
  }
}

}  // namespace

Switches switchesOf(const Session& s) {
  return {s.state.printoutOn, s.state.captureOn, s.state.receiveKind == "X", !s.platform.serial().isOpen()};
}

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

void showInlineNotice(Session& s) {
  core::setHighlightColours(s);
  s.console().write("<<" + s.state.noticeText + ">>");
  core::setNormalColours(s);
}

void showInlineNotice(Session& s, std::string_view text) {
  s.state.noticeText = std::string(text);
  showInlineNotice(s);
}

void fileCommandEnding(Session& s) {
  s.state.toneFreq = 660;
  s.state.toneTicks = 2;
  core::tone(s);
  core::beep(s);
  if (s.state.captureOn) s.links.reopenCaptureFile(s);
  core::drawStatusRow(s);
  core::restoreCursor(s);
}

std::string nonRecoverableText(int code, Place place) {
  return " Sorry, NON-RECOVERABLE ERROR " + core::numberString(code) + " at line" +
         core::numberString(errors::placeNumber(place));
}

void endNonRecoverable(Session& s, int code, Place place, std::string_view reason) {
  core::ProgramExit exit;
  exit.status = code > 0 && code < 256 ? code : 1;
  exit.report = std::string("non-recoverable error ") + std::to_string(code) + " (" +
                platform::errorText(code) + ") at " + std::string(errors::placeName(place)) + " (place " +
                std::to_string(errors::placeNumber(place)) + ")";
  if (!reason.empty()) exit.report += "\n" + std::string(reason);
  // The variant edition closes every file first, whatever the code.
  if constexpr (editions::kVariant) s.closeAllFiles();
  try {
    core::beep(s);
    s.state.noticeText = nonRecoverableText(code, place);
    core::showStatusNotice(s);
  } catch (const platform::PlatformError&) {
    // The notice could not be shown; the report still tells.
  }
  if (!editions::kVariant && code != platform::err::kIllegalFunctionCall) s.closeAllFiles();
  throw exit;
}

}  // namespace core
