// The batch and 1K transfers of the extras menu: YMODEM receive and send,
// XMODEM-CRC receive and XMODEM-1K send.  Each takes the line (8N1 while it
// runs), drives the protocol core (ymodem_protocol.h) with what arrives,
// the keys (Esc or Alt-R cancel) and the silences, and shows one progress
// line per file, updated in place:
//   YMODEM receive NAME  123456 bytes  234567 B/s  0 errors complete
// or "... FAILED: reason".  Received files go into the current directory of
// the drive (the logged drive, or the one the user named) under the download
// rules: one safe name, never over an existing file (NAME.1, ...); a partial
// file is kept as it is.  A receive never writes past the drive's free space.
#pragma once

#include <string>

#include "core/links.h"

namespace core {
struct Session;
}

namespace transfer {

// Receives a YMODEM batch into the logged drive's directory.
void ymodemReceive(core::Session& s);
// Asks for a file specification (wild cards: a batch) and sends it with YMODEM.
void ymodemSend(core::Session& s);
// Asks for a file name and receives one file with XMODEM-CRC (checksum when
// the sender does not answer "C"; 128-byte and 1K blocks as the sender sends them).
void xmodemCrcReceive(core::Session& s);
// Asks for a file name and sends it with XMODEM-1K (128-byte checksum blocks
// when the receiver asks with NAK).
void xmodem1kSend(core::Session& s);

// The same without the question (a program that drives the transfers
// itself, a benchmark): true when the file went or came whole.
bool xmodem1kSendFile(core::Session& s, const std::string& dosName);
bool xmodemCrcReceiveFile(core::Session& s, const std::string& dosName);

// The extras menu's entry for one of the four (the session's link).
void runExtraTransfer(core::Session& s, core::ExtraTransfer which);

}  // namespace transfer
