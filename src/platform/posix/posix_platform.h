// The real platform: the host terminal, a serial endpoint, files, clock and sound.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace platform::posix {

// Builds the real platform: puts the host terminal in raw mode on the
// alternate screen and installs the handlers that restore it on every exit.
// `programName` names the program in the host terminal's messages.
std::unique_ptr<Platform> makePlatform(const std::string& programName);

}  // namespace platform::posix
