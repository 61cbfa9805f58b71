// Start-up of the whole program in virtual time: the start screens, the
// settings file, and every way the start-up opening of the port can go.
#include <gtest/gtest.h>

#include "scenarios/harness.h"
#include "settings/defaults.h"

namespace scenario {
namespace {

// A settings file with the built-in values and one value changed.
std::string settingsFile(int setting = -1, std::string value = {}) {
  settings::ProgramDefaults d;
  settings::setBuiltInValues(d);
  if (setting >= 0) d.value[setting] = std::move(value);
  return settings::settingsFileText(d) + "\x1A";
}

TEST(StartUp, FirstRunCreatesTheSettingsAndReachesTheLoop) {
  Scenario sc;
  EXPECT_FALSE(sc.run().has_value());  // ran until nothing was left to happen
  EXPECT_EQ(sc.readFile("quendix.def"), settingsFile());
  EXPECT_EQ(sc.readFile("quendix.def").size(), 587u);
  EXPECT_EQ(sc.text(1, 1, 14), "===Proceed ...") << sc.dump();
  EXPECT_EQ(sc.screen().row(), 2);
  EXPECT_EQ(sc.screen().col(), 1);
  EXPECT_TRUE(sc.screen().cursorVisible());
  // The modem initialisation (empty) and its carriage return.
  EXPECT_EQ(sc.line().sentText(), "\r");
  EXPECT_GT(sc.platform().idleCalls(), 0u);
}

TEST(StartUp, TitleStaysOnTheRightAndTheNoticeIsBlanked) {
  Scenario sc;
  sc.run();
  EXPECT_EQ(sc.text(1, 39, 40), "     MAKE SURE THAT YOUR MODEM IS ON    ");
  EXPECT_EQ(sc.cell(1, 45).attr, platform::makeAttr(0, 7));  // reverse video
  EXPECT_EQ(sc.cell(3, 39).ch, 213);
  EXPECT_EQ(sc.cell(3, 40).ch, 205);
  EXPECT_EQ(sc.cell(3, 78).ch, 184);
  for (int r = 4; r <= 22; ++r) {
    if (r == 10) continue;
    EXPECT_EQ(sc.cell(r, 39).ch, 179) << r;
    EXPECT_EQ(sc.cell(r, 78).ch, 179) << r;
  }
  EXPECT_EQ(sc.cell(10, 40).ch, 196);
  EXPECT_EQ(sc.text(6, 40, 38), "          COLOR/MUSIC/WINDOWS         ");
  EXPECT_EQ(sc.text(12, 40, 38), " PRESS: <Home>: For Command Summary   ");
  EXPECT_EQ(sc.text(20, 40, 38), "       <Alt>-B: For Silent Mode       ");
  EXPECT_EQ(sc.cell(23, 39).ch, 212);
  EXPECT_EQ(sc.cell(23, 78).ch, 190);
  // The notice on the left is gone (row 1 now holds "===Proceed ...").
  EXPECT_EQ(sc.text(5, 1, 38), std::string(38, ' '));
  EXPECT_EQ(sc.text(24, 1, 41), std::string(41, ' '));
  // Row 25: a blank, then the help line in reverse video.
  EXPECT_EQ(sc.text(25, 2, 12), "^PrtSc=prnt ");
  EXPECT_EQ(sc.cell(25, 1).attr, platform::makeAttr(7, 0));
  EXPECT_EQ(sc.cell(25, 2).attr, platform::makeAttr(0, 7));
}

TEST(StartUp, WrongClosingMarkerReinitialisesAndKeepsTheOldFile) {
  Scenario sc;
  std::string bad = settingsFile(settings::echo, "Y");
  bad.replace(bad.rfind("INITIALIII"), 10, "INITIALIIX");
  sc.writeFile("quendix.def", bad);
  sc.run();
  EXPECT_EQ(sc.readFile("quendix.def"), settingsFile());
  EXPECT_EQ(sc.readFile("quendix.bak"), bad);
  EXPECT_EQ(sc.text(1, 1, 14), "===Proceed ...");
}

TEST(StartUp, MissingSerialAdapterEndsWithoutTouchingTheSettings) {
  Scenario sc;
  const std::string mine = settingsFile(settings::echo, "Y");
  sc.writeFile("quendix.def", mine);
  sc.platform().endpoints().failOpen = 68;
  auto status = sc.run();
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  EXPECT_EQ(sc.readFile("quendix.def"), mine);
  EXPECT_FALSE(sc.fileExists("quendix.bak"));
  EXPECT_EQ(sc.line().sentText(), "");
  // The exit path cleared the screen white on black; the report tells why afterwards.
  EXPECT_EQ(sc.trimmedRow(1), "");
  EXPECT_EQ(sc.platform().failureReport().rfind("This program requires that you have a serial port.\n", 0),
            0u)
      << sc.platform().failureReport();
}

TEST(StartUp, InvalidParametersReinitialiseOnceAndOpenWithTheBuiltIns) {
  Scenario sc;
  const std::string mine = settingsFile(settings::baudRate, "1000");
  sc.writeFile("quendix.def", mine);
  EXPECT_FALSE(sc.run().has_value());
  EXPECT_EQ(sc.readFile("quendix.bak"), mine);
  EXPECT_EQ(sc.readFile("quendix.def"), settingsFile());
  EXPECT_EQ(sc.line().opens(), 1);
  EXPECT_EQ(sc.line().sentText(), "\r");
  EXPECT_EQ(sc.text(1, 1, 14), "===Proceed ...");
}

TEST(StartUp, ASilentModemNeverCostsAValidSettingsFile) {
  Scenario sc;
  // Clear To Send is awaited for 1 s before each character and never comes.
  const std::string mine = settingsFile(settings::commInit, ",CS1000");
  sc.writeFile("quendix.def", mine);
  sc.line().lines.cts = false;
  EXPECT_FALSE(sc.run().has_value());
  EXPECT_EQ(sc.readFile("quendix.def"), mine);
  EXPECT_FALSE(sc.fileExists("quendix.bak"));
  EXPECT_EQ(sc.line().opens(), 2);  // the first try and one retry
  EXPECT_FALSE(sc.platform().serial().isOpen());
  EXPECT_EQ(sc.text(1, 1, 14), "===Proceed ...");
  EXPECT_NE(sc.trimmedRow(2).find("*** The serial port could not be opened (Device Timeout)"),
            std::string::npos)
      << sc.dump();
  // Typing with the port closed does no harm.
  sc.typeAt(sc.now() + sec(1), "AT\r");
  EXPECT_FALSE(sc.run().has_value());
}

TEST(StartUp, ModemInitialisationIsSentWithACarriageReturn) {
  Scenario sc;
  sc.writeFile("quendix.def", settingsFile(settings::modemInit, "ATZ"));
  sc.run();
  EXPECT_EQ(sc.line().sentText(), "ATZ\r");
}

}  // namespace
}  // namespace scenario
