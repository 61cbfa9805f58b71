// The open-string check: accepted strings with the format and options they
// give, and rejected strings (code 64).
#include "platform/serial/open_string.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "test_names.h"

namespace platform {
namespace {

// One accepted row: the open string, and the LineFormat and PortOptions that parseOpenString must
// return for it. A default-constructed PortOptions is what a string with no options gives.
struct Accepted {
  const char* text;
  LineFormat format;
  PortOptions options;
};

// Options as a bare "CS,DS" leaves them: the CTS and DSR waits are zero and every other field
// keeps its default.
PortOptions noWaits() {
  PortOptions o;
  o.ctsWaitMs = 0;
  o.dsrWaitMs = 0;
  return o;
}

// Takes the options by value, applies the lambda to that copy and returns it, so a row names only
// the fields that differ from the defaults.
PortOptions with(PortOptions o, auto change) {
  change(o);
  return o;
}

class OpenStringAccepted : public ::testing::TestWithParam<Accepted> {};

// The row's text is streamed into both failure messages, so a failing case can be found in the
// table.
TEST_P(OpenStringAccepted, GivesFormatAndOptions) {
  const Accepted& c = GetParam();
  const OpenSpec spec = parseOpenString(c.text);
  EXPECT_EQ(spec.format, c.format) << c.text;
  EXPECT_EQ(spec.options, c.options) << c.text;
}

// Gaps are filled with defaults: "COM1:" gives 300,E,7,1. With no stop bits given, 75 and 110 baud
// get 2 while 150 gets 1. Lowercase letters and spaces inside fields are accepted. Each test is
// named from its index and its text.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenStringAccepted,
    ::testing::Values(
        Accepted{"COM1:300,E,7,1,CS,DS", {300, 'E', 7, 1}, noWaits()},
        Accepted{"COM1:1200,N,8,1,CS,DS", {1200, 'N', 8, 1}, noWaits()},
        Accepted{"COM1:300,e,7,1,cs,ds", {300, 'E', 7, 1}, noWaits()},
        Accepted{"COM1:,,,,CS,DS", {300, 'E', 7, 1}, noWaits()}, Accepted{"COM1:", {300, 'E', 7, 1}, {}},
        Accepted{"COM1:2400", {2400, 'E', 7, 1}, {}}, Accepted{"COM1:1200,O", {1200, 'O', 7, 1}, {}},
        Accepted{"COM1:110,E,7,", {110, 'E', 7, 2}, {}}, Accepted{"COM1:110,E,7", {110, 'E', 7, 2}, {}},
        Accepted{"COM1:75,,,", {75, 'E', 7, 2}, {}}, Accepted{"COM1:110,E,7,1", {110, 'E', 7, 1}, {}},
        Accepted{"COM1:150,E,7,", {150, 'E', 7, 1}, {}}, Accepted{"COM1:9600,N,5,2", {9600, 'N', 5, 2}, {}},
        Accepted{"COM1:4800,m,4,1", {4800, 'M', 4, 1}, {}},
        Accepted{"COM1:1800,S,6,1", {1800, 'S', 6, 1}, {}}, Accepted{"COM1:600,O,7,2", {600, 'O', 7, 2}, {}},
        Accepted{"COM2: 1200 , N , 8 , 1 , C S 250 ",
                 {1200, 'N', 8, 1},
                 with(PortOptions{}, [](PortOptions& o) { o.ctsWaitMs = 250; })},
        Accepted{"COM1:300,E,7,1,CS99999,DS0,CD12345",
                 {300, 'E', 7, 1},
                 with(PortOptions{},
                      [](PortOptions& o) {
                        // A five-digit wait is accepted; the six-digit CS123456 is rejected below.
                        o.ctsWaitMs = 99999;
                        o.dsrWaitMs = 0;
                        o.cdWaitMs = 12345;
                      })},
        Accepted{"COM1:300,E,7,1,CD", {300, 'E', 7, 1}, {}},
        Accepted{"COM1:300,E,7,1,rs,lf,pe",
                 {300, 'E', 7, 1},
                 with(PortOptions{},
                      [](PortOptions& o) {
                        // RS without CS still turns the CTS wait to zero. RS, LF and PE set noRts,
                        // addLf and parityErrors.
                        o.ctsWaitMs = 0;
                        o.noRts = true;
                        o.addLf = true;
                        o.parityErrors = true;
                      })},
        // An explicit CS wait is honoured next to RS, in either order.
        Accepted{"COM1:300,E,7,1,CS500,RS",
                 {300, 'E', 7, 1},
                 with(PortOptions{},
                      [](PortOptions& o) {
                        o.ctsWaitMs = 500;
                        o.noRts = true;
                      })},
        Accepted{"COM1:300,E,7,1,RS,CS500",
                 {300, 'E', 7, 1},
                 with(PortOptions{},
                      [](PortOptions& o) {
                        o.ctsWaitMs = 500;
                        o.noRts = true;
                      })}),
    [](const auto& info) { return testnames::indexed(info.index, info.param.text); });

class OpenStringRejected : public ::testing::TestWithParam<const char*> {};

// A return from parseOpenString fails the test and names the string. A PlatformError must carry
// the bad-file-name code. Any other exception type escapes the catch.
TEST_P(OpenStringRejected, FailsWithInvalidParameters) {
  try {
    parseOpenString(GetParam());
    FAIL() << "accepted " << GetParam();
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.code(), err::kBadFileName) << GetParam();
  }
}

// Some rejects hinge on combinations. N with 8 bits and M with 4 are accepted, but E with 8 and N
// with 4 are refused. RS and LF take no value. A trailing comma is refused after options but not
// after the stop-bits field. A letter O in the speed, a negative speed and an overlong number are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenStringRejected,
    ::testing::Values("COM1", "", "COM1:1200,E,8,1,CS,DS", "COM1:300,N,4,1,CS,DS", "COM1:1000,E,7,1,CS,DS",
                      "COM1:300,E,7,1,XX", "COM1:300,E,7,1,CS,DS,XX", "COM1:19200,N,8,1", "COM1:300,X,7,1",
                      "COM1:300,EE,7,1", "COM1:300,E,3,1", "COM1:300,E,9,1", "COM1:300,E,77,1",
                      "COM1:300,E,7,3", "COM1:300,E,7,0", "COM1:300,E,7,1,CS123456", "COM1:300,E,7,1,CS-1",
                      "COM1:300,E,7,1,CSX", "COM1:300,E,7,1,RS1", "COM1:300,E,7,1,LF0", "COM1:300,E,7,1,",
                      "COM1:300,E,7,1,CS,,DS", "COM1:3OO,E,7,1", "COM1:-300", "COM1:99999999999999999999"),
    [](const auto& info) { return testnames::indexed(info.index, info.param); });

// The device keeps its case and its colon, and the line settings are cut off.
TEST(OpenString, KeepsTheDeviceNameAsWritten) {
  EXPECT_EQ(parseOpenString("com2:1200,N,8,1").device, "com2:");
  EXPECT_EQ(parseOpenString("COM1:300,E,7,1,CS,DS").device, "COM1:");
}

}  // namespace
}  // namespace platform
