// The line editor of the program's dialogues.
//
// Reads keys until Enter with echo at the cursor: Backspace erases, the
// answer has a maximum length, the extended key NUL + 3 (Ctrl-@) stands for
// the character NUL and every other extended key is refused with a beep,
// control characters are shown as code + 64 in the highlight colour, and the
// carriage-return substitute is shown as itself but stored as CR.  The serial
// line is not read meanwhile: received characters wait in the port's buffer.
#pragma once

#include <string>
#include <string_view>

namespace core {

struct Session;

// Reads a line of at most `maxLength` characters (0 = 255).  `initial` is an
// answer the caller has already shown; it counts towards the maximum.  The
// characters in `refused` are not taken (unless one is the carriage-return
// substitute, which stands for CR): each beeps like a key past the maximum.
std::string lineInput(Session& s, int maxLength, std::string_view initial = {},
                      std::string_view refused = {});

}  // namespace core
