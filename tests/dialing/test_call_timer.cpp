// The call timer's minutes, across the hour and midnight.
#include <gtest/gtest.h>

#include "dialing/redial.h"

namespace dialing {
namespace {

struct MinutesCase {
  const char* name;
  const char* start;
  const char* now;
  int minutes;
};

class CallMinutes : public ::testing::TestWithParam<MinutesCase> {};

// Minutes go by the clock's hour and minute alone, so 10:59:59 to 11:00:01 counts 1 while 08:15:00
// to 08:15:59 counts 0, and a later time below the start wraps past midnight (23:50 to 00:10 gives
// 20).
TEST_P(CallMinutes, CountWholeClockMinutes) {
  EXPECT_EQ(callMinutes(GetParam().start, GetParam().now), GetParam().minutes);
}

INSTANTIATE_TEST_SUITE_P(CallTimer, CallMinutes,
                         ::testing::Values(MinutesCase{"BeforeAnyDial", "--", "12:00:00", 0},
                                           MinutesCase{"SecondsAreIgnored", "10:59:59", "11:00:01", 1},
                                           MinutesCase{"AcrossMidnight", "23:50:00", "00:10:00", 20},
                                           MinutesCase{"SameMinute", "08:15:00", "08:15:59", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dialing
