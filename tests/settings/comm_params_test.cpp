// Open strings and opening the port, on a simulated line.
#include "settings/comm_params.h"

#include <gtest/gtest.h>

#include "settings_test_env.h"

namespace settings_test {
namespace {

// Returns the code of a PlatformError thrown while opening, or 0 when the open succeeds, so a test
// can compare the outcome in one EXPECT_EQ; any other exception type passes through.
int openFailure(platform::SerialPort& port, const std::string& openString) {
  try {
    settings::openSerialLine(port, openString);
  } catch (const platform::PlatformError& e) {
    return e.code();
  }
  return 0;
}

TEST(OpenString, BuiltFromTheParts) {
  // The open string is the port name, then baud, parity, data bits and stop bits joined by commas,
  // then the comm init text as it is. Empty parts leave empty fields, as the third line shows.
  EXPECT_EQ(settings::buildOpenString("COM1:", {"300", "E", "7", "1"}, ",CS,DS"), "COM1:300,E,7,1,CS,DS");
  EXPECT_EQ(settings::buildOpenString("COM2:", {"1200", "N", "8", "1"}, ""), "COM2:1200,N,8,1");
  EXPECT_EQ(settings::buildOpenString("COM1:", {"", "", "", ""}, ",CS,DS"), "COM1:,,,,CS,DS");
}

TEST(OpenString, ParamsAreTheTenCharactersFromTheSixth) {
  struct Case {
    const char* openString;
    const char* params;
  };
  // The parameters are the ten characters starting at index 5, whatever they are:
  // "COM1:300,E,7,1,CS,DS" gives "300,E,7,1," with its trailing comma. A shorter string gives what
  // is left, and a string of five characters or fewer gives "".
  const Case cases[] = {
      {"COM1:300,E,7,1,CS,DS", "300,E,7,1,"},
      {"COM1:1200,N,8,1,CS,DS", "1200,N,8,1"},
      {"COM1:9600,N,8,1", "9600,N,8,1"},
      {"COM1:300,E,7,1", "300,E,7,1"},
      {"300,E,7,1,", ",7,1,"},  // no device name: the first five characters are skipped all the same
      {"COM1:", ""},
      {"COM", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(settings::openStringParams(c.openString), c.params) << c.openString;
}

TEST(OpenSerialLine, OpensAndReopens) {
  SettingsEnv env;
  EXPECT_EQ(openFailure(env.port, "COM1:1200,N,8,1,CS,DS"), 0);
  EXPECT_TRUE(env.port.isOpen());
  EXPECT_EQ(env.com1.opens(), 1);
  // Lower-case parity and options are accepted.
  EXPECT_EQ(openFailure(env.port, "COM1:300,e,7,1,cs,ds"), 0);
  EXPECT_EQ(env.com1.closes(), 1) << "the open port is closed before it is opened again";
  EXPECT_EQ(env.com1.opens(), 2);
  // The second open's format is now in force.
  EXPECT_EQ(env.port.format().baud, 300);
}

TEST(OpenSerialLine, FailuresAreReportedWithTheirCodeAndLeaveThePortClosed) {
  SettingsEnv env;
  settings::openSerialLine(env.port, "COM1:300,E,7,1,CS,DS");
  // A refused reopen still closes the port that was open before.
  EXPECT_EQ(openFailure(env.port, "COM1:1200,E,8,1,CS,DS"), platform::err::kBadFileName);
  EXPECT_FALSE(env.port.isOpen());
  EXPECT_EQ(openFailure(env.port, "COM1:300,E,7,1,XX"), platform::err::kBadFileName);
  // The simulated line has no COM3, so the device is reported unavailable.
  EXPECT_EQ(openFailure(env.port, "COM3:300,E,7,1,CS,DS"), platform::err::kDeviceUnavailable);
  EXPECT_FALSE(env.port.isOpen());
  EXPECT_EQ(settings::classifyOpenFailure(platform::err::kBadFileName),
            settings::OpenFailure::invalidParameters);
  EXPECT_EQ(settings::classifyOpenFailure(platform::err::kDeviceUnavailable),
            settings::OpenFailure::deviceUnavailable);
  // Any code other than these two is classed as other.
  EXPECT_EQ(settings::classifyOpenFailure(platform::err::kDeviceTimeout), settings::OpenFailure::other);
}

// After opening, the modem init text is sent followed by a carriage return, and by a line feed as
// well when the open string carries LF.
TEST(OpenPortAtStartUp, SendsTheModemInitialisationAndACarriageReturn) {
  struct Case {
    const char* openString;
    const char* modemInit;
    const char* sent;
  };
  const Case cases[] = {
      {"COM1:300,E,7,1,CS,DS", "ATZ", "ATZ\r"},
      {"COM1:300,E,7,1,CS,DS", "", "\r"},
      {"COM1:300,E,7,1,CS,DS,LF", "AT", "AT\r\n"},
  };
  for (const auto& c : cases) {
    SettingsEnv env;
    env.applied.portOpenString = c.openString;
    env.applied.modemInit = c.modemInit;
    settings::openPortAtStartUp(env.port, env.applied);
    EXPECT_TRUE(env.port.isOpen());
    EXPECT_EQ(env.com1.sentText(), c.sent) << c.openString << " " << c.modemInit;
  }
}

// 1000 baud is refused, so nothing may be sent.
TEST(OpenPortAtStartUp, ThrowsWhenTheOpenFails) {
  SettingsEnv env;
  env.applied.portOpenString = "COM1:1000,E,7,1,CS,DS";
  env.applied.modemInit = "ATZ";
  EXPECT_THROW(settings::openPortAtStartUp(env.port, env.applied), platform::PlatformError);
  EXPECT_EQ(env.com1.sentText(), "");
}

// A new speed makes the port reopen, while parity, data or stop bits at the same speed are changed
// on the open port. Either way the applied open string and parameters follow.
TEST(ChangeLineParams, SameSpeedKeepsThePortOpenAndOtherSpeedReopens) {
  SettingsEnv env;
  settings::setBuiltInValues(env.defaults);
  settings::applyDefaults(env.ctx);
  settings::openSerialLine(env.port, env.applied.portOpenString);

  EXPECT_EQ(settings::changeLineParams(env.port, env.applied, {"300", "N", "8", "1"}),
            settings::LineChange::reprogramRegister);
  EXPECT_EQ(env.applied.portOpenString, "COM1:300,N,8,1,CS,DS");
  EXPECT_EQ(env.com1.opens(), 1);
  // No close: the port stayed open throughout.
  EXPECT_EQ(env.com1.closes(), 0);

  EXPECT_EQ(settings::changeLineParams(env.port, env.applied, {"1200", "E", "7", "1"}),
            settings::LineChange::reopened);
  EXPECT_EQ(env.applied.portOpenString, "COM1:1200,E,7,1,CS,DS");
  // commParams tracks the new values as well as the open string.
  EXPECT_EQ(env.applied.commParams.baud, "1200");
  EXPECT_EQ(env.com1.opens(), 2);
  EXPECT_EQ(env.port.format().baud, 1200);
}

}  // namespace
}  // namespace settings_test
