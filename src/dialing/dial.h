// Dialing an entry of the directory or a number typed by the user: the line
// parameters, switches, filter and pacing for the call are put in force and
// the dialing command is sent; the program does not wait for the connection.
//
// Sets, for the redial loop and the call timer: LineState.lastDialed
// (the number with its long-distance prefixes), AppliedSettings.dialedName
// (the entry's 24-character name; empty for a typed number) and
// AppliedSettings.callStartTime ("hh:mm:ss" when the command was sent).
#pragma once

#include <string>

namespace core {
struct Session;
}

namespace dialing {

class DirectoryFile;

// How dialing an entry ended.
enum class DialOutcome {
  dialed,  // the command was sent; the directory is left
  revise,  // invalid parameters or stripping: the directory's revise dialogue follows
};

// Dials entry n (1-60) of the open directory.  `typed` is the entry number
// as the user typed it (shown in the two error messages); `plus` and
// `minus` put the "+#" and "-#" strings in front of the number ("-#" first).
DialOutcome dialEntry(core::Session& s, const DirectoryFile& file, int n, const std::string& typed, bool plus,
                      bool minus);

// Manual dialing, on a cleared screen with the directory closed: the line
// parameters to use (current, default, or the parameters menu), then the
// number to dial without the dialing command.  The variant asks only for the
// number ("===DIAL PHONE #:") and calls on the defaults (activateDefaults),
// reopening the port with them.  Returns to its caller.
void manualDial(core::Session& s);

// The time of day as the dialing records it ("hh:mm:ss").
std::string timeOfDayText(core::Session& s);

}  // namespace dialing
