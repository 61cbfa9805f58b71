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
  try {
    errors::PlaceGuard guard(errors::Place::printoutSwitchOn);
    s.platform.printer().open(s.applied.printPort);
    if (!s.applied.printInit.empty()) s.platform.printer().write(s.applied.printInit);
  } catch (const platform::PlatformError& e) {
    errors::takeFailurePlace();
    if (e.code() == platform::err::kDeviceTimeout || e.code() == platform::err::kOutOfPaper) {
      handleError(s, e.code(), errors::Place::printoutSwitchOn);
    } else {
      beep(s);
      showInlineNotice(s, "CHECK PRINTER");
      s.switches.printoutOn = false;
    }
    if (!s.switches.printoutOn) s.closePrinter();
  }
}

}  // namespace

void toggleEcho(Session& s) { flip(s, s.switches.echoOn, "===ECHO ON===", "===ECHO OFF==="); }

void toggleMessages(Session& s) { flip(s, s.switches.messagesOn, "===MESSAGES ON===", "===MESSAGES OFF==="); }

// The printer is a device of its own here, so a transmission's file in the
// work slot stays open while printout is switched on or off; only the
// printer is closed and opened.
void togglePrintout(Session& s) {
  beep(s);
  newLine(s);
  if (!s.switches.printoutOn) {
    s.switches.printoutOn = true;
    showLine(s, "===PRINTOUT ON===");
    s.closePrinter();
    openPrinter(s);
    return;
  }
  s.switches.printoutOn = false;
  s.closePrinter();
  showLine(s, "===PRINTOUT OFF===");
  transfer::restoreWorkFile(s);
}

void toggleSilent(Session& s) {
  if (s.switches.silentOn) {
    s.switches.silentOn = false;
    showLine(s, "===Silent Operation Off");
    beep(s);
  } else {
    s.switches.silentOn = true;
    showLine(s, "===Silent Operation On");
  }
}

void clearScreenCommand(Session& s) {
  showText(s, "\x0C");
  newLine(s);
  drawStatusRow(s);
}

void redialCommand(Session& s) {
  if (s.line.lastDialed.empty()) {
    beep(s);
    showLine(s, "(nothing to redial)");
    showLine(s, kProceedText);
    return;
  }
  if (dialing::refuseOnUnusableLine(s)) return;
  dialing::redial(s);
}

void loggedDriveCommand(Session& s) {
  beep(s);
  newLine(s);
  showLine(s, "===SPECIFY LOGGED DRIVE===");
  showLine(s, "Current default for file specs: " + s.applied.loggedDrive);
  showText(s, "New default: ");
  const std::string answer = lineInput(s, 2);
  if (!answer.empty()) s.applied.loggedDrive = std::string(1, answer[0]) + ":";
  newLine(s);
  showLine(s, kProceedText);
}

void marginWidthCommand(Session& s) {
  beep(s);
  showLine(s, "===SPECIFY WIDTH ALARM===");
  showLine(s, "Current setting for right margin:" + numberText(s.applied.marginWidth));
  showText(s, "New setting: ");
  const std::string answer = lineInput(s, 3);
  if (!answer.empty()) s.applied.marginWidth = settings::readInteger(answer);
  newLine(s);
  showLine(s, kProceedText);
}

void noCommand(Session& s) { (void)s; }

}  // namespace terminal
