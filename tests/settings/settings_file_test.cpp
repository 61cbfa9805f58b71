// The settings file: the built-in file byte for byte, reading back what was
// written, labels kept, and the start-up paths (missing, malformed, unopenable).
#include <gtest/gtest.h>

#include "builtin_file.h"
#include "settings/defaults.h"
#include "settings_test_env.h"

namespace settings_test {
namespace {

using settings::LoadOutcome;

// With no file present, the built-in file is written without a beep, message or backup, and its
// values are applied.
TEST(SettingsFile, MissingFileWritesTheBuiltInFileSilentlyAndAtomically) {
  SettingsEnv env;
  EXPECT_EQ(settings::loadSettings(env.ctx), LoadOutcome::created);

  ASSERT_EQ(env.files.files.count("quendix.def"), 1u);
  const std::string& written = env.files.files["quendix.def"];
  // 31 lines of text plus the closing 0x1A byte.
  EXPECT_EQ(written.size(), 587u);
  EXPECT_EQ(written, kBuiltInFile);
  ASSERT_EQ(env.files.outputsOpened.size(), 1u);
  EXPECT_TRUE(env.files.outputsOpened[0].second) << "the settings file is replaced atomically";
  EXPECT_EQ(env.beeps, 0);
  EXPECT_TRUE(env.lines.empty());
  // There was nothing to keep.
  EXPECT_EQ(env.files.files.count("quendix.bak"), 0u);
  // Applied: the built-in open string and switches are in force.
  EXPECT_EQ(env.applied.portOpenString, "COM1:300,E,7,1,CS,DS");
  EXPECT_FALSE(env.switches.echoOn);
  EXPECT_EQ(env.applied.stripCount, 0);
}

// Loading the unchanged built-in file yields exactly the built-in values.
TEST(SettingsFile, BuiltInFileLoadsAsTheBuiltInValues) {
  SettingsEnv env;
  env.files.files["quendix.def"] = kBuiltInFile;
  EXPECT_EQ(settings::loadSettings(env.ctx), LoadOutcome::loaded);
  settings::ProgramDefaults builtIn;
  settings::setBuiltInValues(builtIn);
  EXPECT_EQ(env.defaults, builtIn);
  EXPECT_TRUE(env.files.outputsOpened.empty()) << "a good file is not rewritten";
}

// Writes changed labels and awkward values, then loads them into a fresh environment that holds
// only the written files.
TEST(SettingsFile, WhatIsWrittenReadsBackTheSame) {
  SettingsEnv env;
  settings::setBuiltInValues(env.defaults);
  env.defaults.label[settings::baudRate] = "Speed";
  env.defaults.label[settings::crSubst] = "Enter stands for";
  env.defaults.value[settings::baudRate] = "1200";
  // Quoted reading stops only at a quote, so these characters come back unchanged.
  env.defaults.value[settings::modemInit] = "ATZ\r\nATS0=0, E1";  // CR, LF and comma inside a value
  env.defaults.value[settings::pacing] = "?";
  env.defaults.value[settings::commInit] = ",CS,DS,LF";
  // The literal is split because "\x1bE" would read E as a further hex digit of the escape; the
  // explicit length 2 keeps both the escape byte and the E.
  env.defaults.value[settings::printInit] = std::string(
      "\x1b"
      "E",
      2);
  settings::writeSettingsFile(env.ctx);
  settings::ProgramDefaults written = env.defaults;

  SettingsEnv again;
  // Only the files are copied; the defaults and applied values start fresh.
  again.files.files = env.files.files;
  EXPECT_EQ(settings::loadSettings(again.ctx), LoadOutcome::loaded);
  EXPECT_EQ(again.defaults, written);
  EXPECT_EQ(again.applied.modemInit, "ATZ\r\nATS0=0, E1");
  // Pacing is applied on load, with its prefix.
  EXPECT_EQ(again.applied.pacingOption, "=P?");
}

TEST(SettingsFile, OtherLabelsAreKeptAndWrittenBack) {
  SettingsEnv env;
  std::string file = kBuiltInFile;
  auto replace = [&](const std::string& from, const std::string& to) {
    // Replaces the first occurrence, and each of these labels occurs only once.
    file.replace(file.find(from), from.size(), to);
  };
  replace("\"Baud rate\"", "\"Speed (bps)\"");
  replace("\"High inten.\"", "\"Bold colour\"");
  env.files.files["quendix.def"] = file;

  EXPECT_EQ(settings::loadSettings(env.ctx), LoadOutcome::loaded);
  EXPECT_EQ(env.defaults.label[settings::baudRate], "Speed (bps)");
  EXPECT_EQ(env.defaults.label[settings::highIntensity], "Bold colour");
  EXPECT_EQ(env.applied.hiColour, 15);

  settings::writeSettingsFile(env.ctx);
  // The file is written back byte for byte, custom labels included.
  EXPECT_EQ(env.files.files["quendix.def"], file);
}

// Files that make start-up re-initialise: the user's file is kept, as
// quendix.ba1 when quendix.bak already holds an earlier one (never replaced).
struct MalformedCase {
  const char* name;
  std::string content;
};

// rfind reaches the closing marker, leaving the first one intact.
std::string withoutLastMarker() {
  std::string f = kBuiltInFile;
  f.replace(f.rfind("INITIALIII"), 10, "INITIALIIX");
  return f;
}
// Keeps the first marker line and the next `pairs` lines, dropping the rest and the 0x1A. With 10
// the last pair kept is Replace #2; with 29 every pair is kept but not the closing marker.
std::string truncatedAfterPairs(int pairs) {
  size_t pos = 0;
  // Each pass moves pos past the next CR LF, and the first pass covers the marker line.
  for (int i = 0; i <= pairs; ++i) pos = kBuiltInFile.find("\r\n", pos) + 2;
  return kBuiltInFile.substr(0, pos);
}
std::string withQuoteInValue() {
  std::string f = kBuiltInFile;
  // 9 is the length of the quoted "CONNECT". The inserted quote ends the value early, so the
  // reader returns "CON" and the stray text shifts every item after it.
  f.replace(f.find("\"CONNECT\""), 9, "\"CON\"NECT\"");
  return f;
}

class Malformed : public ::testing::TestWithParam<MalformedCase> {};

// quendix.bak already exists, so the malformed file must go to quendix.ba1 without touching the
// older backup, and the built-in file takes its place.
TEST_P(Malformed, ReinitialisesAndKeepsTheUserFile) {
  SettingsEnv env;
  env.files.files["quendix.def"] = GetParam().content;
  env.files.files["quendix.bak"] = "an older backup";

  EXPECT_EQ(settings::loadSettings(env.ctx), LoadOutcome::reinitialized);

  EXPECT_EQ(env.beeps, 1);
  ASSERT_EQ(env.lines.size(), 2u);
  EXPECT_EQ(env.lines[0], "*** Re-initializing Default File ***");
  EXPECT_EQ(env.lines[1], "*** Your old file was kept as quendix.ba1 (quendix.bak holds an earlier one)");
  EXPECT_EQ(env.files.files["quendix.bak"], "an older backup");
  EXPECT_EQ(env.files.files["quendix.ba1"], GetParam().content);
  EXPECT_EQ(env.files.files["quendix.def"], kBuiltInFile);
  EXPECT_EQ(env.applied.portOpenString, "COM1:300,E,7,1,CS,DS");
}

// substr(14) drops the 14-byte first marker line (two quotes, ten letters, CR LF) so that a
// different first line can be put in front.
INSTANTIATE_TEST_SUITE_P(
    SettingsFile, Malformed,
    ::testing::Values(MalformedCase{"WrongFirstMarker", "\"INITIALIIX\"\r\n" + kBuiltInFile.substr(14)},
                      MalformedCase{"MarkerInLowerCase", "\"initialiii\"\r\n" + kBuiltInFile.substr(14)},
                      MalformedCase{"WrongLastMarker", withoutLastMarker()},
                      MalformedCase{"EndsInsideThePairs", truncatedAfterPairs(10)},
                      MalformedCase{"EndsBeforeTheLastMarker", truncatedAfterPairs(29)},
                      MalformedCase{"Empty", ""}, MalformedCase{"QuoteInsideAValue", withQuoteInValue()}),
    [](const auto& info) { return std::string(info.param.name); });

// A read error part-way through the pairs is treated like a malformed file.
TEST(SettingsFile, ReadFailureReinitialises) {
  SettingsEnv env;
  env.files.files["quendix.def"] = kBuiltInFile;
  env.files.failItemAfter = 5;  // a disk error in the middle of the pairs
  EXPECT_EQ(settings::loadSettings(env.ctx), LoadOutcome::reinitialized);
  // Only the first message is checked here.
  EXPECT_EQ(env.lines.at(0), "*** Re-initializing Default File ***");
}

// A name taken by a directory, a FIFO or a device is no settings file: it is
// neither read, moved nor replaced; the built-in values are in force.
TEST(SettingsFile, ANameThatIsNotAFileIsLeftAlone) {
  // A directory and any other non-regular kind must both be refused in the same way.
  for (platform::PathKind kind : {platform::PathKind::directory, platform::PathKind::other}) {
    SettingsEnv env;
    env.files.notFiles["quendix.def"] = kind;
    // A value set before loading, which must not survive.
    env.defaults.value[settings::echo] = "Y";  // whatever was there before
    EXPECT_EQ(settings::loadSettings(env.ctx), LoadOutcome::notAFile);
    EXPECT_EQ(env.lines, std::vector<std::string>{settings::kNotAFileMessage});
    EXPECT_EQ(env.beeps, 1);
    EXPECT_TRUE(env.files.files.empty());  // nothing written, nothing kept as quendix.bak
    EXPECT_TRUE(env.files.outputsOpened.empty());
    // The built-in "N" replaced it, so the built-ins are applied even though nothing was read or
    // written.
    EXPECT_EQ(env.defaults.value[settings::echo], "N");
    EXPECT_EQ(env.applied.portOpenString, "COM1:300,E,7,1,CS,DS");

    // Start-up's re-initialisation after a refused port leaves it alone too.
    env.lines.clear();
    settings::reinitializeSettingsFile(env.ctx);
    EXPECT_EQ(env.lines, std::vector<std::string>{settings::kNotAFileMessage});
    EXPECT_TRUE(env.files.files.empty());
  }
}

// A file that exists but cannot be opened is kept as quendix.bak before the built-in file is
// written, and this path neither beeps nor shows the re-initializing line.
TEST(SettingsFile, AFileThatCannotBeOpenedIsKeptBeforeItIsReplaced) {
  SettingsEnv env;
  env.files.files["quendix.def"] = "the user's settings";
  env.files.failOpenInput = platform::err::kDiskMediaError;
  EXPECT_EQ(settings::loadSettings(env.ctx), LoadOutcome::created);
  EXPECT_EQ(env.beeps, 0);
  EXPECT_EQ(env.lines, std::vector<std::string>{"*** Your old file was kept as quendix.bak"});
  EXPECT_EQ(env.files.files["quendix.bak"], "the user's settings");
  EXPECT_EQ(env.files.files["quendix.def"], kBuiltInFile);
}

// The written data is stored only on close, so a failed write leaves the earlier file in place,
// and the error reaches the caller with its code.
TEST(SettingsFile, WriteFailureIsThrownAndLeavesTheOldFile) {
  SettingsEnv env;
  env.files.files["quendix.def"] = kBuiltInFile;
  ASSERT_EQ(settings::loadSettings(env.ctx), LoadOutcome::loaded);
  env.defaults.value[settings::baudRate] = "1200";
  env.files.failWrite = platform::err::kDiskFull;
  try {
    settings::writeSettingsFile(env.ctx);
    // Reached only when writeSettingsFile returns normally.
    FAIL() << "no failure reported";
  } catch (const platform::PlatformError& e) {
    EXPECT_EQ(e.code(), platform::err::kDiskFull);
  }
  EXPECT_EQ(env.files.files["quendix.def"], kBuiltInFile);
}

// Writing the built-in defaults closes an open serial port first.
TEST(SettingsFile, WritingClosesTheSerialPortFirst) {
  SettingsEnv env;
  env.port.open("COM1:300,E,7,1,CS,DS");
  ASSERT_TRUE(env.port.isOpen());
  settings::loadBuiltInDefaults(env.ctx);
  EXPECT_FALSE(env.port.isOpen());
  // The port is closed exactly once.
  EXPECT_EQ(env.com1.closes(), 1);
}

// With no file present there is nothing to keep, so only the re-initializing line is shown before
// the built-in file is written.
TEST(SettingsFile, ReinitialisingWithoutAFileShowsOnlyTheMessage) {
  // Start-up's reaction to a failed port open after the file vanished.
  SettingsEnv env;
  settings::reinitializeSettingsFile(env.ctx);
  EXPECT_EQ(env.beeps, 1);
  EXPECT_EQ(env.lines, std::vector<std::string>{"*** Re-initializing Default File ***"});
  EXPECT_EQ(env.files.files["quendix.def"], kBuiltInFile);
}

}  // namespace
}  // namespace settings_test
