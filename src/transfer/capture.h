// Receiving into a file: the receive command (Alt-R, PgDn), its ending, the
// capture of received blocks, and the capture slot's reopening.
//
// A plain receive (a capture) appends every filtered block the terminal loop
// reads to the file on the capture slot, with nothing added; the file keeps
// one Ctrl-Z at its end (written on close, overwritten when appending
// resumes).  Each block is written through to the file at once, so a crash
// loses nothing already received.  An "=X" receive empties the file, opens
// it for 128-byte records and hands it to the XMODEM loop.  Commands that
// borrow the capture slot give it back with reopenCaptureFile; the line is
// not read while they run, so nothing received is lost.
#pragma once

namespace core {
struct Session;
}

namespace transfer {

// Alt-R / PgDn: ends a running receive, or starts one through the file prompt.
void startReceive(core::Session& s);

// Ends a capture or an XMODEM receive: messages, the line's format, the file
// closed (with its Ctrl-Z), row 25 redrawn, the remote told when messages are on.
void stopReceive(core::Session& s);

}  // namespace transfer
