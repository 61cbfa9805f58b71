// The line left closed by an entry whose parameters the port refused.
//
// Dialing such an entry closes the port and leaves portOpenString naming
// parameters that cannot be opened.  Until a valid entry is dialed or the
// parameters menu puts a speed in force, the terminal drops typed text with
// a notice on row 25, and hang-up and redial refuse to start with a message
// instead of reopening a port that cannot open.
#pragma once

#include <string_view>

namespace core {
struct Session;
}

namespace dialing {

// The row-25 notice shown when typed text meets the closed line.
inline constexpr std::string_view kClosedLineNotice =
    "LINE CLOSED: invalid parameters - Alt-D to dial an entry, Alt-P to set them";

// True when the port is closed and its open string cannot open it.
bool lineUnusable(core::Session& s);

// When the line is unusable: beep, "*** No line: the parameters in force
// cannot be opened" and proceedText; true.  Otherwise false.
bool refuseOnUnusableLine(core::Session& s);

// Alt-H: the hang-up, unless the line is unusable.
void hangUpCommand(core::Session& s);

}  // namespace dialing
