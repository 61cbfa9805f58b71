// The XMODEM transmit loop: wait for the receiver's first NAK, then send a
// block, wait for its answer, send the next (prepared while the receiver
// checks the last), and end with EOT.
//
// Data model: `blockCount` the block last prepared (its record number and
// the number shown), `bytesPrepared` = 128 × blockCount, `blockText` the
// block prepared next, `sentBlock` the block last sent (for re-sending),
// `errorCount` errors since the last ACK, `lastBlockSent`, `endMarkerSent`.
// A receiver that asks for the CRC variant with a lone "C" at the start gets
// CRC-16 blocks (`check`) until it answers one of them with NAK, which means
// it wants checksum blocks after all.
#pragma once

#include <string>

#include "transfer/xmodem.h"
#include "transfer/xmodem_line.h"
#include "transfer/xmodem_protocol.h"

namespace transfer {

// A "C" is a request for CRC blocks only when it stands alone: no printable
// text came in this span before it and nothing at all comes in this span
// after it ("Ctrl-X to Cancel" in a receiver's banner is text, not a request).
inline constexpr platform::Micros kLoneRequestQuiet{1'000'000};
// After an ACK the line is left alone this long before the next block or the
// end marker: some receivers (lrzsz's rx) discard their input right after
// each answer, and would lose a block sent in that instant.
inline constexpr platform::Micros kAckSettle{5'000};
// How long the end marker waits for its answer.  A receiver that does not
// answer it within this span has ended (lrzsz's rx loses its last ACK as it
// exits): the transfer ends, saying so, and nothing more goes on the line
// (a second EOT would reach the remote's shell as Ctrl-D).
inline constexpr platform::Micros kEndMarkerWait{3'000'000};
// A NAK that ended the text the terminal received at most this long before
// the transmit started is a receiver already waiting: the first block goes at
// once instead of after its next NAK.
inline constexpr platform::Micros kRecentNak{15'000'000};

class XmodemTransmitter {
 public:
  XmodemTransmitter(core::Session& s, platform::RandomFile& file, uint64_t fileLength);
  // Runs the whole transmit, from the title to the ending message; the line
  // is switched to 8 data bits without parity and back.
  XmodemEnd run();

  CheckKind check() const { return check_; }

 private:
  // The loop's states: wait for the start, send, wait for the answer,
  // re-send, end marker, and the endings.
  enum class Step {
    start,
    send,
    answer,
    resend,
    endMarker,
    cancelledByReceiver,
    cancelledBySender,
    done,
    unacknowledged
  };

  Step perform(Step step);
  // Reads what waited before the holding began: a NAK in it starts at once.
  Step takeEarlyStart();
  Step awaitStart();
  // Frames the block last sent and the one prepared next for `kind`.
  void useCheck(CheckKind kind);
  Step awaitAnswer();
  void prepareBlock();
  XmodemEnd finish(Step ending);
  Step recover(int code);

  core::Session& s_;
  platform::RandomFile& file_;
  uint64_t fileLength_;
  XmodemLine line_;
  CheckKind check_ = CheckKind::checksum;
  long blockCount_ = 0;
  uint64_t bytesPrepared_ = 0;
  std::string preparedData_;
  std::string blockText_;
  std::string sentBlock_;
  int errorCount_ = 0;
  bool lastBlockSent_ = false;
  bool endMarkerSent_ = false;
  bool acknowledged_ = false;  // some block was acknowledged (the check kind is settled)
  char previous_ = 0;          // the character read before, while waiting for the start
  platform::Micros previousAt_{-kLoneRequestQuiet};
};

}  // namespace transfer
