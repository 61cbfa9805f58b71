// The wait of the real platforms (see poll_wait.h).
#include <algorithm>
#include <cerrno>

#include "platform/error.h"
#include "platform/posix/poll_wait.h"

namespace platform::posix {

// -1 makes poll wait without a time-out.
void pollUntil(std::vector<pollfd>& fds, Micros now, Micros deadline) {
  int timeoutMs = -1;
  if (deadline != kForever) {
    const auto left = std::max<long long>(0, (deadline - now).count());
    // Rounds up so poll never wakes before the deadline: 1500 µs left gives (1500+999)/1000 = 2
    // ms, and a past deadline gives 0. Waits are capped at a minute, and a longer one returns
    // early.
    timeoutMs = static_cast<int>(std::min<long long>((left + 999) / 1000, 60'000));
  }
  const int r = ::poll(fds.data(), fds.size(), timeoutMs);
  if (r < 0 && errno != EINTR) throw PlatformError(err::kDeviceIoError, "poll failed");
}

}  // namespace platform::posix
