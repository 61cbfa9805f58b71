// Names a remote offers for downloads: the safe component, never an
// overwrite, recovery only of a shorter regular file, nothing outside the
// directory; on a real temporary directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/error.h"
#include "platform/files/posix_file_system.h"
#include "transfer/download_names.h"

namespace transfer {
namespace {

namespace fs = std::filesystem;
using platform::PlatformError;

struct NameCase {
  std::string offered;
  std::string name;
  bool changed;
};

// Each offered text must come back as one plain component, the 14 cases checked in turn.
// Separators are `/` and also `\`, so only `x` or `y.bin` remains. Empty, `.`, `..` and `a/..`
// fall back to DOWNLOAD. A leading dot is dropped. ESC, tab and `?` each become `_`. A trailing
// dot and space are dropped. The long case keeps 97 `a`s plus `.gz`, 100 characters in all; only
// the last extension survives.
TEST(SafeDownloadName, KeepsOnlyAPlainLastComponent) {
  const NameCase cases[] = {
      {"report.txt", "report.txt", false},
      {"../../etc/x", "x", true},
      {"/tmp/x", "x", true},
      {"dir\\sub\\y.bin", "y.bin", true},
      {"", "DOWNLOAD", true},
      {".", "DOWNLOAD", true},
      {"..", "DOWNLOAD", true},
      {"a/..", "DOWNLOAD", true},
      {".bashrc", "bashrc", true},
      {"evil\x1b[2Jname", "evil_[2Jname", true},
      {"tab\there", "tab_here", true},
      {"what?.txt", "what_.txt", true},
      {"trailing. ", "trailing", true},
      {std::string(300, 'a') + ".tar.gz", std::string(100 - 3, 'a') + ".gz", true},
  };
  for (const NameCase& c : cases) {
    const SafeName got = safeDownloadName(c.offered);
    EXPECT_EQ(got.name, c.name) << c.offered;
    // Changed is judged by a non-empty reason, so a rewritten name must carry one and an unchanged
    // name must carry none.
    EXPECT_EQ(!got.reason.empty(), c.changed) << c.offered;
    EXPECT_EQ(got.name.find('/'), std::string::npos);
  }
}

// Each test gets its own fresh temporary root, with drive B mapped to root/dl. The root is removed
// with everything in it afterwards.
class DownloadTargetTest : public ::testing::Test {
 protected:
  // root_ is declared before files_, so it is already set when files_ is built from it. The dl
  // directory itself is only created in the body.
  DownloadTargetTest() : root_(makeTemp()), files_({{'B', root_ + "/dl"}}, root_) {
    fs::create_directory(root_ + "/dl");
  }
  ~DownloadTargetTest() override { fs::remove_all(root_); }

  static std::string makeTemp() {
    std::string tmpl = (fs::temp_directory_path() / "qdl-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the writable buffer and creates that directory.
    return mkdtemp(tmpl.data());
  }
  std::string dl(const std::string& name) const { return root_ + "/dl/" + name; }
  // Writes straight to the directory, past files_, so a test can plant an existing file.
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(dl(name), std::ios::binary) << bytes;
  }
  std::string get(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Goes through openDownloadTarget, the path a transfer uses, which may still move the target to
  // another name (see the race test).
  void write(DownloadTarget& t, const std::string& bytes) {
    auto f = openDownloadTarget(files_, 'B', t);
    f->write(bytes);
    f->close();
  }

  std::string root_;
  platform::PosixFileSystem files_;
};

TEST_F(DownloadTargetTest, AFreshNameIsCreatedAsOfferedWithoutAnEndMark) {
  // Drive B, offered length 3, recovery not allowed. A free name is taken as offered, with
  // resumeAt 0 and no notice.
  DownloadTarget t = chooseDownloadTarget(files_, 'B', "data.bin", 3, false);
  EXPECT_EQ(t, (DownloadTarget{DownloadTarget::Kind::fresh, "data.bin", 0, ""}));
  write(t, "abc");
  EXPECT_EQ(get(dl("data.bin")), "abc");
}

TEST_F(DownloadTargetTest, AnExistingFileIsNeverOverwritten) {
  put("data.bin", "old");
  put("data.bin.1", "older");
  // data.bin and data.bin.1 are both taken, so the suffix counts on to .2.
  DownloadTarget t = chooseDownloadTarget(files_, 'B', "data.bin", 3, false);
  EXPECT_EQ(t.name, "data.bin.2");
  EXPECT_EQ(t.notice, "data.bin exists: saved as data.bin.2");
  write(t, "new");
  EXPECT_EQ(get(dl("data.bin")), "old");
  EXPECT_EQ(get(dl("data.bin.1")), "older");
  EXPECT_EQ(get(dl("data.bin.2")), "new");
}

TEST_F(DownloadTargetTest, RecoveryResumesOnlyAShorterRegularFile) {
  put("part.bin", "0123");
  // The file holds 4 bytes and 10 are offered, so it resumes at 4. The 6 bytes written are
  // appended, giving all 10.
  DownloadTarget t = chooseDownloadTarget(files_, 'B', "part.bin", 10, true);
  EXPECT_EQ(t.kind, DownloadTarget::Kind::resume);
  EXPECT_EQ(t.resumeAt, 4u);
  write(t, "456789");
  EXPECT_EQ(get(dl("part.bin")), "0123456789");

  // Not shorter, or not offered: a new name.
  EXPECT_EQ(chooseDownloadTarget(files_, 'B', "part.bin", 10, true).name, "part.bin.1");
  // The file now holds all 10 bytes, so it is no longer shorter. Without recovery, even an offer
  // of 20 gets a new name.
  EXPECT_EQ(chooseDownloadTarget(files_, 'B', "part.bin", 20, false).name, "part.bin.1");
}

TEST_F(DownloadTargetTest, ALinkIsNeverFollowedNorResumed) {
  const std::string outside = root_ + "/outside";
  std::ofstream(outside) << "keep";
  ASSERT_EQ(symlink(outside.c_str(), dl("link").c_str()), 0);
  // A link counts as taken even with recovery allowed and a longer offer. The data goes to link.1
  // and the target outside stays intact.
  DownloadTarget t = chooseDownloadTarget(files_, 'B', "link", 100, true);
  EXPECT_EQ(t.kind, DownloadTarget::Kind::fresh);
  EXPECT_EQ(t.name, "link.1");
  write(t, "x");
  EXPECT_EQ(get(outside), "keep");
  // The file system itself refuses to resume or create through the link name.
  EXPECT_THROW(files_.resumeDownload('B', "link"), PlatformError);
  EXPECT_THROW(files_.createDownload('B', "link"), PlatformError);
}

TEST_F(DownloadTargetTest, HostileNamesStayInsideTheDirectory) {
  // sub/../../y reduces to y. Empty and `..` both become DOWNLOAD, so the second gets DOWNLOAD.1,
  // and /tmp/x after ../../etc/x gets x.1.
  for (const char* offered : {"../../etc/x", "/tmp/x", "", "..", "sub/../../y"}) {
    DownloadTarget t = chooseDownloadTarget(files_, 'B', offered, 1, false);
    EXPECT_FALSE(t.notice.empty()) << offered;
    write(t, "z");
  }
  EXPECT_FALSE(fs::exists(root_ + "/x"));
  EXPECT_FALSE(fs::exists(root_ + "/y"));
  EXPECT_EQ(get(dl("x")), "z");
  EXPECT_EQ(get(dl("x.1")), "z");
  EXPECT_EQ(get(dl("DOWNLOAD")), "z");
  EXPECT_EQ(get(dl("DOWNLOAD.1")), "z");
  EXPECT_EQ(get(dl("y")), "z");
}

TEST_F(DownloadTargetTest, ANameTakenAfterTheChoiceMovesToTheNextFreeOne) {
  // The choice is made while race.bin is free. The file then appears before the open, and
  // openDownloadTarget writes the new name back into t.
  DownloadTarget t = chooseDownloadTarget(files_, 'B', "race.bin", 1, false);
  put("race.bin", "theirs");
  write(t, "ours");
  EXPECT_EQ(t.name, "race.bin.1");
  EXPECT_EQ(get(dl("race.bin")), "theirs");
  EXPECT_EQ(get(dl("race.bin.1")), "ours");
}

TEST_F(DownloadTargetTest, BadComponentsAreRefusedByTheFileSystem) {
  // Names that are not one plain component are refused at the file-system level, not only by
  // safeDownloadName.
  for (const char* bad : {"", ".", "..", "a/b"}) {
    EXPECT_THROW(files_.createDownload('B', bad), PlatformError) << bad;
    EXPECT_THROW(files_.downloadKind('B', bad, nullptr), PlatformError) << bad;
  }
}

}  // namespace
}  // namespace transfer
