// The communications parameters menu (Alt-P), also run by manual dialing.
#pragma once

namespace core {
struct Session;
}

namespace menus {

// Shows the menu, reads a choice and applies it.  With returnsToCaller set
// (manual dialing) it returns after the new status instead of showing
// "===Proceed ..." and the status row.
void showParametersMenu(core::Session& s, bool returnsToCaller = false);

}  // namespace menus
