// The line's last words for the ending-signal handler.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/serial/signal_farewell.h"

namespace platform {

namespace {

// `size` is cleared before the bytes change and set afterwards, so the
// handler never writes a half-made copy.
struct Farewell {
  std::atomic<int> fd{-1};
  std::atomic<size_t> size{0};
  char bytes[kMaxFarewell] = {};
};
Farewell gFarewell;

}  // namespace

void setLineFarewell(int fd, std::string_view bytes) {
  gFarewell.size.store(0);
  const size_t n = std::min(bytes.size(), kMaxFarewell);
  std::copy_n(bytes.data(), n, gFarewell.bytes);
  gFarewell.fd.store(fd);
  gFarewell.size.store(n);
}

void setLineFarewellDescriptor(int fd) { gFarewell.fd.store(fd); }

// A line that takes nothing (a full pty, a stalled socket) gets up to a
// quarter of a second; the process is ending either way.
void sayLineFarewellFromSignal() {
  const size_t size = gFarewell.size.exchange(0);
  const int fd = gFarewell.fd.load();
  if (size == 0 || fd < 0) return;
  const int savedErrno = errno;
  size_t done = 0;
  for (int tries = 0; done < size && tries < 5;) {
    const ssize_t n = ::write(fd, gFarewell.bytes + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p {
        fd, POLLOUT, 0
      };
      ::poll(&p, 1, 50);
      ++tries;
    } else {
      break;
    }
  }
  errno = savedErrno;
}

}  // namespace platform
