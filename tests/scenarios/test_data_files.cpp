// The program's own data files (quendix.def, quendix.dir) when their names are
// taken by something that is not a file, or when they cannot be written: the
// program says so and goes on; nothing on disk is replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialing/directory_file.h"
#include "platform/error.h"
#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"
#include "settings/defaults.h"

namespace scenario {
namespace {

using namespace platform::scan;
const std::string kEsc(1, '\x1b');

using Maker = std::function<void(const std::filesystem::path&)>;

// Names taken by a directory, a FIFO and a link to a device.
const std::vector<std::pair<std::string, Maker>>& notFiles() {
  static const std::vector<std::pair<std::string, Maker>> cases = {
      {"directory", [](const auto& p) { std::filesystem::create_directory(p); }},
      {"FIFO", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"device", [](const auto& p) { std::filesystem::create_symlink("/dev/null", p); }},
  };
  return cases;
}

// Alt-F with a baud rate of 1200, ok, made permanent.
void saveNewBaud(Scenario& sc, Micros t) {
  sc.extendedKeyAt(t, kAltF);
  press(sc, t + ms(500), {"1", "2", "0", "0", "\r", kEsc, "\r", "Y", "Y"});
}

TEST(DataFiles, AlternateFSavesWhereTheSettingsFileIsNotAFileSaysSoAndGoesOn) {
  for (const auto& [what, make] : notFiles()) {
    Scenario sc;
    const auto path = sc.dir() / "quendix.def";
    make(path);
    const auto type = std::filesystem::symlink_status(path).type();
    saveNewBaud(sc, sec(1));
    sc.line().sendAt(sec(6), "still here");
    EXPECT_FALSE(sc.run().has_value()) << what << "\n" << sc.dump();
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), type) << what;
    EXPECT_TRUE(sc.screenContains("*** quendix.def could not be written (")) << what << "\n" << sc.dump();
    EXPECT_TRUE(sc.screenContains("still here")) << what << "\n" << sc.dump();
    EXPECT_TRUE(sc.platform().serial().isOpen()) << what;
    EXPECT_EQ(sc.platform().serial().format().baud, 1200) << what;
  }
}

// A directory where nothing can be written: the new values hold for the run.
TEST(DataFiles, AlternateFSavesIntoAReadOnlyDirectorySaysSoAndGoesOn) {
  Scenario sc;
  std::string before;
  sc.at(sec(1), [&] {
    before = sc.readFile("quendix.def");
    sc.files().setFault(platform::err::kWriteProtected, platform::PosixFileSystem::FaultOn::OpenWrite, true);
  });
  saveNewBaud(sc, sec(2));
  EXPECT_FALSE(sc.run().has_value());
  EXPECT_EQ(sc.readFile("quendix.def"), before);
  EXPECT_TRUE(
      sc.screenContains("*** quendix.def could not be written (Disk Write Protect); the new values hold"))
      << sc.dump();
  EXPECT_FALSE(sc.screenContains("Correct and hit any key")) << sc.dump();
  EXPECT_EQ(sc.platform().serial().format().baud, 1200);
  EXPECT_EQ(sc.line().opens(), 2);  // the start and the editor's reopening: no restart
}

TEST(DataFiles, TheDialingDirectoryWhereItIsNotAFileIsShownAndNotSaved) {
  for (const auto& [what, make] : notFiles()) {
    Scenario sc;
    const auto path = sc.dir() / "quendix.dir";
    make(path);
    const auto type = std::filesystem::symlink_status(path).type();
    sc.extendedKeyAt(sec(1), kAltD);
    std::string page;
    sc.at(sec(2), [&] { page = sc.dump(); });
    sc.typeAt(sec(3), "X\r");
    EXPECT_FALSE(sc.run().has_value()) << what << "\n" << sc.dump();
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), type) << what;
    EXPECT_NE(page.find("===DIALING DIRECTORY "), std::string::npos) << what << "\n" << page;
    EXPECT_NE(page.find("*** quendix.dir is not a regular file; the directory is not saved."),
              std::string::npos)
        << what << "\n"
        << page;
    EXPECT_EQ(sc.trimmedRow(1), "===Proceed ...") << what << "\n" << sc.dump();
  }
}

TEST(DataFiles, ADirectoryChangeThatCannotBeWrittenIsSaidAndTheFileKept) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltD);
  sc.typeAt(sec(2), "X\r");
  std::string before;
  sc.at(sec(3), [&] {
    before = sc.readFile("quendix.dir");
    sc.files().setFault(platform::err::kWriteProtected, platform::PosixFileSystem::FaultOn::OpenWrite, true);
  });
  sc.extendedKeyAt(sec(4), kAltD);
  sc.typeAt(sec(5), "R\r");
  sc.typeAt(sec(6), "M\r");
  sc.typeAt(sec(7), "ATDP\r");
  std::string page;
  sc.at(sec(9), [&] { page = sc.dump(); });
  sc.typeAt(sec(10), "X\r");
  EXPECT_FALSE(sc.run().has_value()) << sc.dump();
  EXPECT_EQ(sc.readFile("quendix.dir"), before);
  EXPECT_NE(page.find("*** quendix.dir could not be written (Disk Write Protect); not saved."),
            std::string::npos)
      << page;
  EXPECT_EQ(sc.line().opens(), 1);
}

TEST(DataFiles, AForeignDirectoryFileKeptAsDbkIsAnnounced) {
  Scenario sc;
  sc.writeFile("quendix.dir", "this is somebody else's file\r\n");
  sc.extendedKeyAt(sec(1), kAltD);
  std::string page;
  sc.at(sec(2), [&] { page = sc.dump(); });
  sc.typeAt(sec(3), "X\r");
  sc.run(sec(5));
  EXPECT_EQ(sc.readFile("quendix.dbk"), "this is somebody else's file\r\n");
  EXPECT_NE(page.find("*** Your old quendix.dir was kept as quendix.dbk"), std::string::npos) << page;
}

// Settings that name a port the machine can never have (saved by Alt-F) do
// not lock the user out: the built-in port is used for the run, the rest of
// the settings hold, the file is left as it is and the start says so.
TEST(DataFiles, ASettingsPortThatCannotExistIsReplacedForTheRun) {
  for (const std::string port : {"COM3:", "lpt1:"}) {
    Scenario sc;
    settings::ProgramDefaults d;
    settings::setBuiltInValues(d);
    d.value[settings::commPort] = port;
    d.value[settings::baudRate] = "1200";
    const std::string mine = settings::settingsFileText(d) + "\x1a";
    sc.writeFile("quendix.def", mine);
    EXPECT_FALSE(sc.run().has_value()) << port << "\n" << sc.platform().failureReport();
    EXPECT_EQ(sc.readFile("quendix.def"), mine) << port;
    EXPECT_FALSE(sc.fileExists("quendix.bak")) << port;
    EXPECT_TRUE(sc.platform().serial().isOpen()) << port;
    EXPECT_EQ(sc.platform().serial().format().baud, 1200) << port;
    EXPECT_TRUE(sc.screenContains("*** quendix.def names the port")) << port << "\n" << sc.dump();
    EXPECT_EQ(sc.text(1, 1, 14), "===Proceed ...") << port;
  }
}

// A serial adapter that could exist but is missing still ends the program,
// the settings untouched.
TEST(DataFiles, AMissingAdapterNamedInTheSettingsStillEnds) {
  Scenario sc;
  settings::ProgramDefaults d;
  settings::setBuiltInValues(d);
  d.value[settings::commPort] = "COM2:";
  const std::string mine = settings::settingsFileText(d) + "\x1a";
  sc.writeFile("quendix.def", mine);
  sc.platform().endpoints().failOpen = platform::err::kDeviceUnavailable;
  EXPECT_TRUE(sc.run().has_value());
  EXPECT_EQ(sc.readFile("quendix.def"), mine);
}

// A permanent baud the port refuses: the editor keeps the user's earlier
// settings as quendix.bak; the next start keeps the refused file beside it as
// quendix.ba1, never over it, and says so.
TEST(DataFiles, TheBackupOfTheLastGoodSettingsSurvivesTheNextStart) {
  Scenario sc;
  settings::ProgramDefaults d;
  settings::setBuiltInValues(d);
  d.value[settings::modemInit] = "ATZ";
  const std::string earlier = settings::settingsFileText(d) + "\x1a";
  sc.writeFile("quendix.def", earlier);
  sc.extendedKeyAt(sec(1), kAltF);
  // Baud 1000, ok, permanent; the port refuses it; the second pass is cancelled.
  const Micros t = press(sc, sec(2), {"1", "0", "0", "0", "\r", kEsc, "\r", "Y", "Y"});
  press(sc, t + ms(200), {kEsc, "\r", "N"});
  EXPECT_FALSE(sc.run(sec(30)).has_value());
  ASSERT_EQ(sc.readFile("quendix.bak"), earlier);
  const std::string refused = sc.readFile("quendix.def");
  ASSERT_NE(refused.find("\"Baud rate\",\"1000\""), std::string::npos);

  EXPECT_FALSE(sc.run(sec(30)).has_value());  // the next start, in the same directory
  EXPECT_EQ(sc.readFile("quendix.bak"), earlier);
  EXPECT_EQ(sc.readFile("quendix.ba1"), refused);
  EXPECT_TRUE(sc.screenContains("*** Your old file was kept as")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("quendix.ba1")) << sc.dump();
  EXPECT_TRUE(sc.platform().serial().isOpen());
}

// Control characters in a directory record (a file from elsewhere, or a
// damaged one) are shown as their glyphs: no bell, no line feed, the page intact.
TEST(DataFiles, ControlCharactersInADirectoryRecordAreShownNotActedOn) {
  Scenario sc;
  dialing::DirectoryFile file;
  file.initialise("AT\aDT", "", "", 1, dialing::kEntryCount);
  dialing::DirectoryEntry e = dialing::emptyEntry();
  e.name = dialing::leftIn("A\aB\rC\nD\bE\x1b[2J", 24);
  file.setRecord(1 + dialing::kHeaderRecords, e);
  sc.writeFile("quendix.dir", file.bytes());
  sc.extendedKeyAt(sec(1), kAltD);
  std::string row1, row5, row6;
  sc.at(sec(2), [&] {
    row1 = sc.row(1);
    row5 = sc.row(5);
    row6 = sc.row(6);
  });
  sc.typeAt(sec(3), "X\r");
  sc.run(sec(5));
  EXPECT_EQ(row5.substr(0, 16), " 1-A\aB\rC\nD\bE\x1b[2J") << row5;
  EXPECT_EQ(row6.substr(0, 3), " 2-") << row6;
  EXPECT_EQ(row1.substr(54, 5), "AT\aDT") << row1;
  int sounds = 0;  // the beep of Alt-D only: no bell from the record
  for (const auto& p : sc.platform().sounds().played) sounds += p.at >= sec(1) && p.at < sec(3) ? 1 : 0;
  EXPECT_EQ(sounds, 1);
}

}  // namespace
}  // namespace scenario
