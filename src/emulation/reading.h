// The reading of received text in force: the ANSI-BBS screen or the classic
// escape collection, switched at run time, and the terminal type the
// program announces to telnet hosts for it.
//
// The type announced names a terminal whose every capability the screen in
// force supports: "ANSI" for the ANSI-BBS screen; "DUMB" for the classic
// reading, which swallows the text after any escape sequence it does not
// know (so a host is better told to send none), and for the variant
// edition, which shows escape sequences as they are.
#pragma once

// readingName, announceReading and setReading are joining points of the
// session (core/hooks.h), defined in reading.cpp.

#include <string_view>

#include "platform/platform.h"

namespace core {
struct Session;
}

namespace emulation {

// The telnet terminal type for a reading in the edition being built.
std::string_view terminalTypeFor(platform::AnsiMode mode);

}  // namespace emulation
