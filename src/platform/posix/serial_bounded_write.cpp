// The bounded write of the serial endpoints (see bounded_write.h).
#include <errno.h>
#include <poll.h>

#include <algorithm>

#include "platform/error.h"
#include "platform/posix/bounded_write.h"

namespace platform::posix {

int writeBounded(int fd, PutBytes put, std::string_view bytes, std::chrono::milliseconds stall, bool& stuck,
                 const char* stalledText) {
  // The stall is measured from the last byte taken, not from the start, so a slow line that keeps
  // taking bytes never times out.
  auto lastProgress = std::chrono::steady_clock::now();
  while (!bytes.empty()) {
    const ssize_t n = put(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      lastProgress = std::chrono::steady_clock::now();
      stuck = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // An error other than a full buffer is returned as its errno rather than thrown. A zero-byte
    // write is treated like a full buffer.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    const auto left = stall - (std::chrono::steady_clock::now() - lastProgress);
    if (left <= std::chrono::milliseconds(0)) {
      stuck = true;
      throw PlatformError(err::kDeviceTimeout, stalledText);
    }
    pollfd p{fd, POLLOUT, 0};
    // The wait for room is at most 100 ms at a time, so the stall limit is rechecked. Rounding up
    // keeps a sub-millisecond remainder from becoming a zero-length poll.
    poll(&p, 1,
         static_cast<int>(
             std::min<long long>(100, std::chrono::ceil<std::chrono::milliseconds>(left).count())));
  }
  return 0;
}

}  // namespace platform::posix
