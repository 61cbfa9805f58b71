// The menu commands in the form the dispatcher's key table calls them.
#pragma once

namespace core {
struct Session;
}

namespace menus {

// Alt-P: the parameters menu, returning to the terminal loop.
void parametersCommand(core::Session& s);

}  // namespace menus
