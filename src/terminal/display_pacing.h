// The display speed's pace: how many received characters the terminal loop
// may show now, ten bits each at the speed in force, and when the next one
// is due.  Characters not yet due stay in the receive buffer, so the loop's
// flow control holds the remote when it fills (XOFF on a serial line; on a
// network line the port stops reading).  Only the terminal loop's display is
// paced: transfers read the line themselves, and the capture and the printer
// copy get text as it is shown.
#pragma once

#include <string_view>

#include "platform/types.h"

namespace core {
struct Session;
struct DisplayPacing;
}  // namespace core

namespace terminal::pacing {

// The receive buffer's free room at which a held remote is let go on while
// text is paced (the buffer need not empty first, so the display does not
// pause while the remote starts again).
inline constexpr int kPacedXonRoom = 512;

// Longest the display may fall behind its pace (the loop busy elsewhere)
// and still catch up; after that the pace starts afresh.
inline constexpr platform::Micros kMaxLag{100'000};

// The display speed in force: 0 when text is shown as it comes (always in the variant edition).
int speed(const core::Session& s);

// Of `waiting` characters, how many may be shown at `now` at `bps`; when
// none, `due` is the time the next one may.
int charsDue(core::DisplayPacing& p, int bps, platform::Micros now, int waiting, platform::Micros& due);

// How many of the characters `next` to show may go in one block: in the
// ANSI-BBS reading a block ends after the first "*r" (the end of CTerm's
// display speed sequence), so that the characters after it are shown at the
// speed it sets.
int untilSpeedChange(const core::Session& s, std::string_view next);

// `n` characters were shown; `emptied` when they emptied the receive buffer.
void noteShown(core::DisplayPacing& p, int n, bool emptied);

}  // namespace terminal::pacing
