// A clock for sound tests: time stands still until a wait moves it, and
// every wait is recorded.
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

}  // namespace platform::testing
