// Runs the whole program on a platform.
#pragma once

#include "core/links.h"
#include "platform/platform.h"

namespace terminal {

// Starts the program and returns its exit status when it ends.
int runProgram(platform::Platform& platform);

// The links a session is built with: the terminal loop's pass, the
// dispatcher, the macro keys' text and the capture's reopening.
const core::TerminalLinks& sessionLinks();

}  // namespace terminal
