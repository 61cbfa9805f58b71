// A real platform without a terminal: the host's clock, files and serial
// devices, with the screen kept only as a model, no keyboard and no sound.
// For tools and tests that run the program's routines against real peers
// (a pty pair, a serial device) where no host terminal is there to take over.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace platform::posix {

// Every serial device name ("COM1:", "COM2:") opens the tty at `devicePath`;
// every drive letter maps to `directory`.
std::unique_ptr<Platform> makeHeadlessPlatform(const std::string& devicePath, const std::string& directory);

}  // namespace platform::posix
