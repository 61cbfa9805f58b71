// The redial loop (Alt-Q) and the call timer (Alt-Z).
//
// A redial run dials LineState.lastDialed with
// AppliedSettings.dialCommand in passes until the modem's answer contains
// the connect prompt or the user ends it with the blank key.  A pass sends
// the dial command, waits a first wait (12000 / speed ticks plus 38 ticks
// per comma of the number), then runs steps about a second apart (pauses
// of 18.5 ticks), reading everything the modem says into the pass's
// response.  "BUSY" or "NO CARRIER" start the next pass at once; the end of
// the delay period or the "R" key abandon the call ("A" and CR), reopen the
// port (dropping DTR) and start the next pass.  Every wait is a sound, so
// the timing follows the speaker's queueing rule: the second step runs one
// first wait after the dial command, and every later one 18.5 ticks after
// the one before it.
//
// The variant edition's redial is simpler: no passes, delay question or
// recycle key.  Each attempt sends the dial command and reads the modem's
// answer; the echo of the command is waited past, the connect prompt
// connects, anything else waits (redialDelay - 1) rounds of 21 ticks and
// dials again; any key terminates.
#pragma once

#include <string>

namespace core {
struct Session;
}

namespace dialing {

// Alt-Q with a number to redial.  Returns to the terminal loop when the call
// is connected (after the alarm and a key) or the run is terminated.
void redial(core::Session& s);

// Alt-Z: the minutes since the call started, in a box at the top right.
void showCallTime(core::Session& s);

// Minutes from a start time to a time of day (both "hh:mm:ss"), across
// midnight when now is earlier; 0 when the start is "--".  Seconds are ignored.
int callMinutes(const std::string& start, const std::string& now);

}  // namespace dialing
