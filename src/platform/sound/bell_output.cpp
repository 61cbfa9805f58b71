// The terminal-bell sound output.
#include "platform/sound/bell_output.h"

namespace platform {

namespace {
// A tone counts as starting now when it starts within this much of the clock's time.
constexpr Micros kNowSlack{50'000};
}  // namespace

void BellOutput::toneAt(Micros start, int hz, Micros length) {
  if (!isAudible(hz) || hz > kHighestBellHz || length <= Micros{0}) return;
  const Micros now = clock_.now();
  if (start > now + kNowSlack) return;
  if (rung_ && now < lastRing_ + kMinInterval) return;
  rung_ = true;
  lastRing_ = now;
  if (ring_) ring_();
}

}  // namespace platform
