// Runs the whole program on a platform.
#pragma once

#include "platform/platform.h"

namespace core {

// Starts the program and returns its exit status when it ends.
int runProgram(platform::Platform& platform);

}  // namespace core
