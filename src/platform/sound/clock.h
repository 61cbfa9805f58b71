// The clock: monotonic time, the time of day, the date, and waiting.
//
// Every wait of the program goes through `waitUntil`, so that the simulated
// platform can jump over waits in virtual time.
#pragma once

#include <string>

#include "platform/types.h"

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time since the platform started.
  virtual Micros now() const = 0;
  // The local time of day.
  virtual TimeOfDay timeOfDay() const = 0;
  // The local date.
  virtual Date date() const = 0;
  // Waits until `now() >= when`.  The real platform keeps the screen drawn
  // meanwhile; the simulated one runs the events due before `when`.
  virtual void waitUntil(Micros when) = 0;
};

// "hh:mm:ss", 24-hour clock; hundredths of 50 or more round the seconds up,
// carrying into minutes and hours (23:59:59.50 gives "00:00:00").
std::string formatTimeOfDay(const TimeOfDay& t);
// "mm-dd-yyyy".
std::string formatDate(const Date& d);
// Seconds from `start` to `end` as times of day, across midnight when `end` is earlier.
long elapsedSeconds(const TimeOfDay& start, const TimeOfDay& end);
// Seconds since midnight of a time of day, hundredths dropped.
long secondsOfDay(const TimeOfDay& t);

}  // namespace platform
