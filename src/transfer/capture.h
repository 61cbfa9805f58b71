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

#include <string_view>

namespace core {
struct Session;
}

namespace transfer {

// Alt-R / PgDn: ends a running receive, or starts one through the file prompt.
void startReceive(core::Session& s);

// Ends a capture or an XMODEM receive: messages, the line's format, the file
// closed (with its Ctrl-Z), row 25 redrawn, the remote told when messages are on.
void stopReceive(core::Session& s);

// Writes a received block to the capture file (filter applied, LFs kept).
void captureBlock(core::Session& s, std::string_view block);

// Closes file slot 2 and reopens the capture file for appending when a
// capture runs; in the variant edition the remote held for the borrowing is
// then let go on.
void reopenCaptureFile(core::Session& s);

// Called before a command borrows file slot 2 for its own file (the
// function-key file, the dialing directory, the screendump) and before a new
// receive opens its file; the caller then closes the slot.  In the variant
// edition a running capture's buffers are written out first, with the remote
// held and the line quiet; nothing happens in the full edition.
void writeOutCapture(core::Session& s);

// Ends a running capture as Alt-R does: the continuation of a full disk
// while a capture runs, whatever was being written.
void endCapture(core::Session& s);

// Lends file slot 2 to a command's own file (the function-key file, the
// dialing directory, the screendump) for as long as it lives: when the loan
// begins a running capture's file is written out (writeOutCapture) and
// closed; when it ends, on every way out of the command, the capture file is
// reopened for appending where its text ended.  giveBack() ends the loan at
// once and lets a failure of the reopening go to the caller; the destructor
// passes such a failure over, and the capture then reopens its file at its
// next block.
class CaptureSlotLoan {
 public:
  explicit CaptureSlotLoan(core::Session& s);
  ~CaptureSlotLoan();
  CaptureSlotLoan(const CaptureSlotLoan&) = delete;
  CaptureSlotLoan& operator=(const CaptureSlotLoan&) = delete;
  void giveBack();

 private:
  core::Session& s_;
  bool lent_ = true;
};

// The variant edition's XON of the terminal loop: the remote goes on
// (core::releaseRemote) only when nothing waits and no capture buffers are
// held; held buffers are written out first when the line is quiet.  Its XOFF
// is core::holdRemoteOnce, which the capture buffers use too.
void letRemoteGoOn(core::Session& s);

}  // namespace transfer
