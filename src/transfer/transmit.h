// Transmitting a file (Alt-T, PgUp): plain text, binary, paced text, or
// XMODEM through the protocol loop.
//
// A text, binary or paced transmission sends one 128-byte record after the
// other.  Between records it looks at the line (XOFF holds the sending until
// XON or Alt-O) and at the keyboard, without waiting when both are quiet, so
// a fast line is never slowed by the program.  Text and binary records go
// out in pieces sized by the line's speed, with the same look between two
// pieces: the line never holds more than 0.2 s of unsent output, so XOFF and
// Alt-T are answered at once even at 300 baud.  An extended key runs its
// command; the terminal loop then resumes the transmission at the next
// record (transmitPass).  The last record goes out up to the file's length,
// and in text and paced mode up to a Ctrl-Z.  Paced mode sends line by line
// and after each carriage return waits for the line to drain and then for a
// number of seconds or for the remote's prompt text.
//
// The file is held in the session's transmit slot (128-byte records) for the
// whole transmission; restoreWorkFile gives the work slot back afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {
struct Session;
}

namespace transfer {

// Alt-T / PgUp: ends a running transmission, or starts one through the file prompt.
void startTransmit(core::Session& s);

// The normal end: "===END OF FILE name===" and the remote's end line.
void endTransmit(core::Session& s);

// The end by the user or by a cancellation: "===TRANSMISSION OF FILE name TERMINATED===".
void terminateTransmit(core::Session& s);

// ---- pure pieces ----

// The remaining part shown at row 25, column 74: ".##" (paced: the fraction
// of the file still to go) or "###.#" (minutes); "%" and the number in full
// when it does not fit.
std::string progressText(double value, bool fraction);

// The characters of the last record that are sent: up to `fileLength`
// (counted from the record's first byte at `recordStart`), and in text and
// paced mode up to the first Ctrl-Z.
std::string lastRecordBytes(std::string_view record, uint64_t recordStart, uint64_t fileLength, bool binary);

// A pacing wait's gathered text: at most 255 characters are kept (the
// surplus is read and dropped); empty becomes one NUL; more than 128 becomes
// empty.
std::string gatheredText(std::string text);

// Sends records of a running text, binary or paced transmission until it
// ends or a key's command runs.
void transmitPass(core::Session& s);

// Closes the work slot and gives it back to a running transmission.
void restoreWorkFile(core::Session& s);

}  // namespace transfer
