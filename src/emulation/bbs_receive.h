// The ANSI-BBS screen joined to the session: received text read by the
// BbsTerminal on the console, with the program's colours, its beep and
// silent mode, the speaker's music player (a key ends the music) and the
// serial line for status reports.
#pragma once

#include <string_view>

namespace core {
struct Session;
}

namespace emulation {

// Reads a received block (filtered and captured already, line feeds still
// in it) onto the screen with the ANSI-BBS meanings.
void bbsReceive(core::Session& s, std::string_view block);

}  // namespace emulation
