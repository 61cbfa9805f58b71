// The communications parameters menu (Alt-P), also run by manual dialing.
#pragma once

namespace core {
struct Session;
}

namespace menus {

// Shows the menu, reads a choice and applies it.  With returnsToCaller set
// (manual dialing) it returns after the new status instead of showing
// "===Proceed ..." and the status row.
void showParametersMenu(core::Session& s, bool returnsToCaller = false, bool fromPresentLine = false);

// The menu from its "Present parameters: " line, without the beep, the
// clearing of the screen and the heading: the variant edition's file prompt
// runs it after asking for 8 data bits.  Returns to the terminal loop.
void showParametersMenuFromPresentLine(core::Session& s);

}  // namespace menus
