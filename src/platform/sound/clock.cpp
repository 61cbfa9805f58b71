// Formatting of the time of day and the date, and elapsed time across midnight.
#include "platform/sound/clock.h"

#include <cstdio>

namespace platform {

namespace {
constexpr long kSecondsPerDay = 24L * 60 * 60;

// Brings a second count into 0 .. one day - 1.
long wrapDay(long s) { return ((s % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay; }
}  // namespace

long secondsOfDay(const TimeOfDay& t) { return t.hours * 3600L + t.minutes * 60L + t.seconds; }

std::string formatTimeOfDay(const TimeOfDay& t) {
  long s = wrapDay(secondsOfDay(t) + (t.hundredths >= 50 ? 1 : 0));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

std::string formatDate(const Date& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", d.month, d.day, d.year);
  return buf;
}

long elapsedSeconds(const TimeOfDay& start, const TimeOfDay& end) {
  return wrapDay(secondsOfDay(end) - secondsOfDay(start));
}

}  // namespace platform
