// Units and small value types shared by every platform component.
//
// Time is kept as microseconds on one monotonic clock (`Micros`); the PC's
// clock tick of 1/18.2 s is a unit of its own (`Ticks`) so that waits and
// sound lengths cannot be confused with milliseconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

using Micros = std::chrono::microseconds;

// One PC clock tick: 1/18.2 s = 10/182 s.
using Ticks = std::chrono::duration<double, std::ratio<10, 182>>;

// Converts a number of clock ticks (may be fractional) to microseconds.
inline Micros toMicros(Ticks t) { return std::chrono::duration_cast<Micros>(t); }

// A time that never comes: used for "wait without a deadline".
inline constexpr Micros kForever = Micros::max();

// Time of day as the PC clock gives it.
struct TimeOfDay {
  int hours = 0;       // 0-23
  int minutes = 0;     // 0-59
  int seconds = 0;     // 0-59
  int hundredths = 0;  // 0-99
  bool operator==(const TimeOfDay&) const = default;
};

// Calendar date.
struct Date {
  int year = 1980;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  bool operator==(const Date&) const = default;
};

}  // namespace platform
