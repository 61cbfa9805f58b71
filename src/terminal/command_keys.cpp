// Toggles and small commands.
#include "terminal/command_keys.h"

#include <cmath>

#include "core/error_handler.h"
#include "core/line_input.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "core/text.h"
#include "dialing/closed_line.h"
#include "dialing/redial.h"
#include "errors/place_guard.h"
#include "platform/error.h"
#include "settings/text.h"
#include "transfer/transmit.h"

namespace terminal {

using namespace core;

namespace {

// Flips a switch and shows the line for its new state.
void flip(Session& s, bool& on, const char* onText, const char* offText) {
  beep(s);
  newLine(s);
  on = !on;
  showLine(s, on ? onText : offText);
}

// Opens the printer and writes the initialisation string.  A time-out and
// out of paper go through the error rules; every other failure of the device
// (not set up, cannot be opened) is shown like a printer that is not ready,
// so a printer setting can never end the session.
void openPrinter(Session& s) {
  TerminalState& st = s.state;
  try {
    errors::PlaceGuard guard(errors::Place::printoutSwitchOn);
    s.platform.printer().open(st.printPort);
    if (!st.printInit.empty()) s.platform.printer().write(st.printInit);
  } catch (const platform::PlatformError& e) {
    errors::takeFailurePlace();
    if (e.code() == platform::err::kDeviceTimeout || e.code() == platform::err::kOutOfPaper) {
      handleError(s, e.code(), errors::Place::printoutSwitchOn);
    } else {
      beep(s);
      showInlineNotice(s, "CHECK PRINTER");
      st.printoutOn = false;
    }
    if (!st.printoutOn) s.closePrinter();
  }
}

}  // namespace

void toggleEcho(Session& s) { flip(s, s.state.echoOn, "===ECHO ON===", "===ECHO OFF==="); }

void toggleMessages(Session& s) { flip(s, s.state.messagesOn, "===MESSAGES ON===", "===MESSAGES OFF==="); }

// The printer is a device of its own here, so a transmission's file in the
// work slot stays open while printout is switched on or off; only the
// printer is closed and opened.
void togglePrintout(Session& s) {
  TerminalState& st = s.state;
  beep(s);
  newLine(s);
  if (!st.printoutOn) {
    st.printoutOn = true;
    showLine(s, "===PRINTOUT ON===");
    s.closePrinter();
    openPrinter(s);
    return;
  }
  st.printoutOn = false;
  s.closePrinter();
  showLine(s, "===PRINTOUT OFF===");
  transfer::restoreWorkFile(s);
}

void toggleSilent(Session& s) {
  TerminalState& st = s.state;
  if (st.silentOn) {
    st.silentOn = false;
    showLine(s, "===Silent Operation Off");
    beep(s);
  } else {
    st.silentOn = true;
    showLine(s, "===Silent Operation On");
  }
}

void clearScreenCommand(Session& s) {
  showText(s, "\x0C");
  newLine(s);
  drawStatusRow(s);
}

void redialCommand(Session& s) {
  if (s.state.lastDialed.empty()) {
    beep(s);
    showLine(s, "(nothing to redial)");
    showLine(s, kProceedText);
    return;
  }
  if (dialing::refuseOnUnusableLine(s)) return;
  dialing::redial(s);
}

void loggedDriveCommand(Session& s) {
  TerminalState& st = s.state;
  beep(s);
  newLine(s);
  showLine(s, "===SPECIFY LOGGED DRIVE===");
  showLine(s, "Current default for file specs: " + st.loggedDrive);
  showText(s, "New default: ");
  const std::string answer = lineInput(s, 2);
  if (!answer.empty()) st.loggedDrive = std::string(1, answer[0]) + ":";
  newLine(s);
  showLine(s, kProceedText);
}

void marginWidthCommand(Session& s) {
  TerminalState& st = s.state;
  beep(s);
  showLine(s, "===SPECIFY WIDTH ALARM===");
  showLine(s, "Current setting for right margin:" + numberText(st.marginWidth));
  showText(s, "New setting: ");
  const std::string answer = lineInput(s, 3);
  if (!answer.empty()) st.marginWidth = settings::readInteger(answer);
  newLine(s);
  showLine(s, kProceedText);
}

void noCommand(Session& s) { (void)s; }

}  // namespace terminal
