// The XMODEM transmit loop: wait for the receiver's first NAK, then send a
// block, wait for its answer, send the next (prepared while the receiver
// checks the last), and end with EOT.
//
// Data model: `blockCount` the block last prepared (its record number and
// the number shown), `bytesPrepared` = 128 × blockCount, `blockText` the
// block prepared next, `sentBlock` the block last sent (for re-sending),
// `errorCount` errors since the last ACK, `lastBlockSent`, `endMarkerSent`,
// and `eotResends`, the end markers re-sent after a silence.  A receiver that
// asks for the CRC variant with "C" at the start gets CRC-16 blocks (`check`).
#pragma once

#include <string>

#include "transfer/xmodem.h"
#include "transfer/xmodem_line.h"
#include "transfer/xmodem_protocol.h"

namespace transfer {

// End markers re-sent after a silence before the sender stops waiting for
// the receiver's last ACK (a receiver that has gone, or lost its answer).
inline constexpr int kEndMarkerResends = 10;

class XmodemTransmitter {
 public:
  XmodemTransmitter(core::Session& s, platform::RandomFile& file, double fileLength);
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
  Step awaitStart();
  Step awaitAnswer();
  void prepareBlock();
  XmodemEnd finish(Step ending);
  Step recover(int code);

  core::Session& s_;
  platform::RandomFile& file_;
  double fileLength_;
  XmodemLine line_;
  CheckKind check_ = CheckKind::checksum;
  long blockCount_ = 0;
  double bytesPrepared_ = 0;
  std::string preparedData_;
  std::string blockText_;
  std::string sentBlock_;
  int errorCount_ = 0;
  int eotResends_ = 0;
  bool lastBlockSent_ = false;
  bool endMarkerSent_ = false;
  bool acknowledged_ = false;  // some block was acknowledged (a "C" after that is not a NAK)
};

}  // namespace transfer
