// Clocks for the platform's tests: one whose time stands still until a wait
// moves it (every wait recorded), and one that never moves.
#pragma once

#include <vector>

#include "platform/sound/clock.h"

namespace platform::testing {

class FakeClock : public Clock {
 public:
  Micros now() const override { return now_; }
  TimeOfDay timeOfDay() const override { return {}; }
  Date date() const override { return {}; }
  void waitUntil(Micros when) override {
    waits.push_back(when);
    if (when > now_) now_ = when;
  }
  // Moves time on as if the program had worked for `d`.
  void advance(Micros d) { now_ += d; }

  std::vector<Micros> waits;

 private:
  Micros now_{0};
};

// Time stands at 0 and every wait returns at once.
class StillClock : public Clock {
 public:
  Micros now() const override { return Micros(0); }
  TimeOfDay timeOfDay() const override { return {}; }
  Date date() const override { return {}; }
  void waitUntil(Micros) override {}
};

}  // namespace platform::testing
