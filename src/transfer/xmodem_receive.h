// The XMODEM receive loop: hold (NAK sent), wait for a block start, collect,
// judge, answer, until EOT or a cancellation.
//
// Data model: `blockText` the characters collected for the current block (at
// most 255); `blockCount` the number of the next block to accept, also its
// record number in the file and the number shown; `blockNumber` the block
// number expected next (0-255); `errorCount` consecutive bad blocks.  The
// file receives 128 bytes per accepted block, the sender's padding included.
#pragma once

#include <functional>
#include <string>

#include "transfer/xmodem_line.h"

namespace platform {
class RandomFile;
}

namespace transfer {

class XmodemReceiver {
 public:
  // `open` gives the file when the first good block is to be written.
  XmodemReceiver(core::Session& s, std::function<platform::RandomFile&()> open);
  // Runs the whole receive, from the title to the ending message; the line
  // is switched to 8 data bits without parity and back.
  void run();

  // Counts, for tests and for the caller's curiosity.
  long blocksWritten() const { return blockCount_ - 1; }

 private:
  // The loop's states: hold, wait for a block start, collect, judge, a bad
  // block, next block, and the three endings.
  enum class Step {
    hold,
    wait,
    collect,
    judge,
    badBlock,
    next,
    endOfFile,
    cancelledBySender,
    cancelledByReceiver
  };

  // Carries out one step and returns the next; an ending returns itself.
  Step perform(Step step);
  Step judge();
  // Carries out an ending (its message and answer); errors there are only reported.
  void finish(Step ending);
  // Where the loop goes on after a failure of the platform.
  Step recover(int code);

  core::Session& s_;
  std::function<platform::RandomFile&()> open_;
  platform::RandomFile* file_ = nullptr;  // once the first good block has come
  XmodemLine line_;
  std::string blockText_;
  long blockCount_ = 1;
  int blockNumber_ = 1;
  int errorCount_ = 0;
};

}  // namespace transfer
