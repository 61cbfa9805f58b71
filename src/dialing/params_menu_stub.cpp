// A stand-in for the communications parameters menu until the menu lands:
// it keeps the parameters in force and returns.  Removed when the real menu
// (src/menus/) is merged.
#include "core/screen.h"
#include "core/session.h"
#include "core/status_row.h"
#include "menus/params_menu.h"

namespace menus {

void showParametersMenu(core::Session& s, bool returnsToCaller) {
  core::newLine(s);
  core::showLine(s, "(present parameters still in effect)");
  if (returnsToCaller) return;
  core::showLine(s, core::proceedText);
  core::drawStatusRow(s);
}

}  // namespace menus
