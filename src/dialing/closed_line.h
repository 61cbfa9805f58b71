// The line left closed by an entry whose parameters the port refused.
//
// Dialing such an entry closes the port and leaves portOpenString naming
// parameters that cannot be opened.  Until a valid entry is dialed or the
// parameters menu puts a speed in force, the terminal drops typed text with
// a notice on row 25, and the commands that write to the line or reopen it
// (hang-up, redial, break, receive, transmit) refuse to start with a message
// instead of using a port that cannot open.  Manual dialing refuses a call
// whose open string the port rejects the same way.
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
// (<open string>) cannot be opened" and kProceedText; true.  Otherwise false.
bool refuseOnUnusableLine(core::Session& s);

// The refusal itself: beep, "*** No line: the parameters <whose> (<open
// string>) cannot be opened" and kProceedText.
void showNoLine(core::Session& s, std::string_view whose, std::string_view openString);

// Alt-H: the hang-up, unless the line is unusable.
void hangUpCommand(core::Session& s);

}  // namespace dialing
