// The file system of the real program (and of scenario tests, on a temporary
// directory): DOS names on the host's file tree.
//
// Data model: a drive map (letter -> absolute host directory, the drive's
// root) and, per drive, its current directory as components below the root.
// Names without a drive are in the start-up directory (the program's own
// files).  No name reaches above its drive's root ("..", see dos_path.h).
//
// Failures throw PlatformError (file_system.h lists the codes).  Host errors
// map to codes by one table: ENOENT 53; ENOSPC, EDQUOT, EFBIG 61; EROFS,
// ETXTBSY and, when writing, EACCES/EPERM 70 (EACCES/EPERM when only reading:
// 53); EMFILE, ENFILE 67; EIO 72; ENXIO, ENODEV 71; ENOTDIR, ENAMETOOLONG,
// EINVAL, ELOOP 64; EISDIR 53; EEXIST 58; anything else 72.  A name on a
// drive letter that is not mapped is a bad name (64); a mapped drive whose
// host directory has gone (an unmounted disk) is not ready (71).
//
// exists() is false for a missing file, a directory or an unmapped drive
// (a malformed name still throws 64).
//
// An atomic output whose name is a symbolic link replaces the file the link
// points to (the link stays a link).
//
// Sequential output is written through at once (no buffer of ours, so a full
// disk is reported by the write that hit it).  Closing writes one Ctrl-Z
// (closeWithoutMark: none, for files of fixed records written whole).  A
// non-atomic output file destroyed without close() is closed as by close()
// (its Ctrl-Z included, failures ignored); an atomic one is discarded and its
// target left as it was.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/files/file_system.h"

namespace platform {

class PosixFileSystem : public FileSystem {
 public:
  // Drive letter ('A'-'Z') -> absolute host directory.
  using DriveMap = std::map<char, std::string>;

  // `startDir`: absolute host directory of the names without a drive.
  PosixFileSystem(DriveMap drives, std::string startDir);
  ~PosixFileSystem() override;

  // A:, B: and C: on `startDir`, then each QUENDIX_DRIVE_<letter> (A-Z)
  // of the environment: a directory (relative ones taken from `startDir`)
  // maps or re-maps that drive; an empty value removes the drive.
  static DriveMap driveMapFromEnvironment(const std::string& startDir);

  // The process's current directory (the start-up directory).
  static std::string currentHostDirectory();

  // The error-table code of a host errno value (the table above).
  static int codeOfHostError(int error, bool writing);

  // Removes the temporary files of atomic saves (".quendix.def.tmp-PID-N")
  // that a program ended in the middle of a save left in the start-up
  // directory; those of a process still running are kept.  Returns how many
  // were removed.
  int removeStaleTemporaries();

  // Fault injection for tests: the next operation of the given kind fails
  // with `code` (once, or every time until clearFaults() when `persistent`);
  // with `after` > 0 the fault waits until that many operations of the kind
  // have succeeded (a failure in the middle of writing a file).
  // Write: write() and writeRecord() of any open file, and the end of
  // close() (its Ctrl-Z, flush and rename); Open: every open*, remove and
  // rename; Read: readItem, readLine, readBytes, readRecord; OpenWrite:
  // every open* but openInput, remove and rename (a read-only file or
  // directory, even for root).
  enum class FaultOn { Write, Open, Read, OpenWrite };
  void setFault(int code, FaultOn on = FaultOn::Write, bool persistent = false, int after = 0);
  void clearFaults();

  std::unique_ptr<InputFile> openInput(std::string_view name) override;
  std::unique_ptr<OutputFile> openOutput(std::string_view name, bool atomic = false) override;
  std::unique_ptr<OutputFile> openAppend(std::string_view name) override;
  std::unique_ptr<OutputFile> openAppendAfter(std::string_view name, uint64_t textEnd) override;
  std::unique_ptr<RandomFile> openRandom(std::string_view name, int recordLength = 128) override;

  bool exists(std::string_view name) override;
  PathKind kind(std::string_view name) override;
  uint64_t size(std::string_view name) override;
  void remove(std::string_view name) override;
  void markIncompleteOnSignal(std::string_view name) override;
  void rename(std::string_view from, std::string_view to) override;
  std::vector<DirEntry> list(std::string_view pattern) override;

  int changeDirectory(std::string_view path) override;
  int currentDirectory(char drive, std::string& path) override;
  uint64_t freeBytes(char drive) override;
  bool driveExists(char drive) override;

  PathKind downloadKind(char drive, std::string_view hostName, uint64_t* size) override;
  std::unique_ptr<OutputFile> createDownload(char drive, std::string_view hostName) override;
  std::unique_ptr<OutputFile> resumeDownload(char drive, std::string_view hostName) override;

  // The host path a DOS name stands for (existing components spelled as on
  // disk); throws 64 for a bad name or an unmapped drive.
  std::string hostPath(std::string_view name);

  struct Faults;  // shared with the open files

 private:
  // A mapped drive: its root and its current directory below the root.
  struct Drive {
    std::string root;
    std::vector<std::string> cwd;
  };
  struct Target;
  Target resolve(std::string_view name, bool allowWildcards = false);
  [[noreturn]] void fail(int err, const Target& where, bool writing, const char* what);
  std::unique_ptr<OutputFile> append(std::string_view name, const uint64_t* textEnd);
  // The current directory of a drive, opened (O_DIRECTORY); the caller closes it.
  int openDownloadDirectory(char drive);
  // Opens a name in it with `flags` (never through a link); throws with `what` and the name.
  int openInDownloadDirectory(char drive, std::string_view hostName, int flags, const char* what);

  std::map<char, Drive> drives_;
  std::string startDir_;
  std::shared_ptr<Faults> faults_;
};

}  // namespace platform
