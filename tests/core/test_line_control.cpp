// The word format: the table of parameter texts and what reaches the line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/line_control.h"
#include "core/session.h"
#include "core/session_fixture.h"

namespace {

struct FormatCase {
  std::string parity;
  std::string dataBits;
  std::optional<core::WordFormat> format;
};

TEST(LineControl, WordFormatTable) {
  using F = core::WordFormat;
  const std::vector<FormatCase> cases = {
      {"N", "7", F{'N', 7}},
      {"E", "7", F{'E', 7}},
      {"O", "7", F{'O', 7}},
      {"M", "7", F{'M', 7}},
      {"S", "7", F{'S', 7}},
      {"N", "8", F{'N', 8}},
      // 8 data bits go without parity whatever the letter.
      {"E", "8", F{'N', 8}},
      {"X", "8", F{'N', 8}},
      {"", "8", F{'N', 8}},
      {"E", "6", F{'E', 6}},
      {"N", "5", F{'N', 5}},
      // Anything else has no format.
      {"X", "7", std::nullopt},
      {"E", "9", std::nullopt},
      {"N", "4", std::nullopt},
      {"EE", "7", std::nullopt},
      {"E", "07", std::nullopt},
      {"", "", std::nullopt},
      // The letter in either case, as the open string takes it.
      {"e", "7", F{'E', 7}},
      {"o", "7", F{'O', 7}},
      {"m", "7", F{'M', 7}},
      {"n", "7", F{'N', 7}},
      {"s", "7", F{'S', 7}},
      {"e", "8", F{'N', 8}},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(core::wordFormatFor(c.parity, c.dataBits), c.format) << c.parity << c.dataBits;
}

TEST(LineControl, ProgrammingTheLineKeepsTheSpeedAndUsesOneStopBit) {
  coretest::SessionFixture f;
  f.session().serial().open("COM1:1200,N,8,2");
  auto& params = f.session().applied.commParams;
  params = {"1200", "E", "7", "2"};
  core::programLineControl(f.session());
  EXPECT_EQ(f.session().line.lineWordFormat, (core::WordFormat{'E', 7}));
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

  // An unusable pair writes the previous value again, also over a format
  // the port got in between.
  params.parity = "?";
  f.session().serial().writeRegister(0x3FB, 0x03);
  core::programLineControl(f.session());
  EXPECT_EQ(f.session().serial().readRegister(0x3FB), 0x1A);
}

TEST(LineControl, AnUnusablePairBeforeAnyValueLeavesTheRegisterAlone) {
  coretest::SessionFixture f;
  f.openPort();
  f.session().applied.commParams = {"300", "?", "7", "1"};
  const size_t events = f.line().lineEvents().size();
  core::programLineControl(f.session());
  EXPECT_EQ(f.session().line.lineWordFormat, std::nullopt);
  EXPECT_EQ(f.line().lineEvents().size(), events);
  EXPECT_EQ(f.session().serial().format().dataBits, 7);
}

}  // namespace
