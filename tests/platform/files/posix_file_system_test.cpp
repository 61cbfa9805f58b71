// The POSIX file system on a temporary directory per test: drives, names,
// sequential and random files, listing, directories and error codes.
#include "platform/files/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/error.h"
#include "platform/error_code.h"
#include "platform/files/end_marks.h"
#include "temp_dir.h"

namespace platform {
namespace {

using files_test::slurp;
using files_test::spit;
using files_test::TempDir;
using namespace std::string_literals;

using testing::codeOf;

// A start-up directory with drives A:-C: on it (the defaults) and D: on a subdirectory.
class FileSystemTest : public ::testing::Test {
 protected:
  FileSystemTest()
      : fs_({{'A', tmp_.path()}, {'B', tmp_.path()}, {'C', tmp_.path()}, {'D', tmp_ / "d"}}, tmp_.path()) {
    std::filesystem::create_directory(tmp_ / "d");
  }
  void writeText(std::string_view name, std::string_view text, bool atomic = false) {
    auto f = fs_.openOutput(name, atomic);
    f->write(text);
    f->close();
  }
  TempDir tmp_;
  PosixFileSystem fs_;
};

TEST_F(FileSystemTest, ClosingWritesExactlyOneCtrlZ) {
  writeText("quendix.def", "\"INITIALIII\"\r\n");
  EXPECT_EQ(slurp(tmp_ / "quendix.def"), "\"INITIALIII\"\r\n\x1a");
  auto f = fs_.openOutput("B:EMPTY.TXT");
  f->close();
  f->close();  // a second close adds nothing
  EXPECT_EQ(slurp(tmp_ / "EMPTY.TXT"), "\x1a");
}

TEST_F(FileSystemTest, AppendResumesAtTheCtrlZOfTheLastBlock) {
  struct Case {
    std::string before;
    std::string after;  // once "NEW" is appended and the file closed
  };
  const std::string block(128, 'a');
  const Case cases[] = {
      {"", "NEW\x1a"},
      {"old\x1a", "oldNEW\x1a"},
      {"old\x1a\x1a\x1a", "oldNEW\x1a"},
      {"old", "oldNEW\x1a"},                             // no end mark: at the end
      {"x\x1ay" + block, "x\x1ay" + block + "NEW\x1a"},  // a Ctrl-Z of an earlier block stays
      {block + "\x1a", block + "NEW\x1a"},               // the mark alone in the last block
      {block.substr(0, 127) + "\x1a" + "tail", block.substr(0, 127) + "\x1a" + "tailNEW\x1a"},
  };
  for (const Case& c : cases) {
    spit(tmp_ / "LOG.TXT", c.before);
    auto f = fs_.openAppend("B:LOG.TXT");
    f->write("NEW");
    f->close();
    EXPECT_EQ(slurp(tmp_ / "LOG.TXT"), c.after) << c.before.size();
  }
}

// The program's own file resumes before its end mark when it is still the
// text it left and that mark; any other file as the first Ctrl-Z rule says.
TEST_F(FileSystemTest, AppendingAfterOwnTextKeepsACtrlZOfTheText) {
  struct Case {
    std::string before;
    uint64_t textEnd;
    std::string after;
  };
  const Case cases[] = {
      {"abc\x1a"
       "def\x1a",
       7,
       "abc\x1a"
       "defNEW\x1a"},  // the remote's Ctrl-Z stays
      {"abc\x1a"
       "def\x1a"
       "x",
       7, "abcNEW\x1a"},  // changed since: the first Ctrl-Z
      {"abc\x1a"
       "defg",
       7, "abcNEW\x1a"},  // no end mark where it was left
  };
  for (const Case& c : cases) {
    spit(tmp_ / "CZ.TXT", c.before);
    auto f = fs_.openAppendAfter("B:CZ.TXT", c.textEnd);
    f->write("NEW");
    f->close();
    EXPECT_EQ(slurp(tmp_ / "CZ.TXT"), c.after) << c.before;
  }
}

TEST_F(FileSystemTest, RepeatedAppendsKeepOneEndMark) {
  for (int i = 0; i < 3; ++i) {
    auto f = fs_.openAppend("B:SCRNDUMP.QDX");
    f->write("dump\r\n");
    f->close();
  }
  EXPECT_EQ(slurp(tmp_ / "SCRNDUMP.QDX"), "dump\r\ndump\r\ndump\r\n\x1a");
}

TEST_F(FileSystemTest, KindTellsFilesFromDirectoriesAndDevices) {
  spit(tmp_ / "FILE.TXT", "x");
  std::filesystem::create_directory(tmp_ / "SUB");
  ASSERT_EQ(::mkfifo((tmp_ / "PIPE").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", tmp_ / "NUL.DEV");
  std::filesystem::create_symlink(tmp_ / "FILE.TXT", tmp_ / "LINK.TXT");
  EXPECT_EQ(fs_.kind("file.txt"), PathKind::regular);
  EXPECT_EQ(fs_.kind("B:LINK.TXT"), PathKind::regular);  // a link counts as what it points to
  EXPECT_EQ(fs_.kind("SUB"), PathKind::directory);
  EXPECT_EQ(fs_.kind("PIPE"), PathKind::other);
  EXPECT_EQ(fs_.kind("NUL.DEV"), PathKind::other);
  EXPECT_EQ(fs_.kind("NONE.TXT"), PathKind::missing);
  EXPECT_EQ(fs_.kind("Q:FILE.TXT"), PathKind::missing);  // an unmapped drive
}

TEST_F(FileSystemTest, NamesMatchExistingFilesWithoutRegardToCase) {
  std::filesystem::create_directory(tmp_ / "Letters");
  spit(tmp_ / "Letters/may.txt", "hello\r\n\x1a");
  auto in = fs_.openInput("b:\\LETTERS\\MAY.TXT");
  EXPECT_EQ(in->readLine(), "hello");
  EXPECT_TRUE(in->eof());
  writeText("B:\\letters\\May.Txt", "bye");  // replaces the same file
  EXPECT_EQ(slurp(tmp_ / "Letters/may.txt"), "bye\x1a");
  EXPECT_TRUE(fs_.exists("B:\\LETTERS\\MAY.TXT"));
  EXPECT_FALSE(fs_.exists("B:\\LETTERS"));  // a directory is not a file
  EXPECT_EQ(fs_.size("B:\\letters\\MAY.txt"), 4u);
  writeText("B:NEWFILE.TXT", "");  // new names are spelled as given
  EXPECT_TRUE(std::filesystem::exists(tmp_ / "NEWFILE.TXT"));
}

TEST_F(FileSystemTest, DrivesMapToTheirDirectoriesAndKeepTheirOwnCurrentDirectory) {
  std::filesystem::create_directories(tmp_ / "d/SUB");
  writeText("D:FILE.TXT", "d");
  EXPECT_EQ(slurp(tmp_ / "d/FILE.TXT"), "d\x1a");
  EXPECT_FALSE(fs_.exists("B:FILE.TXT"));

  EXPECT_EQ(fs_.changeDirectory("D:\\sub"), 0);
  std::string cwd = "junk";
  EXPECT_EQ(fs_.currentDirectory('d', cwd), 0);
  EXPECT_EQ(cwd, "SUB");  // as spelled on the disk
  writeText("D:IN.TXT", "i");
  EXPECT_TRUE(std::filesystem::exists(tmp_ / "d/SUB/IN.TXT"));
  EXPECT_EQ(fs_.currentDirectory('B', cwd), 0);
  EXPECT_EQ(cwd, "");             // B: still at its root
  writeText("quendix.key", "k");  // names without a drive stay in the start-up directory
  EXPECT_TRUE(std::filesystem::exists(tmp_ / "quendix.key"));

  EXPECT_EQ(fs_.changeDirectory("D:.."), 0);
  EXPECT_EQ(fs_.currentDirectory('D', cwd), 0);
  EXPECT_EQ(cwd, "");
  EXPECT_EQ(fs_.changeDirectory("D:\\NOSUCH"), 3);
  EXPECT_EQ(fs_.changeDirectory("D:\\FILE.TXT"), 3);  // a file is no directory
  EXPECT_EQ(fs_.changeDirectory("D:\\.."), 3);        // above the root
  EXPECT_EQ(fs_.changeDirectory("Q:\\"), 15);
  EXPECT_EQ(fs_.currentDirectory('Q', cwd), 15);
  EXPECT_TRUE(fs_.driveExists('c'));
  EXPECT_FALSE(fs_.driveExists('Q'));
  EXPECT_EQ(codeOf([&] { fs_.openInput("Q:X"); }), err::kBadFileName);
  EXPECT_GT(fs_.freeBytes('B'), 0u);
  EXPECT_EQ(codeOf([&] { fs_.freeBytes('Q'); }), err::kDiskNotReady);
}

TEST_F(FileSystemTest, ADriveWhoseDirectoryHasGoneIsNotReady) {
  PosixFileSystem fs({{'E', tmp_ / "unplugged"}}, tmp_.path());
  EXPECT_EQ(codeOf([&] { fs.openInput("E:X.TXT"); }), err::kDiskNotReady);
  EXPECT_EQ(codeOf([&] { fs.openOutput("E:X.TXT"); }), err::kDiskNotReady);
  EXPECT_EQ(codeOf([&] { fs.freeBytes('E'); }), err::kDiskNotReady);
  EXPECT_EQ(codeOf([&] { fs_.openInput("B:NOSUCH.TXT"); }), err::kFileNotFound);
}

TEST_F(FileSystemTest, NoNameReachesAboveItsDrive) {
  spit(tmp_ / "outside.txt", "secret");
  EXPECT_EQ(codeOf([&] { fs_.openInput("D:..\\outside.txt"); }), err::kBadFileName);
  EXPECT_EQ(codeOf([&] { fs_.openOutput("D:\\..\\outside.txt"); }), err::kBadFileName);
  EXPECT_EQ(codeOf([&] { fs_.remove("D:\\x\\..\\..\\outside.txt"); }), err::kBadFileName);
  EXPECT_EQ(codeOf([&] { fs_.openInput("..\\x"); }), err::kBadFileName);
  EXPECT_EQ(codeOf([&] { fs_.list("D:..\\*.*"); }), err::kBadFileName);
  EXPECT_EQ(slurp(tmp_ / "outside.txt"), "secret");
  spit(tmp_ / "d/in.txt", "ok");
  EXPECT_TRUE(fs_.exists("D:\\x\\..\\in.txt"));  // ".." inside the drive is fine
}

TEST_F(FileSystemTest, BadNamesAre64) {
  for (const char* name : {"B:", "B:\\", "B:A*B", "B:A?", "B:\\DIR\\", "", "B:A|B"})
    EXPECT_EQ(codeOf([&] { fs_.openOutput(name); }), err::kBadFileName) << name;
}

TEST_F(FileSystemTest, AtomicOutputReplacesTheTargetOnlyWhenClosed) {
  writeText("quendix.dir", "old");
  {
    auto f = fs_.openOutput("QUENDIX.DIR", true);
    f->write("half of the new");
    EXPECT_EQ(slurp(tmp_ / "quendix.dir"), "old\x1a");
  }  // destroyed without close: dropped
  EXPECT_EQ(slurp(tmp_ / "quendix.dir"), "old\x1a");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp_.path()), {}),
            2);  // d/ and the file: no temp left

  writeText("QUENDIX.DIR", "new", true);
  EXPECT_EQ(slurp(tmp_ / "quendix.dir"), "new\x1a");

  // A full disk at the end mark leaves the old file too.
  auto f = fs_.openOutput("quendix.dir", true);
  f->write("newer");
  fs_.setFault(err::kDiskFull);
  EXPECT_EQ(codeOf([&] { f->close(); }), err::kDiskFull);
  EXPECT_EQ(slurp(tmp_ / "quendix.dir"), "new\x1a");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp_.path()), {}), 2);
}

// Whole-file replacement writes exactly the bytes (no end mark), and a
// failure on the way leaves the old file and no temporary file.
TEST_F(FileSystemTest, ReplacingAFileWritesExactlyItsBytesOrLeavesTheOldOne) {
  fs_.replaceFile("QUENDIX.DIR", "first\0bytes"s);
  EXPECT_EQ(slurp(tmp_ / "QUENDIX.DIR"), "first\0bytes"s);
  fs_.replaceFile("quendix.dir", "second");
  EXPECT_EQ(slurp(tmp_ / "QUENDIX.DIR"), "second");

  fs_.setFault(err::kDiskFull);
  EXPECT_EQ(codeOf([&] { fs_.replaceFile("quendix.dir", "third"); }), err::kDiskFull);
  EXPECT_EQ(slurp(tmp_ / "QUENDIX.DIR"), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp_.path()), {}), 2);  // d/ and the file
}

TEST_F(FileSystemTest, ANonAtomicFileLeftOpenIsStillEnded) {
  {
    auto f = fs_.openOutput("B:CAPTURE.TXT");
    f->write("text");
  }
  EXPECT_EQ(slurp(tmp_ / "CAPTURE.TXT"), "text\x1a");
}

// The signal handler's ending: the text held unwritten goes before the end
// mark; the latest text replaces the earlier one, and a closed file holds none.
TEST_F(FileSystemTest, TextHeldUnwrittenIsWrittenBeforeTheEndMarkOfASignal) {
  auto closed = fs_.openOutput("B:CLOSED.TXT");
  closed->holdUnwritten("never");
  closed->close();
  auto f = fs_.openOutput("B:HELD.TXT");
  f->write("written ");
  f->holdUnwritten("old");
  f->holdUnwritten("held");
  writeEndMarksFromSignal();
  EXPECT_EQ(slurp(tmp_ / "HELD.TXT"), "written held\x1a");
  EXPECT_EQ(slurp(tmp_ / "CLOSED.TXT"), "\x1a");
  f->closeWithoutMark();

  auto g = fs_.openOutput("B:EMPTIED.TXT");
  g->holdUnwritten("gone");
  g->write("gone");
  g->holdUnwritten("");  // written out: nothing held any more
  writeEndMarksFromSignal();
  EXPECT_EQ(slurp(tmp_ / "EMPTIED.TXT"), "gone\x1a");
  g->closeWithoutMark();
}

// A receive ended by a signal: the file takes a name that shows it is
// incomplete and stderr says where it is; an existing file of that name is
// never replaced (the note then names the incomplete file as it is).
struct IncompleteCase {
  std::string name;
  bool partialExists;
  std::string expectedPartial;  // content of RECV.BIN.partial afterwards
  bool receivedKept;            // RECV.BIN still there
  std::string note;             // a piece of what stderr says
};

class IncompleteOnSignal : public FileSystemTest, public ::testing::WithParamInterface<IncompleteCase> {};

TEST_P(IncompleteOnSignal, IsRenamedOrNamedOnStderr) {
  spit(tmp_ / "RECV.BIN", "two blocks");
  if (GetParam().partialExists) spit(tmp_ / "RECV.BIN.partial", "older");
  fs_.markIncompleteOnSignal("b:recv.bin");
  ::testing::internal::CaptureStderr();
  markIncompleteFromSignal();
  markIncompleteFromSignal();  // once only
  const std::string note = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(slurp(tmp_ / "RECV.BIN.partial"), GetParam().expectedPartial);
  EXPECT_EQ(std::filesystem::exists(tmp_ / "RECV.BIN"), GetParam().receivedKept);
  EXPECT_NE(note.find(GetParam().note), std::string::npos) << note;
  EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 1) << note;
}

INSTANTIATE_TEST_SUITE_P(
    FileSystemTest, IncompleteOnSignal,
    ::testing::Values(IncompleteCase{"Renamed", false, "two blocks", false, "the incomplete file is "},
                      IncompleteCase{"PartialNameTaken", true, "older", true, "RECV.BIN is incomplete"}),
    [](const auto& info) { return info.param.name; });

TEST_F(FileSystemTest, AForgottenIncompleteMarkDoesNothing) {
  spit(tmp_ / "RECV.BIN", "complete");
  fs_.markIncompleteOnSignal("B:RECV.BIN");
  fs_.markIncompleteOnSignal("");
  ::testing::internal::CaptureStderr();
  markIncompleteFromSignal();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(slurp(tmp_ / "RECV.BIN"), "complete");
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "RECV.BIN.partial"));
}

TEST_F(FileSystemTest, RandomRecordsAreNumberedFromOne) {
  auto f = fs_.openRandom("B:XMODEM.BIN");
  EXPECT_EQ(f->recordCount(), 0);
  EXPECT_EQ(f->readRecord(1), std::string(128, '\0'));  // past the end: NULs
  f->writeRecord(2, "second");
  f->writeRecord(1, std::string(200, 'x'));  // cut to the record length
  EXPECT_EQ(f->recordCount(), 2);
  EXPECT_EQ(f->readRecord(1), std::string(128, 'x'));
  EXPECT_EQ(f->readRecord(2), "second" + std::string(122, '\0'));
  EXPECT_EQ(codeOf([&] { f->readRecord(0); }), err::kBadRecordNumber);
  EXPECT_EQ(codeOf([&] { f->writeRecord(-1, "x"); }), err::kBadRecordNumber);
  f->close();
  EXPECT_EQ(std::filesystem::file_size(tmp_ / "XMODEM.BIN"), 256u);  // no end mark on random files
  EXPECT_EQ(codeOf([&] { f->readRecord(1); }), err::kBadFileNumber);

  auto g = fs_.openRandom("B:xmodem.bin");  // reopening keeps the records
  EXPECT_EQ(g->readRecord(1), std::string(128, 'x'));
}

// Records are read ahead in blocks; what a reader sees must not change by it:
// each record as the file holds it (across the blocks), its own writes, a
// file that grows behind it, a failure for every record read.
TEST_F(FileSystemTest, RandomRecordsReadAheadStillSeeTheFileAsItIs) {
  std::string bytes;
  for (int r = 0; r < 1100; ++r) bytes += std::string(128, static_cast<char>('A' + r % 26));
  bytes += "tail";  // a partial last record
  spit(tmp_ / "BIG.BIN", bytes);
  auto f = fs_.openRandom("B:BIG.BIN");
  for (long r : {1L, 2L, 512L, 513L, 1024L, 1100L, 7L, 700L})
    EXPECT_EQ(f->readRecord(r), bytes.substr(static_cast<size_t>(r - 1) * 128, 128)) << "record " << r;
  EXPECT_EQ(f->readRecord(1101), "tail" + std::string(124, '\0'));
  EXPECT_EQ(f->readRecord(1102), std::string(128, '\0'));

  f->writeRecord(3, "new");  // its own write, inside the block read ahead
  EXPECT_EQ(f->readRecord(3), "new" + std::string(125, '\0'));
  EXPECT_EQ(f->readRecord(4), bytes.substr(3 * 128, 128));

  {
    std::ofstream grow(tmp_ / "BIG.BIN", std::ios::binary | std::ios::app);
    grow << std::string(124, 'g') << std::string(10, 'h');
  }
  EXPECT_EQ(f->readRecord(1101), "tail" + std::string(124, 'g'));
  EXPECT_EQ(f->readRecord(1102), std::string(10, 'h') + std::string(118, '\0'));

  fs_.setFault(err::kDiskMediaError, PosixFileSystem::FaultOn::Read);
  EXPECT_EQ(codeOf([&] { f->readRecord(5); }), err::kDiskMediaError);  // even from the block
  EXPECT_EQ(f->readRecord(5), bytes.substr(4 * 128, 128));
}

TEST_F(FileSystemTest, RemoveAndRename) {
  writeText("B:A.TXT", "a");
  writeText("B:B.TXT", "b");
  EXPECT_EQ(codeOf([&] { fs_.rename("B:a.txt", "B:B.TXT"); }), err::kFileAlreadyExists);
  EXPECT_EQ(codeOf([&] { fs_.rename("B:NONE", "B:NONE2"); }), err::kFileNotFound);
  EXPECT_EQ(codeOf([&] { fs_.rename("B:1", "B:1"); }), err::kFileNotFound);  // the free-space probe
  fs_.rename("B:a.txt", "D:MOVED.TXT");
  EXPECT_EQ(slurp(tmp_ / "d/MOVED.TXT"), "a\x1a");
  fs_.remove("d:moved.TXT");
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "d/MOVED.TXT"));
  EXPECT_EQ(codeOf([&] { fs_.remove("B:A.TXT"); }), err::kFileNotFound);
  EXPECT_EQ(codeOf([&] { fs_.remove("B:D"); }), err::kFileNotFound);  // a directory is not deleted
}

TEST_F(FileSystemTest, ListsMatchingNamesSortedWithDirectoriesFlagged) {
  std::filesystem::create_directory(tmp_ / "d/Sub.Dir");
  spit(tmp_ / "d/b.txt", "12345");
  spit(tmp_ / "d/A.TXT", "");
  spit(tmp_ / "d/readme", "");
  spit(tmp_ / "d/.hidden", "");
  auto all = fs_.list("D:*.*");
  std::vector<std::string> names;
  for (const DirEntry& e : all) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "b.txt", "readme", "Sub.Dir"}));
  EXPECT_TRUE(all[3].isDirectory);
  EXPECT_EQ(all[1].size, 5u);
  EXPECT_EQ(fs_.list("D:").size(), 4u);  // a bare drive lists everything
  auto txt = fs_.list("d:\\*.TXT");
  ASSERT_EQ(txt.size(), 2u);
  EXPECT_EQ(txt[1], (DirEntry{"b.txt", false, 5}));
  spit(tmp_ / "d/Sub.Dir/x.txt", "");
  EXPECT_EQ(fs_.list("D:\\SUB.DIR\\*.*").size(), 1u);
  EXPECT_EQ(codeOf([&] { fs_.list("D:*.DOC"); }), err::kFileNotFound);
  EXPECT_EQ(codeOf([&] { fs_.list("D:\\NOSUCH\\*.*"); }), err::kFileNotFound);
}

TEST_F(FileSystemTest, InjectedFaultsFailTheNextOperationOfTheirKind) {
  auto f = fs_.openAppend("B:CAP.TXT");
  fs_.setFault(err::kDiskFull);
  EXPECT_EQ(codeOf([&] { f->write("lost"); }), err::kDiskFull);
  f->write("kept");
  f->close();
  EXPECT_EQ(slurp(tmp_ / "CAP.TXT"), "kept\x1a");

  fs_.setFault(err::kWriteProtected, PosixFileSystem::FaultOn::Open, true);
  EXPECT_EQ(codeOf([&] { fs_.openOutput("B:X"); }), err::kWriteProtected);
  EXPECT_EQ(codeOf([&] { fs_.openInput("B:CAP.TXT"); }), err::kWriteProtected);
  fs_.clearFaults();
  auto in = fs_.openInput("B:CAP.TXT");
  fs_.setFault(err::kDiskMediaError, PosixFileSystem::FaultOn::Read);
  EXPECT_EQ(codeOf([&] { in->readLine(); }), err::kDiskMediaError);
  EXPECT_EQ(in->readLine(), "kept");
}

TEST_F(FileSystemTest, AFileOfRecordsClosedWithoutMarkKeepsItsExactBytes) {
  writeText("quendix.key", "old");
  auto f = fs_.openOutput("quendix.key", true);
  f->write(std::string(128, 'k'));
  f->write(std::string(128, 'e'));
  f->closeWithoutMark();
  EXPECT_EQ(slurp(tmp_ / "quendix.key"), std::string(128, 'k') + std::string(128, 'e'));
  auto plain = fs_.openOutput("B:RAW.BIN");
  plain->write("ab");
  plain->closeWithoutMark();
  EXPECT_EQ(slurp(tmp_ / "RAW.BIN"), "ab");
}

TEST_F(FileSystemTest, AnInjectedFaultCanWaitForOperationsToSucceedFirst) {
  writeText("quendix.key", "old");
  auto f = fs_.openOutput("quendix.key", true);
  fs_.setFault(err::kDiskFull, PosixFileSystem::FaultOn::Write, false, 2);
  f->write("1");
  f->write("2");
  EXPECT_EQ(codeOf([&] { f->write("3"); }), err::kDiskFull);
  f.reset();  // given up: the old file stays
  EXPECT_EQ(slurp(tmp_ / "quendix.key"), "old\x1a");
  f = fs_.openOutput("quendix.key", true);
  f->write("new");
  f->closeWithoutMark();
  EXPECT_EQ(slurp(tmp_ / "quendix.key"), "new");
}

TEST_F(FileSystemTest, HostErrorsBecomeErrorTableCodes) {
  struct Case {
    int error;
    bool writing;
    int code;
  };
  const Case cases[] = {
      {ENOENT, false, 53}, {ENOSPC, true, 61},   {EDQUOT, true, 61},       {EROFS, true, 70},
      {EACCES, true, 70},  {EACCES, false, 53},  {EMFILE, false, 67},      {ENFILE, true, 67},
      {EIO, false, 72},    {ENOTDIR, false, 64}, {ENAMETOOLONG, true, 64}, {EINVAL, true, 64},
      {EEXIST, true, 58},  {ENXIO, false, 71},   {EOVERFLOW, false, 72},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PosixFileSystem::codeOfHostError(c.error, c.writing), c.code) << c.error;
}

// Runs `program` with `arg` as the unprivileged user "nobody" (setpriv);
// its exit status, or nullopt when it did not end by itself.
std::optional<int> runAsNobody(const std::string& program, const std::string& arg) {
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::execlp("setpriv", "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", program.c_str(),
             arg.empty() ? static_cast<char*>(nullptr) : arg.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);  // no setpriv
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

// Runs the current test again in a child process as nobody, for root, whom
// no directory's permissions stop: its exit status (0 when the test passed
// there), or nullopt when nothing can be run as nobody here.
std::optional<int> runThisTestAsNobody() {
  if (runAsNobody("true", "") != 0) return std::nullopt;
  std::error_code ec;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return std::nullopt;
  const ::testing::TestInfo* me = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::optional<int> status =
      runAsNobody(self, std::string("--gtest_filter=") + me->test_suite_name() + "." + me->name());
  // 126, 127: setpriv could not run the program (a build directory nobody may not enter).
  if (status == 126 || status == 127) return std::nullopt;
  return status;
}

TEST_F(FileSystemTest, AReadOnlyDirectoryIsWriteProtected) {
  if (::geteuid() == 0) {
    // Root writes into read-only directories: the test runs as nobody instead.
    const std::optional<int> status = runThisTestAsNobody();
    if (!status) GTEST_SKIP() << "root writes into read-only directories and setpriv could not run as nobody";
    EXPECT_EQ(*status, 0) << "the test failed as nobody (its output is above)";
    return;
  }
  std::filesystem::create_directory(tmp_ / "d/ro");
  spit(tmp_ / "d/ro/OLD.TXT", "old");
  ::chmod((tmp_ / "d/ro").c_str(), 0555);
  EXPECT_EQ(codeOf([&] { fs_.openOutput("D:\\RO\\NEW.TXT"); }), err::kWriteProtected);
  EXPECT_EQ(codeOf([&] { fs_.openOutput("D:\\RO\\NEW.TXT", true); }), err::kWriteProtected);
  EXPECT_EQ(codeOf([&] { fs_.remove("D:\\RO\\OLD.TXT"); }), err::kWriteProtected);
  EXPECT_EQ(slurp(tmp_ / "d/ro/OLD.TXT"), "old");
  ::chmod((tmp_ / "d/ro").c_str(), 0755);
}

// A saved file whose name is a symbolic link: the file it points to is
// replaced (atomically) and the link stays a link, also when it dangles.
TEST_F(FileSystemTest, AnAtomicSaveThroughALinkReplacesWhatItPointsTo) {
  spit(tmp_ / "d/real.def", "old");
  std::filesystem::create_symlink("d/real.def", tmp_ / "quendix.def");
  std::filesystem::create_symlink("d/made.dir", tmp_ / "quendix.dir");
  fs_.replaceFile("quendix.def", "new");
  fs_.replaceFile("quendix.dir", "made");
  EXPECT_TRUE(std::filesystem::is_symlink(tmp_ / "quendix.def"));
  EXPECT_TRUE(std::filesystem::is_symlink(tmp_ / "quendix.dir"));
  EXPECT_EQ(slurp(tmp_ / "d/real.def"), "new");
  EXPECT_EQ(slurp(tmp_ / "d/made.dir"), "made");
  // A link to a device is still refused, the device untouched.
  std::filesystem::create_symlink("/dev/null", tmp_ / "quendix.key");
  EXPECT_EQ(codeOf([&] { fs_.replaceFile("quendix.key", "x"); }), err::kBadFileName);
  EXPECT_TRUE(std::filesystem::is_symlink(tmp_ / "quendix.key"));
}

// Temporary files of a save cut short are removed at the next start; those
// of a program still running, and every other name, are kept.
TEST_F(FileSystemTest, TemporariesOfAnEndedSaveAreRemoved) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child), alive = std::to_string(::getpid());
  const std::vector<std::string> gone = {".quendix.def.tmp-" + dead + "-0",
                                         ".quendix.key.tmp-" + dead + "-12"};
  const std::vector<std::string> kept = {".quendix.dir.tmp-" + alive + "-3", ".quendix.def.tmp-x-0",
                                         ".other.def.tmp-" + dead + "-0", "quendix.def.tmp-" + dead + "-0",
                                         ".quendix.def.tmp-" + dead + "-0-1"};
  for (const auto& n : gone) spit(tmp_ / n, "half");
  for (const auto& n : kept) spit(tmp_ / n, "keep");
  spit(tmp_ / "d/.quendix.def.tmp-" + dead + "-0", "not the start-up directory");
  EXPECT_EQ(fs_.removeStaleTemporaries(), 2);
  for (const auto& n : gone) EXPECT_FALSE(std::filesystem::exists(tmp_ / n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(std::filesystem::exists(tmp_ / n)) << n;
  EXPECT_TRUE(std::filesystem::exists(tmp_ / ("d/.quendix.def.tmp-" + dead + "-0")));
}

TEST(DriveMapFromEnvironment, DefaultsAndOverrides) {
  ::unsetenv("QUENDIX_DRIVE_A");
  ::setenv("QUENDIX_DRIVE_B", "", 1);
  ::setenv("QUENDIX_DRIVE_C", "/mnt/c", 1);
  ::setenv("QUENDIX_DRIVE_Z", "floppy", 1);
  auto map = PosixFileSystem::driveMapFromEnvironment("/start");
  ::unsetenv("QUENDIX_DRIVE_B");
  ::unsetenv("QUENDIX_DRIVE_C");
  ::unsetenv("QUENDIX_DRIVE_Z");
  EXPECT_EQ(map, (PosixFileSystem::DriveMap{{'A', "/start"}, {'C', "/mnt/c"}, {'Z', "/start/floppy"}}));
}

}  // namespace
}  // namespace platform
