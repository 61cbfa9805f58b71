// ANSI-style sequences received from the remote: the interpreter's entry
// point and its colour state.
//
// The text processing collects a sequence (ESC, everything after it, the
// terminator) and calls ansiSequence with the terminator's number:
// 1 "f", 2 "m", 3 "J", 4 code 14, 5 "]", 6 "|", 7 "[".  The answer says
// whether the collection goes on ("[" continues) or ends.
//
// The interpreter: "f" places the cursor, "m" and "J" set colours (which
// become the program's own colours, fgColour and bgColour) and clear the
// screen, code 14 plays music, "]" selects the screen mode and pages, "|"
// asks the user for a line that goes to the remote.  A value the console or
// the speaker cannot take makes the whole sequence do nothing.
//
// Two guards keep the remote from taking the terminal away from the user:
// music ends at once when a key is pressed (the key then does what it always
// does; core::playReceivedMusic holds the whole rule), and a page shown
// while the program writes to another is given up at the next key
// (showActivePage, called by the terminal loop), so the status row, the
// menus and the echo are always in sight when the user acts.
#pragma once

#include <string_view>

namespace core {
struct Session;
}

namespace emulation {

enum class AnsiResult { done, continueCollecting };

// Number of the terminator character c (1-7), or 0 when c ends no sequence.
int terminatorNumber(char c);

// Interprets a collected sequence ending in terminator number `terminator`.
AnsiResult ansiSequence(core::Session& session, std::string_view sequence, int terminator);

// Shows the page the program writes to, when the remote had another page shown.
void showActivePage(core::Session& session);

}  // namespace emulation
