// The display speed's pace (see display_pacing.h).
#include "terminal/display_pacing.h"

#include <algorithm>

#include "core/session.h"
#include "editions/edition.h"
#include "platform/display_speed.h"

namespace terminal::pacing {

namespace {

constexpr long long kMicrosPerSecond = 1'000'000;

// The time the k-th character since the origin is due (rounded up to a microsecond).
platform::Micros dueOf(const core::DisplayPacing& p, long long k) {
  const long long bitTimes = k * platform::kBitsPerChar * kMicrosPerSecond;
  return p.origin + platform::Micros((bitTimes + p.bps - 1) / p.bps);
}

}  // namespace

int speed(const core::Session& s) {
  if constexpr (editions::kVariant) return 0;
  return s.platform.displaySpeed();
}

int charsDue(core::DisplayPacing& p, int bps, platform::Micros now, int waiting, platform::Micros& due) {
  // A new speed, a remote that was slower than the pace (the buffer emptied
  // and the next character was due already), or a loop that fell far behind:
  // the pace starts afresh with a character shown now.
  const bool fresh = p.bps != bps || now - dueOf(p, p.shown) > (p.emptied ? platform::Micros(0) : kMaxLag);
  if (fresh) {
    p.bps = bps;
    p.origin = now;
    p.shown = 0;
  }
  const long long elapsedBits = (now - p.origin).count() * bps;
  const long long dueByNow = elapsedBits / (platform::kBitsPerChar * kMicrosPerSecond) + 1;
  const long long n = std::min<long long>(dueByNow - p.shown, waiting);
  if (n <= 0) {
    due = dueOf(p, p.shown);
    return 0;
  }
  return static_cast<int>(n);
}

int untilSpeedChange(const core::Session& s, std::string_view next) {
  if (editions::kVariant || s.switches.ibm3101On || s.platform.ansiMode() != platform::AnsiMode::bbs)
    return static_cast<int>(next.size());
  const size_t end = next.find("*r");
  return static_cast<int>(end == std::string_view::npos ? next.size() : end + 2);
}

void noteShown(core::DisplayPacing& p, int n, bool emptied) {
  p.shown += n;
  p.emptied = emptied;
}

}  // namespace terminal::pacing
