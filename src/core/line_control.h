// Line control: hanging up the modem with the Hayes command set, the break
// signal, and the word format written straight to the line-control register.
//
// Data model: TerminalState.hangupTries counts the failed attempts of the
// hang-up running now (0 whenever the terminal loop runs);
// TerminalState.lineControlValue is the last value programLineControl wrote
// (-1 before its first call).  The register is the emulated 8250 line-control
// register at TerminalState.lcrPort: bits 0-1 word length, bit 2 stop bits,
// bits 3-5 parity, bit 6 break.
//
// Waits are sounds: a pause of n ticks delays the next sound by n ticks, so
// the hang-up's sends happen as the sound before them ends (see sound.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace core {

struct Session;

// Hang-up attempts made before the verification message.
inline constexpr int kHangUpAttempts = 4;
// "ATH0" sent at most this often in the second phase of one attempt (after
// the modem answered OK to "+++"); then the attempt counts as failed.
inline constexpr int kSecondPhaseTries = 4;

// The line-control value for a parity letter (either case) and a data-bit
// count, one stop bit always.  The table: "N", "E", "O", "M" with "7" give 0x02, 0x1A, 0x0A,
// 0x2A; any letter with "8" gives 0x03 (tested in that order, the last match
// decides).  A combination outside the table that the port accepts ("S" with
// 7 bits, 5 or 6 data bits) gets the register's own encoding of it, so the
// line keeps the format its parameters name; anything else gives `previous`
// (-1: none, the register is left alone, never set to 5 data bits by chance).
int lineControlValue(std::string_view parity, std::string_view dataBits, int previous);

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

// Ctrl-End: holds the line in the spacing state for 3 clock ticks through the
// line-control register's break bit.  No message, no beep.
void sendBreak(Session& s);

// Writes the line-control value for commParams.parity and commParams.dataBits
// (the parameters in force) to the line-control register and keeps it.
void programLineControl(Session& s);

}  // namespace core
