// Time-of-day and date formatting, and elapsed time across midnight.
#include "platform/sound/clock.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(FormatTimeOfDay, RoundsHundredthsAndCarries) {
  struct Case {
    TimeOfDay t;
    const char* shown;
  };
  // Hundredths of 50 or more round the seconds up, and the carry runs through minutes and hours:
  // 10:59:59.50 shows as 11:00:00 and 23:59:59.50 wraps to 00:00:00.
  const Case cases[] = {
      {{0, 0, 0, 0}, "00:00:00"},     {{9, 5, 7, 49}, "09:05:07"},    {{9, 5, 7, 50}, "09:05:08"},
      {{10, 59, 59, 50}, "11:00:00"}, {{12, 30, 59, 99}, "12:31:00"}, {{23, 59, 59, 49}, "23:59:59"},
      {{23, 59, 59, 50}, "00:00:00"}, {{13, 0, 0, 0}, "13:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatTimeOfDay(c.t), c.shown) << c.shown;
}

TEST(FormatDate, MonthDayYear) {
  // Month, day and four-digit year, the first two padded to two digits, joined by dashes.
  EXPECT_EQ(formatDate({1987, 3, 9}), "03-09-1987");
  EXPECT_EQ(formatDate({2026, 12, 31}), "12-31-2026");
}

TEST(ElapsedSeconds, SameDayAndAcrossMidnight) {
  EXPECT_EQ(elapsedSeconds({10, 0, 0, 0}, {10, 1, 30, 0}), 90);
  EXPECT_EQ(elapsedSeconds({10, 0, 0, 0}, {10, 0, 0, 0}), 0);
  // An end earlier than the start is taken as the next day: 23:59:50 to 00:00:05 is 15 s, and
  // 12:00:00 to 11:59:59 is 86399 s.
  EXPECT_EQ(elapsedSeconds({23, 59, 50, 0}, {0, 0, 5, 0}), 15);
  EXPECT_EQ(elapsedSeconds({12, 0, 0, 0}, {11, 59, 59, 0}), 86399);
  // Hundredths do not count.
  EXPECT_EQ(elapsedSeconds({8, 0, 0, 99}, {8, 0, 1, 0}), 1);
}

TEST(SecondsOfDay, DropsHundredths) {
  EXPECT_EQ(secondsOfDay({0, 0, 0, 0}), 0);
  // Whole seconds since midnight, so 23:59:59.99 gives 86399, never 86400.
  EXPECT_EQ(secondsOfDay({23, 59, 59, 99}), 86399);
}

}  // namespace
}  // namespace platform
