// The settings file on a real directory through the program's file system:
// the bytes on disk, reading back with the real item reader, and the backup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "builtin_file.h"
#include "platform/files/posix_file_system.h"
#include "settings/defaults.h"
#include "settings_test_env.h"

namespace settings_test {
namespace {

namespace fs = std::filesystem;

// A fresh empty directory with the program's file system on it.
class OnDisk : public ::testing::Test {
 protected:
  // Each test gets its own directory under GoogleTest's temporary directory, named after the test.
  // Removing it first clears anything left by an earlier run, so a test that expects no settings
  // file really starts with none. The file system is built with drive B mapped to that directory
  // and the directory passed as its second argument.
  void SetUp() override {
    dir_ =
        fs::path(::testing::TempDir()) /
        ("quendix_settings_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    disk_ = std::make_unique<platform::PosixFileSystem>(
        platform::PosixFileSystem::DriveMap{{'B', dir_.string()}}, dir_.string());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Reads in binary mode, so CR LF pairs and every other byte are compared exactly as they sit on
  // disk, not as text.
  std::string read(const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Binary mode plus the default truncation replaces any existing file with exactly these bytes.
  void write(const char* name, const std::string& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out << bytes;
  }
  // A context over the real file system, sharing the env's records and UI.
  settings::SettingsContext context(SettingsEnv& env) {
    // Builds the same fields as env.ctx, but with the real file system in place of the env's
    // in-memory one. Records, switches, printer, port and UI stay the env's, so shown lines still
    // collect in env.lines.
    return {env.defaults, env.applied, {env.switches.echoOn, env.switches.messagesOn}, *disk_, env.printer,
            &env.port,    env.ctx.ui};
  }

  fs::path dir_;
  std::unique_ptr<platform::PosixFileSystem> disk_;
};

// With an empty directory, loading reports created and writes the built-in text byte for byte.
// Nothing is shown to the user.
TEST_F(OnDisk, FirstRunCreatesTheBuiltInFile) {
  SettingsEnv env;
  auto ctx = context(env);
  EXPECT_EQ(settings::loadSettings(ctx), settings::LoadOutcome::created);
  EXPECT_EQ(read("quendix.def"), kBuiltInFile);
  EXPECT_EQ(fs::file_size(dir_ / "quendix.def"), 587u);
  EXPECT_TRUE(env.lines.empty());
}

// The values hold a CR LF pair, a comma and a leading space. A fresh env loading the written file
// must get defaults equal to the ones written, and the applied modem string must keep its line
// ends.
TEST_F(OnDisk, ValuesWithLineEndsAndCommasSurviveWritingAndReading) {
  SettingsEnv env;
  auto ctx = context(env);
  settings::setBuiltInValues(env.defaults);
  env.defaults.value[settings::modemInit] = "ATZ\r\nATS0=0,E1";
  env.defaults.value[settings::pacing] = " ?";
  env.defaults.label[settings::echo] = "Local echo";
  settings::writeSettingsFile(ctx);
  settings::ProgramDefaults written = env.defaults;

  SettingsEnv again;
  auto ctx2 = context(again);
  EXPECT_EQ(settings::loadSettings(ctx2), settings::LoadOutcome::loaded);
  EXPECT_EQ(again.defaults, written);
  EXPECT_EQ(again.applied.modemInit, "ATZ\r\nATS0=0,E1");
}

TEST_F(OnDisk, MalformedFileIsKeptBesideAnOlderBackup) {
  std::string broken = kBuiltInFile;
  // Replaces the last "INITIALIII" with "THE END", so the file no longer parses while everything
  // before that point stays intact.
  broken.replace(broken.rfind("INITIALIII"), 10, "THE END");
  write("quendix.def", broken);
  write("quendix.bak", "older");
  write("quendix.ba1", "oldest second");
  SettingsEnv env;
  auto ctx = context(env);
  // On reinitialising, the existing quendix.bak is left alone. The broken file replaces the
  // earlier quendix.ba1, the built-in file is written fresh, and two lines name both backups.
  EXPECT_EQ(settings::loadSettings(ctx), settings::LoadOutcome::reinitialized);
  EXPECT_EQ(read("quendix.bak"), "older");
  EXPECT_EQ(read("quendix.ba1"), broken);
  EXPECT_EQ(read("quendix.def"), kBuiltInFile);
  EXPECT_EQ(env.lines, (std::vector<std::string>{
                           "*** Re-initializing Default File ***",
                           "*** Your old file was kept as quendix.ba1 (quendix.bak holds an earlier one)"}));
}

TEST_F(OnDisk, DiskErrorWhileReadingReinitialises) {
  write("quendix.def", kBuiltInFile);
  // The fault is set after the good file is written, so only the program's own read fails. That is
  // enough for the good file to be moved to quendix.bak and the load to report reinitialized.
  disk_->setFault(platform::err::kDiskNotReady, platform::PosixFileSystem::FaultOn::Read);
  SettingsEnv env;
  auto ctx = context(env);
  EXPECT_EQ(settings::loadSettings(ctx), settings::LoadOutcome::reinitialized);
  EXPECT_EQ(read("quendix.bak"), kBuiltInFile);
}

TEST_F(OnDisk, FailedWriteLeavesTheOldFileWhole) {
  std::string mine = kBuiltInFile;
  // Changes the first "300" to "1200", so the file on disk differs from the built-in one and a
  // rewrite would be visible.
  mine.replace(mine.find("\"300\""), 5, "\"1200\"");
  write("quendix.def", mine);
  SettingsEnv env;
  auto ctx = context(env);
  // The load must succeed first; otherwise the settings being written would not come from this
  // file.
  ASSERT_EQ(settings::loadSettings(ctx), settings::LoadOutcome::loaded);
  disk_->setFault(platform::err::kDiskFull, platform::PosixFileSystem::FaultOn::Write);
  // The write fault makes writeSettingsFile throw PlatformError. The bytes of quendix.def must
  // stay exactly as they were before the attempt.
  EXPECT_THROW(settings::writeSettingsFile(ctx), platform::PlatformError);
  EXPECT_EQ(read("quendix.def"), mine);
}

}  // namespace
}  // namespace settings_test
