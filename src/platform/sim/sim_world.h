// The simulated world: one discrete-event queue in virtual time.
//
// The keyboard script, the remote peer and every wait of the program share
// this queue.  When the program waits or idles and nothing is due, virtual
// time jumps to the next event; when no event is left and the program idles
// without a deadline, the run ends (SimFinished is thrown out of the
// program, and the test harness catches it).
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/types.h"

namespace platform::sim {

// Thrown when the program would wait for ever: nothing is left to happen.
// Deliberately not a std::exception, so that program code catching
// PlatformError or std::exception lets it through to the test harness;
// program code must never use catch (...) without rethrowing.
struct SimFinished {};

class SimWorld {
 public:
  Micros now() const { return now_; }

  // Schedules an action at an absolute virtual time (not before now).
  void at(Micros when, std::function<void()> action);
  // Schedules an action `delay` after now.
  void after(Micros delay, std::function<void()> action) { at(now_ + delay, std::move(action)); }

  // Runs every event due up to and including `when`, then sets now = when.
  void runUntil(Micros when);
  // Jumps to the next event and runs everything due then; false when none.
  bool runNext();
  // True when an event is scheduled.
  bool pending() const { return !queue_.empty(); }
  Micros nextEventTime() const;

  // Ends the run at this virtual time at the latest: an idle or wait past it throws SimFinished.
  void setLimit(Micros limit) { limit_ = limit; }
  Micros limit() const { return limit_; }

 private:
  Micros now_{0};
  Micros limit_ = kForever;
  uint64_t seq_ = 0;
  std::multimap<std::pair<Micros, uint64_t>, std::function<void()>> queue_;
};

}  // namespace platform::sim
