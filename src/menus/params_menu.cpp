// The communications parameters menu (see params_menu.h).
//
// The four choices are a table of line parameters.  A choice at the speed in
// force keeps the port open and reprograms only the line-control register, so
// a connection survives; a change of speed closes and reopens the port.  With
// the port closed (a reopening that failed earlier), a choice always opens it.
#include "menus/params_menu.h"

#include <array>

#include "core/line_control.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "errors/place_guard.h"
#include "menus/commands.h"
#include "menus/line_status.h"
#include "platform/error.h"
#include "settings/comm_params.h"
#include "settings/defaults.h"
#include "settings/text.h"

namespace menus {

namespace {

// The line parameters of the choices "1" to "4".
constexpr int kChoiceCount = 4;
const std::array<settings::CommParams, kChoiceCount> kChoices{{
    {"300", "E", "7", "1"},
    {"300", "N", "8", "1"},
    {"1200", "E", "7", "1"},
    {"1200", "N", "8", "1"},
}};

constexpr const char* kInvalidParameters = "*** Invalid communications parameters. The line is closed.";
constexpr const char* kNoSuchPort = "*** No such serial port. The line is closed.";

// The warning names the choices that change the speed in force.
std::string warningLine(const std::string& baud) {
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
  core::showLine(s, std::string(15, ' ') + "F - reset params to defaults");
  core::showLine(s, std::string(15, ' ') + "X - exit to terminal");
  core::newLine(s);
  core::showLine(s, warningLine(s.applied.commParams.baud));
  core::newLine(s);
  s.console().write("Choose: ");
}

// What the user chose: 'X', 'F' or a choice number 1-4.
int readChoice(core::Session& s) {
  for (;;) {
    const std::string key = settings::toCapitals(s.platform.waitKey());
    if (key == "X" || key == "F") return key[0];
    if (key.size() == 1 && key[0] >= '1' && key[0] < '1' + kChoiceCount) return key[0] - '0';
    // Every other key beeps, in silent mode too, and the next key is read.
    core::beep(s.platform.speaker(), false);
  }
}

// Puts choice `n` in force.  Returns the message to show when the port
// refused the device name or the options (it then stays closed), else null.
const char* applyChoice(core::Session& s, int n) {
  const settings::CommParams& next = kChoices[static_cast<size_t>(n - 1)];
  platform::SerialPort& port = s.serial();
  s.console().showCursor(true);
  errors::PlaceGuard guard(errors::Place::command);
  try {
    const bool wasOpen = port.isOpen();
    if (settings::changeLineParams(port, s.applied, s.state, next) ==
        settings::LineChange::reprogramRegister) {
      if (wasOpen) {
        core::programLineControl(s);
      } else {
        settings::openSerialLine(port, s.state.portOpenString);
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

}  // namespace

void showParametersMenu(core::Session& s, bool returnsToCaller, bool fromPresentLine) {
  drawMenu(s, fromPresentLine);
  const int choice = readChoice(s);
  if (choice == 'X') {
    core::showLine(s, "X");
    core::newLine(s);
    core::showLine(s, "(present parameters still in effect)");
  } else if (choice == 'F') {
    core::showLine(s, "F");
    settings::activateDefaults(s.applied, s.state);
    core::newLine(s);
    s.console().write("Parameters reset to:");
    showLineStatus(s);
  } else {
    core::showLine(s, core::numberText(choice));
    if (const char* refused = applyChoice(s, choice)) {
      core::beep(s);
      core::newLine(s);
      core::showLine(s, refused);
      core::newLine(s);
    } else {
      core::newLine(s);
      s.console().write("New parameters are: ");
      showLineStatus(s);
    }
  }
  if (returnsToCaller) return;
  core::showLine(s, core::proceedText);
  core::drawStatusRow(s);
}

void parametersCommand(core::Session& s) { showParametersMenu(s); }

void showParametersMenuFromPresentLine(core::Session& s) { showParametersMenu(s, false, true); }

}  // namespace menus
