// The exit path of the program (Alt-X answered "Y", or no serial port).
#pragma once

namespace core {

struct Session;

// Shows "(returning to DOS)", sends "ATZ" and a CR when the port is open,
// white on black with a black border, clears the screen, closes every file
// and ends the program with `status` (throws ProgramExit).  A failure of the
// port on the way out is ignored: the user asked to leave.
[[noreturn]] void exitProgram(Session& s, int status = 0);

}  // namespace core
