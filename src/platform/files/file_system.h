// Files and directories with DOS names on the host's file tree.
//
// Names are DOS names: an optional drive letter and colon, backslashes as
// separators, matched against existing host names without regard to case.
// A name without a drive is on the current drive of the process (where the
// program's own files live).  Every failure throws PlatformError with a code
// of the error table: 53 not found, 61 disk full, 62 input past end, 64 bad
// name, 67 too many files, 70 write protected, 71 not ready, 72 media error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform {

// A sequential file opened for reading.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // True when nothing but (at most) the end-of-file mark is left.
  virtual bool eof() = 0;
  // Reads one item of a quoted-item text file: leading blanks skipped; a
  // quoted item runs to the closing quote; an unquoted one to a comma or the
  // end of the line (CR LF); NULs are dropped; at most 255 characters (the
  // rest of the item is the next one).  Ctrl-Z ends the text.  Past the end:
  // 62.  The exact rules: text_reader.h.
  virtual std::string readItem() = 0;
  // Reads one line up to CR, CR LF or LF, without the line end; at most 255
  // characters (the rest is the next line).  Past the end: 62.
  virtual std::string readLine() = 0;
  // Reads up to `max` raw bytes; "" at the end.
  virtual std::string readBytes(size_t max) = 0;
  virtual void close() = 0;
};

// A sequential file opened for writing or appending.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void write(std::string_view bytes) = 0;
  // Writes one Ctrl-Z (26) and closes; an atomic file replaces its target now.
  virtual void close() = 0;
  // Closes without the Ctrl-Z, for a file of fixed records written whole; an
  // atomic file replaces its target now.  A file that cannot do this: 54.
  virtual void closeWithoutMark() { throw PlatformError(err::kBadFileMode, "no unmarked close"); }
  // Text the program holds for this file and has not written yet (it
  // replaces what was given before; empty when nothing is held).  Should the
  // process be ended by a signal, it is written before the end mark.  A
  // file that cannot do this ignores it.
  virtual void holdUnwritten(std::string_view text) { (void)text; }
};

// A random-access file of fixed-length records numbered from 1.
class RandomFile {
 public:
  virtual ~RandomFile() = default;
  // Reads record n; a record past the end reads as NULs.
  virtual std::string readRecord(long n) = 0;
  // Writes record n (padded with NULs or cut to the record length).
  virtual void writeRecord(long n, std::string_view data) = 0;
  // Number of whole or partial records in the file.
  virtual long recordCount() = 0;
  virtual void close() = 0;
};

// One name of a directory listing.
struct DirEntry {
  std::string name;  // as it is on the disk
  bool isDirectory = false;
  uint64_t size = 0;
  bool operator==(const DirEntry&) const = default;
};

// What a name stands for on the disk.
enum class PathKind {
  missing,    // nothing there
  regular,    // a file
  directory,  // a directory
  other,      // a FIFO, a device, a socket: never a file of the program's
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual std::unique_ptr<InputFile> openInput(std::string_view name) = 0;
  // Creates or truncates.  `atomic`: written to a temporary file and renamed
  // over the target on close, so a failure never leaves half a file.
  virtual std::unique_ptr<OutputFile> openOutput(std::string_view name, bool atomic = false) = 0;
  // Appends, resuming at the Ctrl-Z of the last 128-byte block when there is one.
  virtual std::unique_ptr<OutputFile> openAppend(std::string_view name) = 0;
  // Appends to a file the program itself closed after `textEnd` bytes of
  // text and its Ctrl-Z: when the file is still exactly that (textEnd + 1
  // bytes ending in a Ctrl-Z), writing resumes at textEnd, so a Ctrl-Z within
  // the text stays text; otherwise as openAppend.
  virtual std::unique_ptr<OutputFile> openAppendAfter(std::string_view name, uint64_t textEnd) {
    (void)textEnd;
    return openAppend(name);
  }
  // Opens (creating when missing) a random-access file.
  virtual std::unique_ptr<RandomFile> openRandom(std::string_view name, int recordLength = 128) = 0;
  // Replaces the whole file with exactly `bytes` (no end mark) through an
  // atomic output: a failure or a crash leaves the old file or the new one,
  // never a torn one.
  void replaceFile(std::string_view name, std::string_view bytes) {
    std::unique_ptr<OutputFile> out = openOutput(name, true);
    out->write(bytes);
    out->closeWithoutMark();
  }

  virtual bool exists(std::string_view name) = 0;
  // What the name is; a file system that holds only files answers by exists().
  virtual PathKind kind(std::string_view name) {
    return exists(name) ? PathKind::regular : PathKind::missing;
  }
  virtual uint64_t size(std::string_view name) = 0;
  virtual void remove(std::string_view name) = 0;
  // Should a signal end the process while `name` is being received, the file
  // is given a name that shows it is incomplete (its host name followed by
  // ".partial") and stderr says so; "" forgets.  A file system that cannot
  // do this ignores it.
  virtual void markIncompleteOnSignal(std::string_view name) { (void)name; }
  virtual void rename(std::string_view from, std::string_view to) = 0;
  // Names matching a pattern with wild cards (* and ?), e.g. "B:*.TXT"; 53 when none.
  virtual std::vector<DirEntry> list(std::string_view pattern) = 0;

  // Changes the current directory of the path's drive ("B:\LETTERS"); returns
  // 0, or the DOS code (3 path not found, 15 invalid drive).
  virtual int changeDirectory(std::string_view path) = 0;
  // The current directory of a drive letter, without drive and leading
  // backslash ("" for the root); returns 0 or 15 (invalid drive).
  virtual int currentDirectory(char drive, std::string& path) = 0;
  // Free bytes on a drive letter; 71 when the drive is not ready.
  virtual uint64_t freeBytes(char drive) = 0;
  // True when a drive letter is mapped.
  virtual bool driveExists(char drive) = 0;

  // ---- files a remote names (downloads) ----
  // `hostName` is one host file name (no '/', not "." or "..", no NUL; the
  // caller makes it safe first), taken in the current directory of `drive`
  // as spelled, never through a symbolic link.  A file system that cannot
  // hold such files throws 64 (bad file name).
  //
  // What is there under the name; `size` gets a regular file's length.  A
  // symbolic link is `other`, whatever it points to.
  virtual PathKind downloadKind(char drive, std::string_view hostName, uint64_t* size) {
    (void)drive, (void)hostName, (void)size;
    throw PlatformError(err::kBadFileName, "no downloads here");
  }
  // Creates a new file: 58 when anything at all is there already.  The file
  // is written through and closes without an end mark (closeWithoutMark and
  // close are the same for it).
  virtual std::unique_ptr<OutputFile> createDownload(char drive, std::string_view hostName) {
    (void)drive, (void)hostName;
    throw PlatformError(err::kBadFileName, "no downloads here");
  }
  // Opens an existing regular file to go on at its end (a resumed download);
  // 64 when the name is a link or not a regular file, 53 when missing.
  virtual std::unique_ptr<OutputFile> resumeDownload(char drive, std::string_view hostName) {
    (void)drive, (void)hostName;
    throw PlatformError(err::kBadFileName, "no downloads here");
  }
};

}  // namespace platform
