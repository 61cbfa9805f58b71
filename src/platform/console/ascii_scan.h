// Word-at-a-time scanning of text for the receive path: runs of printable
// ASCII (the bulk of what a host sends) are passed eight bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform {

// The first position at or after `from` where eight bytes of printable ASCII
// (32-126) no longer follow; every byte before it is printable ASCII.  The
// bytes from there on are for the caller to look at one by one.
inline size_t skipPrintableWords(std::string_view text, size_t from) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  while (from + 8 <= text.size()) {
    uint64_t w;
    std::memcpy(&w, text.data() + from, 8);
    // The lowest byte below 32 sets its high bit in the difference, the
    // lowest of 127 and up its high bit in the difference or the sum; a
    // borrow or carry out of such a byte can only mark the bytes above it.
    if (((w - kOnes * 0x20) | (w + kOnes)) & kHigh) break;
    from += 8;
  }
  return from;
}

}  // namespace platform
