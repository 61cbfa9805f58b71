// Start-up of the whole program in virtual time: the start screens, the
// settings file, and every way the start-up opening of the port can go.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <vector>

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

// Columns 39-80 of rows 1-24 after an undisturbed first run: the title.
std::vector<std::string> cleanRightHalf() {
  Scenario clean;
  clean.run();
  std::vector<std::string> rows;
  for (int r = 1; r <= 24; ++r) rows.push_back(clean.text(r, 39, 42));
  return rows;
}

// Nothing a start-up message shows reaches into the title.
void expectTitleIntact(Scenario& sc) {
  static const std::vector<std::string> title = cleanRightHalf();
  for (int r = 1; r <= 24; ++r)
    EXPECT_EQ(sc.text(r, 39, 42), title[r - 1]) << "row " << r << "\n" << sc.dump();
}

// The left halves (columns 1-38) of the rows from `first` on, up to the
// first empty one, joined by blanks: a message as it was wrapped.
std::string leftHalfFrom(Scenario& sc, int first) {
  std::string joined;
  for (int r = first; r <= 24; ++r) {
    std::string part = sc.text(r, 1, 38);
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (part.empty()) break;
    joined += (joined.empty() ? "" : " ") + part;
  }
  return joined;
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
  // What happened to the file stays readable under "===Proceed ...", beside an intact title.
  EXPECT_EQ(sc.trimmedRow(2).substr(0, 38), "*** Re-initializing Default File ***");
  EXPECT_EQ(leftHalfFrom(sc, 3), "*** Your old file was kept as quendix.bak");
  EXPECT_EQ(sc.screen().row(), 5);
  EXPECT_EQ(sc.screen().col(), 1);
  expectTitleIntact(sc);
}

// A settings name taken by something that is not a file is left as it is;
// the program says so and runs on the built-in values.
TEST(StartUp, ASettingsNameThatIsNotAFileIsLeftAlone) {
  const std::vector<std::pair<std::string, std::function<void(const std::filesystem::path&)>>> cases = {
      {"directory", [](const auto& p) { std::filesystem::create_directory(p); }},
      {"FIFO", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"device", [](const auto& p) { std::filesystem::create_symlink("/dev/null", p); }},
  };
  for (const auto& [what, make] : cases) {
    Scenario sc;
    const auto path = sc.dir() / "quendix.def";
    make(path);
    const auto type = std::filesystem::symlink_status(path).type();
    EXPECT_FALSE(sc.run().has_value()) << what;
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), type) << what;
    EXPECT_FALSE(sc.fileExists("quendix.bak")) << what;
    EXPECT_EQ(sc.text(1, 1, 14), "===Proceed ...") << what;
    EXPECT_EQ(leftHalfFrom(sc, 2), settings::kNotAFileMessage) << what << "\n" << sc.dump();
    EXPECT_EQ(sc.line().sentText(), "\r") << what;  // the port opened with the built-in values
    expectTitleIntact(sc);
  }
}

// A directory where nothing can be written: the disk-error message and a key
// twice, then the built-in values without a file, said under "===Proceed ...".
TEST(StartUp, ASettingsFileThatCannotBeWrittenLeavesTheBuiltInsInForce) {
  Scenario sc;
  sc.files().setFault(platform::err::kWriteProtected, platform::PosixFileSystem::FaultOn::Open, true);
  sc.keyAt(sec(5), "x");
  sc.keyAt(sec(10), "x");
  EXPECT_FALSE(sc.run().has_value());
  EXPECT_FALSE(sc.fileExists("quendix.def"));
  EXPECT_EQ(sc.text(1, 1, 14), "===Proceed ...") << sc.dump();
  EXPECT_EQ(
      leftHalfFrom(sc, 2),
      "*** Going on with the built-in settings; quendix.def was not written (Disk Write Protect). "
      "*** quendix.key could not be written (Disk Write Protect); the function keys are empty for this run.")
      << sc.dump();
  EXPECT_EQ(sc.line().sentText(), "\r");
  expectTitleIntact(sc);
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
  // The first try runs out after 1 s; the retry is announced on row 25 while it waits 2 s.
  std::string row25, row1;
  sc.at(sec(2), [&] {
    row25 = sc.trimmedRow(25);
    row1 = sc.row(1);
  });
  EXPECT_FALSE(sc.run().has_value());
  EXPECT_NE(row25.find("*** The serial port did not answer; trying again ..."), std::string::npos) << row25;
  EXPECT_EQ(row1.substr(38, 40), "     MAKE SURE THAT YOUR MODEM IS ON    ");
  EXPECT_EQ(sc.readFile("quendix.def"), mine);
  EXPECT_FALSE(sc.fileExists("quendix.bak"));
  EXPECT_EQ(sc.line().opens(), 2);  // the first try and one retry
  EXPECT_FALSE(sc.platform().serial().isOpen());
  EXPECT_EQ(sc.text(1, 1, 14), "===Proceed ...");
  EXPECT_EQ(leftHalfFrom(sc, 2),
            "*** The serial port could not be opened (Device Timeout); going on without it. Check "
            "the modem, then restart.")
      << sc.dump();
  expectTitleIntact(sc);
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
