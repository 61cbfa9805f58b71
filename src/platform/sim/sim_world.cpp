// Discrete-event queue in virtual time.
#include "platform/sim/sim_world.h"

#include <algorithm>

namespace platform::sim {

void SimWorld::at(Micros when, std::function<void()> action) {
  // The sequence number keeps events at one time in scheduling order; a time in the past is moved
  // up to now.
  queue_.emplace(std::make_pair(std::max(when, now_), seq_++), std::move(action));
}

Micros SimWorld::nextEventTime() const { return queue_.empty() ? kForever : queue_.begin()->first.first; }

void SimWorld::runUntil(Micros when) {
  // A run past the limit still runs everything up to the limit before ending.
  if (when > limit_) {
    runUntil(limit_);
    throw SimFinished();
  }
  while (!queue_.empty() && queue_.begin()->first.first <= when) {
    auto it = queue_.begin();
    now_ = it->first.first;
    // The action is taken out before it runs, so it can schedule new events; any due by `when` run
    // in this same loop.
    auto action = std::move(it->second);
    queue_.erase(it);
    action();
  }
  // Time never moves backwards.
  now_ = std::max(now_, when);
}

bool SimWorld::runNext() {
  if (queue_.empty()) return false;
  Micros t = queue_.begin()->first.first;
  if (t > limit_) {
    runUntil(limit_);
    throw SimFinished();
  }
  runUntil(t);
  return true;
}

}  // namespace platform::sim
