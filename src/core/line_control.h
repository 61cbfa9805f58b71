// Line control: hanging up the modem with the Hayes command set, the break
// signal, and the word format the communications parameters put on the line.
//
// Data model: LineState.hangupTries counts the failed attempts of the
// hang-up running now (0 whenever the terminal loop runs);
// LineState.lineWordFormat is the word format programLineControl last
// put on the line (none before its first call).
//
// Waits are sounds: a pause of n ticks delays the next sound by n ticks, so
// the hang-up's sends happen as the sound before them ends (see sound.h).
#pragma once

#include <optional>
#include <string_view>

#include "core/state.h"

namespace core {

struct Session;

// Hang-up attempts made before the verification message.
inline constexpr int kHangUpAttempts = 4;
// "ATH0" sent at most this often in the second phase of one attempt (after
// the modem answered OK to "+++"); then the attempt counts as failed.
inline constexpr int kSecondPhaseTries = 4;

// The word format of a parity letter (either case) and a data-bit count.
// "8" data bits give 8 data bits without parity whatever the letter; "N",
// "O", "E", "M" and "S" with 5, 6 or 7 data bits give that format; anything
// else gives none.
std::optional<WordFormat> wordFormatFor(std::string_view parity, std::string_view dataBits);

// Alt-H: hangs up through the Hayes command set (up to four attempts), reopens
// the port and sounds two short beeps.  Returns to the terminal loop.
// A direct network line (tcp:, telnet:) has no modem: Alt-H ends its
// connection without sending anything and does not connect again by itself;
// Alt-H on an ended connection connects again.
void hangUp(Session& s);

// Row 25 on a direct network line whose connection has ended: says so and
// names the key that connects again.
inline constexpr std::string_view kConnectionClosedText = "CONNECTION CLOSED -- Alt-H connects again";
void showConnectionClosed(Session& s);

// Ctrl-End: holds the line in the spacing state for 3 clock ticks.  No
// message, no beep.
void sendBreak(Session& s);

// Puts the word format of commParams.parity and commParams.dataBits (the
// parameters in force) on the line, with one stop bit, and keeps it.  A pair
// without a format puts the one kept before on the line again; before any
// was kept the line is left alone.
void programLineControl(Session& s);

}  // namespace core
