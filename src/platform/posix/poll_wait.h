// The wait of the real platforms: poll() on their descriptors until one is
// readable or a deadline comes.
#pragma once

#include <poll.h>

#include <vector>

#include "platform/types.h"

namespace platform::posix {

// The deadline of a wait of at most `maxWait` from `now`; kForever for none.
inline Micros deadlineAfter(Micros now, Micros maxWait) {
  return maxWait == kForever ? kForever : now + maxWait;
}

// Waits in poll() on `fds` until one is readable or `deadline` has come, on
// the clock that gave `now` (rounded up to whole milliseconds, at most a
// minute at a time; kForever waits without a time-out).  An interrupted
// wait returns early; any other failure throws 57.
void pollUntil(std::vector<pollfd>& fds, Micros now, Micros deadline);

}  // namespace platform::posix
