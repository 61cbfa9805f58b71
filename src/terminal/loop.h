// The terminal loop: typed keys to the line, received characters to the
// screen, XON/XOFF protection of the receive buffer, command keys to the
// dispatcher.
//
// A pass runs the loop's steps in order from an entry step and returns when
// the loop restarts at its first step; the loop repeats passes for ever and
// is the catch site of the failures raised inside them.  The loop keeps no
// state of its own between passes (everything is in the session's parts).  When a
// pass finds nothing to do (no key, nothing received) the platform idles
// until a key or a byte may be there; the loop never spins.
#pragma once

#include "core/links.h"

namespace core {
struct Session;
}

namespace terminal {

using core::LoopStep;
using core::Session;

// Runs one pass from `entry`.  Returns when the loop restarts.
void terminalPass(Session& s, LoopStep entry = LoopStep::start);

// Runs the loop from `entry`; leaves only by ProgramExit or RestartStartUp.
[[noreturn]] void runTerminalLoop(Session& s, LoopStep entry = LoopStep::start);

// Free room below which every receive step sends XOFF.
inline constexpr int kXoffRoom = 128;

}  // namespace terminal
