// The line-control register: the word-format table and what reaches the line.
#include <gtest/gtest.h>

#include "core/line_control.h"
#include "core/session.h"
#include "core/session_fixture.h"

namespace {

struct FormatCase {
  std::string parity;
  std::string dataBits;
  int previous;
  int value;
};

TEST(LineControl, ValueTable) {
  const std::vector<FormatCase> cases = {
      {"N", "7", -1, 0x02},
      {"E", "7", -1, 0x1A},
      {"O", "7", -1, 0x0A},
      {"M", "7", -1, 0x2A},
      {"N", "8", -1, 0x03},
      {"E", "8", 0x1A, 0x03},
      // Outside the table: the register's own encoding of formats the port accepts.
      {"S", "7", 0x03, 0x3A},
      {"E", "6", -1, 0x19},
      {"N", "5", -1, 0x00},
      // Anything else keeps the previous value (or none).
      {"X", "7", 0x1A, 0x1A},
      {"E", "9", 0x03, 0x03},
      {"", "", -1, -1},
      // The letter in either case, as the open string takes it.
      {"e", "7", 0x02, 0x1A},
      {"o", "7", -1, 0x0A},
      {"m", "7", -1, 0x2A},
      {"n", "7", 0x1A, 0x02},
      {"s", "7", 0x03, 0x3A},
      {"e", "8", 0x1A, 0x03},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(core::lineControlValue(c.parity, c.dataBits, c.previous), c.value) << c.parity << c.dataBits;
}

TEST(LineControl, ProgrammingTheLineKeepsTheSpeedAndUsesOneStopBit) {
  coretest::SessionFixture f;
  f.session().serial().open("COM1:1200,N,8,2");
  auto& params = f.session().applied.commParams;
  params = {"1200", "E", "7", "2"};
  core::programLineControl(f.session());
  EXPECT_EQ(f.state().lineControlValue, 0x1A);
  EXPECT_EQ(f.session().serial().readRegister(0x3FB), 0x1A);
  const auto& format = f.line().lineEvents().back().format;
  EXPECT_EQ(format.parity, 'E');
  EXPECT_EQ(format.dataBits, 7);
  EXPECT_EQ(format.stopBits, 1);
  EXPECT_EQ(format.baud, 1200);

  // XMODEM: N, 8, and back.
  params.parity = "N";
  params.dataBits = "8";
  core::programLineControl(f.session());
  EXPECT_EQ(f.session().serial().readRegister(0x3FB), 0x03);
  params.parity = "E";
  params.dataBits = "7";
  core::programLineControl(f.session());
  EXPECT_EQ(f.session().serial().readRegister(0x3FB), 0x1A);

  // An unusable pair writes the previous value again.
  params.parity = "?";
  core::programLineControl(f.session());
  EXPECT_EQ(f.session().serial().readRegister(0x3FB), 0x1A);
}

TEST(LineControl, AnUnusablePairBeforeAnyValueLeavesTheRegisterAlone) {
  coretest::SessionFixture f;
  f.openPort();
  f.session().applied.commParams = {"300", "?", "7", "1"};
  const size_t events = f.line().lineEvents().size();
  core::programLineControl(f.session());
  EXPECT_EQ(f.state().lineControlValue, -1);
  EXPECT_EQ(f.line().lineEvents().size(), events);
  EXPECT_EQ(f.session().serial().format().dataBits, 7);
}

}  // namespace
