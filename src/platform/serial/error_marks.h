// Decoding of a tty's in-band error marks.
//
// A tty set to mark receive errors (termios PARMRK) delivers a good 0xFF byte
// as 0xFF 0xFF, and a character received with a parity or framing error, or a
// break, as 0xFF 0x00 followed by the character (0x00 for a break).  The
// decoder turns such a stream back into the data bytes and counts the marked
// characters, which are dropped.  It keeps its state between chunks, since a
// mark may be split across two reads.
#pragma once

#include <string>
#include <string_view>

namespace platform::serial {

class ErrorMarkDecoder {
 public:
  // Appends the data bytes of `in` to `out`; returns the number of marked
  // (erroneous) characters found in this chunk.
  int decode(std::string_view in, std::string& out);

 private:
  enum class State { kData, kAfterFF, kAfterFF00 };
  State state_ = State::kData;
};

}  // namespace platform::serial
