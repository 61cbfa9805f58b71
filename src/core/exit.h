// The way out of the program: the Alt-X question and the exit path (also
// taken when there is no serial port).
#pragma once

#include <string>

namespace core {

struct Session;

// Alt-X: asks "Do you want to do this (y/n)?" and waits for one key (not
// echoed).  "Y" or "y" takes the exit path; "N" or "n" shows "===Proceed ..."
// and returns to the terminal loop; any other key asks again from the beep.
// In the variant edition every key but "Y" returns to the terminal loop.
void exitQuestion(Session& s);

// Shows "(returning to DOS)", sends "ATZ" and a CR when the port is open,
// white on black with a black border, clears the screen, closes every file
// and ends the program with `status` (throws ProgramExit with `report`, the
// lines shown after the host terminal is restored).  A failure of the port
// on the way out is ignored: the user asked to leave.  The variant edition
// sends nothing and keeps the screen as it is: after "(returning to DOS)" it
// waits 50 ticks, closes every file and ends.
[[noreturn]] void exitProgram(Session& s, int status = 0, std::string report = {});

}  // namespace core
