// Writing to a non-blocking descriptor of a serial endpoint (a tty, a
// socket) with a bound on how long the far side may take nothing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string_view>

namespace platform::posix {

// How long a write may make no progress before it fails with a time-out.
// Once one has, the line counts as stuck: the next write that finds no room
// fails at once instead of freezing the program again, until the line takes
// bytes again.
inline constexpr auto kWriteStall = std::chrono::seconds(2);

// One non-blocking write of `size` bytes to `fd`: what write(2) or send(2)
// returns, errno set on failure.
using PutBytes = ssize_t (*)(int fd, const char* data, size_t size);

// Writes all of `bytes` to `fd` through `put`, waiting in poll() for room
// while the descriptor takes nothing.  After `stall` without progress it
// sets `stuck` and throws PlatformError(24, `stalledText`); every byte that
// goes clears `stuck`.  A failure other than "no room now" ends the write:
// the errno of it is returned (0 when everything went).
int writeBounded(int fd, PutBytes put, std::string_view bytes, std::chrono::milliseconds stall, bool& stuck,
                 const char* stalledText);

}  // namespace platform::posix
