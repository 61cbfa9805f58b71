// The communications parameters menu (see params_menu.h).
//
// The four choices are a table of line parameters.  A choice at the speed in
// force keeps the port open and reprograms only the line-control register, so
// a connection survives; a change of speed closes and reopens the port.  With
// the port closed (a reopening that failed earlier), a choice always opens it.
//
// The 450-baud edition has six choices and no warning line: 5 and 6 open the
// port as 1 and 2 do (300 baud) and then set 450 baud through the adapter's
// divisor latch (LineState.baud450Active).  Every choice there closes and reopens
// the port; the register is never reprogrammed in place.
#include "menus/params_menu.h"

#include <array>

#include "core/line_control.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "editions/edition.h"
#include "errors/place_guard.h"
#include "menus/commands.h"
#include "menus/line_status.h"
#include "platform/error.h"
#include "settings/comm_params.h"
#include "settings/defaults.h"
#include "settings/text.h"

namespace menus {

namespace {

// The line parameters of the choices "1" to "4"; the variant's "5" and "6"
// open the port as "1" and "2" and then set 450 baud.
constexpr int kChoiceCount = editions::kVariant ? 6 : 4;
constexpr int k450Choice = 5;
const std::array<settings::CommParams, 4> kChoices{{
    {"300", "E", "7", "1"},
    {"300", "N", "8", "1"},
    {"1200", "E", "7", "1"},
    {"1200", "N", "8", "1"},
}};

constexpr const char* kInvalidParameters = "*** Invalid communications parameters. The line is closed.";
constexpr const char* kNoSuchPort = "*** No such serial port. The line is closed.";
const std::string k450Refused = "*** The serial device cannot run at 450 baud; the line stays at ";

// The warning names the choices that change the speed in force.
[[maybe_unused]] std::string warningLine(const std::string& baud) {
  std::string line = "WARNING: The selection of options ";
  if (baud == "1200") line += "1 or 2";
  if (baud == "300") line += "3 or 4";
  return line + " may cause you to lose your connection";
}

// The screen up to "Choose: "; `fromPresentLine` leaves the screen as it is
// and starts at the "Present parameters: " line.
void drawMenu(core::Session& s, bool fromPresentLine) {
  if (!fromPresentLine) {
    core::beep(s);
    s.console().clear();
    core::newLine(s);
    core::showLine(s, "===COMMUNICATIONS PARAMETERS===");
    core::newLine(s);
  }
  s.console().write("Present parameters: ");
  showLineStatus(s);
  core::showLine(s, "Options:");
  core::showLine(s, "   1 -  300,E,7,1  (text)      2 -  300,N,8,1  (binary)");
  core::showLine(s, "   3 - 1200,E,7,1  (text)      4 - 1200,N,8,1  (binary)");
  if constexpr (editions::kVariant)
    core::showLine(s, "   5 -  450,E,7,1  (text)      6 -  450,N,8,1  (binary)");
  core::showLine(s, std::string(15, ' ') + "F - reset params to defaults");
  core::showLine(s, std::string(15, ' ') + "X - exit to terminal");
  core::newLine(s);
  if constexpr (!editions::kVariant) core::showLine(s, warningLine(s.applied.commParams.baud));
  core::newLine(s);
  s.console().write("Choose: ");
}

// What the user chose: 'X', 'F' or a choice number (1-4; 1-6 in the variant).
int readChoice(core::Session& s) {
  for (;;) {
    const std::string key = settings::toCapitals(s.platform.waitKey());
    if (key == "X" || key == "F") return key[0];
    if (key.size() == 1 && key[0] >= '1' && key[0] < '1' + kChoiceCount) return key[0] - '0';
    // Every other key beeps, in silent mode too, and the next key is read.
    core::beep(s.platform.speaker(), false);
  }
}

// The variant's choices 5 and 6 give the line parameters of 1 and 2.
const settings::CommParams& choiceParams(int n) {
  return kChoices[static_cast<size_t>((n >= k450Choice ? n - k450Choice + 1 : n) - 1)];
}

// Puts choice `n` in force: the full edition reopens the port only for a
// change of speed; the variant always closes and reopens it.  Returns the
// message to show when the port refused the device name or the options (it
// then stays closed), else null.
const char* applyChoice(core::Session& s, int n) {
  const settings::CommParams& next = choiceParams(n);
  platform::SerialPort& port = s.serial();
  s.console().showCursor(true);
  errors::PlaceGuard guard(errors::Place::command);
  try {
    const bool wasOpen = port.isOpen();
    if (settings::changeLineParams(port, s.applied, next) == settings::LineChange::reprogramRegister) {
      if (wasOpen) {
        core::programLineControl(s);
      } else {
        settings::openSerialLine(port, s.applied.portOpenString);
      }
    }
  } catch (const platform::PlatformError& e) {
    // A device name or options the port refuses (set in the defaults) leave
    // the port closed; saying so keeps the session going, where the error
    // rules would end the program.  Every other failure goes to the rules.
    const settings::OpenFailure failure = settings::classifyOpenFailure(e.code());
    if (failure == settings::OpenFailure::other) throw;
    errors::takeFailurePlace();
    return failure == settings::OpenFailure::invalidParameters ? kInvalidParameters : kNoSuchPort;
  }
  return nullptr;
}

// Switches the adapter of the port to 450 baud through its divisor latch.
// Returns false, with the line at the speed it had, when the device cannot
// run at 450 baud.
bool set450Baud(core::Session& s) {
  errors::PlaceGuard guard(errors::Place::command);
  try {
    s.serial().setDivisorSpeed(450);
  } catch (const platform::PlatformError&) {
    // The device takes no 450 baud (a tty whose driver refuses the speed):
    // the port put the previous speed back; the menu says so.
    errors::takeFailurePlace();
    return false;
  }
  return true;
}

}  // namespace

void showParametersMenu(core::Session& s, bool returnsToCaller, bool fromPresentLine) {
  drawMenu(s, fromPresentLine);
  const int choice = readChoice(s);
  if (choice == 'X') {
    core::showLine(s, "X");
    core::newLine(s);
    core::showLine(s, editions::kVariant ? "(Present parameters still in effect)"
                                         : "(present parameters still in effect)");
  } else if (choice == 'F') {
    core::showLine(s, "F");
    s.line.baud450Active = false;
    settings::activateDefaults(s.applied, s.switchTargets());
    core::newLine(s);
    s.console().write("Parameters reset to:");
    showLineStatus(s);
  } else {
    core::showLine(s, core::numberText(choice));
    s.line.baud450Active = false;
    if (const char* refused = applyChoice(s, choice)) {
      core::beep(s);
      core::newLine(s);
      core::showLine(s, refused);
      core::newLine(s);
    } else {
      if (choice >= k450Choice) {
        s.line.baud450Active = set450Baud(s);
        if (!s.line.baud450Active) {
          core::beep(s);
          core::newLine(s);
          core::showLine(s, k450Refused + s.applied.commParams.baud + " baud");
        }
      }
      core::newLine(s);
      s.console().write("New parameters are: ");
      showLineStatus(s);
    }
  }
  if (returnsToCaller) return;
  core::showLine(s, core::kProceedText);
  core::drawStatusRow(s);
}

void parametersCommand(core::Session& s) { showParametersMenu(s); }

void showParametersMenuFromPresentLine(core::Session& s) { showParametersMenu(s, false, true); }

}  // namespace menus
