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

#include <string_view>

#include "platform/platform.h"

namespace core {
struct Session;
}

namespace emulation {

// The telnet terminal type for a reading in the edition being built.
std::string_view terminalTypeFor(platform::AnsiMode mode);

// Tells the telnet layer the terminal type of the reading in force.
void announceReading(core::Session& s);

// Puts a reading of received text in force: both readers start afresh (no
// escape sequence half collected, the ANSI-BBS screen's pen and saved cursor
// at their defaults, no iCE colours), the program's colours are the current
// ones, and telnet announces the reading's terminal type from now on.
void setReading(core::Session& s, platform::AnsiMode mode);

// The reading's name as the program shows it ("ANSI-BBS", "classic").
std::string_view readingName(platform::AnsiMode mode);

}  // namespace emulation
