// The POSIX file system: DOS names mapped onto host directories, sequential
// text files (item/line reader, one Ctrl-Z on close, append at the last
// block's Ctrl-Z, atomic replacement), 128-byte random records, and the
// directory services (listing, current directory per drive, free space).
// This is the one translation unit of the files component with OS headers.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/files/dos_path.h"
#include "platform/files/end_marks.h"
#include "platform/files/posix_file_system.h"
#include "platform/files/text_reader.h"

namespace platform {

using files::DosPath;
using files::Resolved;

namespace {

constexpr char kCtrlZ = 26;
constexpr long kMaxRecordNumber = 16777215;  // the largest record number a random file accepts
constexpr size_t kAppendBlock = 128;

// One host error and the codes it becomes when reading and when writing.
struct ErrnoCode {
  int error;
  int whenReading;
  int whenWriting;
};

constexpr std::array<ErrnoCode, 20> kErrnoCodes{{
    {ENOENT, err::kFileNotFound, err::kFileNotFound},
    {ENOSPC, err::kDiskFull, err::kDiskFull},
    {EDQUOT, err::kDiskFull, err::kDiskFull},
    {EFBIG, err::kDiskFull, err::kDiskFull},
    {EROFS, err::kWriteProtected, err::kWriteProtected},
    {ETXTBSY, err::kWriteProtected, err::kWriteProtected},
    {EACCES, err::kFileNotFound, err::kWriteProtected},
    {EPERM, err::kFileNotFound, err::kWriteProtected},
    {EMFILE, err::kTooManyFiles, err::kTooManyFiles},
    {ENFILE, err::kTooManyFiles, err::kTooManyFiles},
    {EIO, err::kDiskMediaError, err::kDiskMediaError},
    {ENXIO, err::kDiskNotReady, err::kDiskNotReady},
    {ENODEV, err::kDiskNotReady, err::kDiskNotReady},
    {ENOTDIR, err::kBadFileName, err::kBadFileName},
    {ENAMETOOLONG, err::kBadFileName, err::kBadFileName},
    {EINVAL, err::kBadFileName, err::kBadFileName},
    {ELOOP, err::kBadFileName, err::kBadFileName},
    {EXDEV, err::kBadFileName, err::kBadFileName},
    {EISDIR, err::kFileNotFound, err::kFileNotFound},
    {EEXIST, err::kFileAlreadyExists, err::kFileAlreadyExists},
}};

// The error-table code of a host error.
int codeOf(int error, bool writing) {
  for (const ErrnoCode& e : kErrnoCodes)
    if (e.error == error) return writing ? e.whenWriting : e.whenReading;
  return err::kDiskMediaError;
}

[[noreturn]] void throwErrno(int error, bool writing, const std::string& what) {
  throw PlatformError(codeOf(error, writing), what + ": " + std::strerror(error));
}

// Names in a host directory, "." and ".." left out.
std::optional<std::vector<std::string>> listHost(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
  ::closedir(d);
  return names;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes all of `bytes` at the file offset; the errno of a failure, or 0.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// Writes all of `bytes` at `offset`; the errno of a failure, or 0.
int pwriteAll(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += n;
  }
  return 0;
}

// Opens a regular file (a FIFO or device is refused with 64, without blocking on it).
int openRegular(const std::string& path, int flags, bool writing, mode_t mode = 0666) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) throwErrno(errno, writing, "cannot open " + path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    bool dir = S_ISDIR(st.st_mode);
    ::close(fd);
    throw PlatformError(dir ? err::kFileNotFound : err::kBadFileName, path + " is not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

// Pending injected faults, shared by the file system and its open files.
struct PosixFileSystem::Faults {
  struct Pending {
    int code = 0;
    bool persistent = false;
    int after = 0;  // operations of the kind still to succeed first
  };
  std::array<Pending, 4> pending{};

  // Throws the pending fault of this kind, if any.
  void check(FaultOn on) {
    Pending& p = pending[static_cast<size_t>(on)];
    if (p.code == 0) return;
    if (p.after > 0) {
      --p.after;
      return;
    }
    int code = p.code;
    if (!p.persistent) p = {};
    throw PlatformError(code, "injected fault " + std::to_string(code));
  }
};

using FaultOn = PosixFileSystem::FaultOn;

namespace {

// A sequential file opened for reading.
class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, std::string path, std::shared_ptr<PosixFileSystem::Faults> faults)
      : fd_(fd),
        path_(std::move(path)),
        faults_(std::move(faults)),
        reader_([this](char* buf, size_t n) { return fill(buf, n); }) {}
  ~PosixInputFile() override { closeFd(); }

  bool eof() override { return reader_.eof(); }
  std::string readItem() override {
    faults_->check(FaultOn::Read);
    return reader_.readItem();
  }
  std::string readLine() override {
    faults_->check(FaultOn::Read);
    return reader_.readLine();
  }
  std::string readBytes(size_t max) override {
    faults_->check(FaultOn::Read);
    return reader_.readBytes(max);
  }
  void close() override { closeFd(); }

 private:
  size_t fill(char* buf, size_t n) {
    if (fd_ < 0) throw PlatformError(err::kBadFileNumber, "file is closed");
    for (;;) {
      ssize_t got = ::read(fd_, buf, n);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) throwErrno(errno, false, "cannot read " + path_);
    }
  }
  void closeFd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_;
  std::string path_;
  std::shared_ptr<PosixFileSystem::Faults> faults_;
  files::TextReader reader_;
};

// Descriptors of the open sequential output files, for the signal handler's
// end marks: lock-free slots holding descriptor + 1 (0 = free), so the
// handler may read them.
constexpr size_t kEndMarkSlots = 16;
std::array<std::atomic<int>, kEndMarkSlots> gEndMarkFds{};

void rememberEndMark(int fd) {
  for (auto& slot : gEndMarkFds) {
    int expected = 0;
    if (slot.compare_exchange_strong(expected, fd + 1)) return;
  }
}

void forgetEndMark(int fd) {
  for (auto& slot : gEndMarkFds) {
    int expected = fd + 1;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

// Text held unwritten for one open sequential file (only the capture file
// holds any), for the signal handler.  `size` is cleared before the bytes
// change and set afterwards, so the handler never writes a half-made copy.
constexpr size_t kHeldCapacity = 4096;
struct HeldText {
  std::atomic<int> fd{0};  // descriptor + 1; 0 = none
  std::atomic<size_t> size{0};
  char bytes[kHeldCapacity];
};
HeldText gHeld;

void holdText(int fd, std::string_view text) {
  gHeld.size.store(0);
  gHeld.fd.store(fd + 1);
  const size_t n = std::min(text.size(), kHeldCapacity);
  if (n > 0) std::memcpy(gHeld.bytes, text.data(), n);
  gHeld.size.store(n);
}

void forgetHeldText(int fd) {
  if (gHeld.fd.load() != fd + 1) return;
  gHeld.size.store(0);
  gHeld.fd.store(0);
}

// The file being received, for the signal handler: its host path, the name
// that shows it is incomplete, and what stderr says either way.  `armed` is
// cleared before the texts change and set afterwards.
constexpr size_t kNoteCapacity = 4200;
struct IncompleteFile {
  std::atomic<bool> armed{false};
  char path[kNoteCapacity] = {};
  char partialPath[kNoteCapacity] = {};
  char renamedNote[kNoteCapacity] = {};
  char keptNote[kNoteCapacity] = {};
};
IncompleteFile gIncomplete;

// Copies text with its terminating NUL; false when it does not fit.
bool copyNote(char* to, const std::string& text) {
  if (text.size() + 1 > kNoteCapacity) return false;
  std::memcpy(to, text.c_str(), text.size() + 1);
  return true;
}

// A sequential file opened for writing or appending; an atomic one is
// written to `tempPath_` and renamed over `path_` on close.
class PosixOutputFile : public OutputFile {
 public:
  // `endMark` false: a file of bytes that closes without a Ctrl-Z (a download).
  PosixOutputFile(int fd, std::string path, std::string tempPath,
                  std::shared_ptr<PosixFileSystem::Faults> faults, bool endMark = true)
      : fd_(fd),
        path_(std::move(path)),
        tempPath_(std::move(tempPath)),
        faults_(std::move(faults)),
        endMark_(endMark) {
    if (tempPath_.empty() && endMark_) rememberEndMark(fd_);
  }

  ~PosixOutputFile() override {
    if (fd_ < 0) return;
    if (!tempPath_.empty()) {
      // Never finished: the old file stays as it was.
      ::close(fd_);
      ::unlink(tempPath_.c_str());
      return;
    }
    try {
      close();
    } catch (const PlatformError&) {
    }
  }

  void write(std::string_view bytes) override {
    if (fd_ < 0) throw PlatformError(err::kBadFileNumber, "file is closed");
    faults_->check(FaultOn::Write);
    if (int e = writeAll(fd_, bytes)) throwErrno(e, true, "cannot write " + path_);
  }

  void close() override { finish(endMark_); }
  void closeWithoutMark() override { finish(false); }
  void holdUnwritten(std::string_view text) override {
    if (fd_ >= 0 && tempPath_.empty() && endMark_) holdText(fd_, text);
  }

 private:
  // Writes the Ctrl-Z (when `mark`), then (atomic) flushes to the disk and
  // renames over the target.
  void finish(bool mark) {
    if (fd_ < 0) return;
    int fd = std::exchange(fd_, -1);
    forgetEndMark(fd);
    forgetHeldText(fd);
    int e = 0;
    try {
      faults_->check(FaultOn::Write);
    } catch (...) {
      ::close(fd);
      if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
      throw;
    }
    if (mark) e = writeAll(fd, std::string_view(&kCtrlZ, 1));
    if (e == 0 && !tempPath_.empty() && ::fsync(fd) != 0) e = errno;
    if (::close(fd) != 0 && e == 0 && errno != EINTR) e = errno;
    if (!tempPath_.empty()) {
      if (e == 0 && ::rename(tempPath_.c_str(), path_.c_str()) != 0) e = errno;
      if (e != 0) {
        ::unlink(tempPath_.c_str());
      } else {
        // Make the rename itself durable.
        int dir = ::open(parentOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
          ::fsync(dir);
          ::close(dir);
        }
      }
    }
    if (e != 0) throwErrno(e, true, "cannot close " + path_);
  }

  int fd_;
  std::string path_;
  std::string tempPath_;  // empty unless atomic
  std::shared_ptr<PosixFileSystem::Faults> faults_;
  bool endMark_;
};

// A random-access file of fixed-length records numbered from 1.
class PosixRandomFile : public RandomFile {
 public:
  PosixRandomFile(int fd, std::string path, int recordLength, std::shared_ptr<PosixFileSystem::Faults> faults)
      : fd_(fd),
        path_(std::move(path)),
        length_(static_cast<size_t>(recordLength)),
        faults_(std::move(faults)) {}
  ~PosixRandomFile() override { close(); }

  // Served from the block read ahead when it holds the whole record;
  // otherwise one read of kReadAhead bytes from the record on.  A record
  // the block holds only part of (the end of the file when the block was
  // read) is read afresh, so a file that grows is seen as it grows.
  std::string readRecord(long n) override {
    off_t at = offsetOf(n);
    faults_->check(FaultOn::Read);
    if (!inBlock(at)) fillBlock(at);
    std::string rec(length_, '\0');
    if (inBlock(at)) {
      std::memcpy(rec.data(), block_.data() + (at - blockAt_), length_);
      return rec;
    }
    // Past the end of what the file held: the bytes there, the rest NUL.
    const size_t have = at >= blockAt_ && at < blockAt_ + static_cast<off_t>(blockLength_)
                            ? blockLength_ - static_cast<size_t>(at - blockAt_)
                            : 0;
    if (have > 0) std::memcpy(rec.data(), block_.data() + (at - blockAt_), have);
    return rec;
  }

  void writeRecord(long n, std::string_view data) override {
    off_t at = offsetOf(n);
    faults_->check(FaultOn::Write);
    std::string rec(data.substr(0, length_));
    rec.resize(length_, '\0');
    blockLength_ = 0;  // the block read ahead may hold the old bytes
    if (int e = pwriteAll(fd_, rec, at)) throwErrno(e, true, "cannot write " + path_);
  }

  long recordCount() override {
    checkOpen();
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throwErrno(errno, false, "cannot stat " + path_);
    return static_cast<long>((static_cast<size_t>(st.st_size) + length_ - 1) / length_);
  }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    blockLength_ = 0;
  }

 private:
  // How much one read takes from the file: a transmission reads record
  // after record, and one system call per record would cost more than the
  // sending itself.
  static constexpr size_t kReadAhead = 65536;

  // True when the block read ahead holds all of the record at `at`.
  bool inBlock(off_t at) const {
    return at >= blockAt_ && at + static_cast<off_t>(length_) <= blockAt_ + static_cast<off_t>(blockLength_);
  }

  // Reads the block starting at `at` (at least one record long), up to the
  // end of the file.
  void fillBlock(off_t at) {
    const size_t want = std::max(kReadAhead, length_);
    if (block_.size() < want) block_.resize(want);
    blockAt_ = at;
    blockLength_ = 0;
    while (blockLength_ < want) {
      ssize_t got = ::pread(fd_, block_.data() + blockLength_, want - blockLength_,
                            at + static_cast<off_t>(blockLength_));
      if (got < 0) {
        if (errno == EINTR) continue;
        blockLength_ = 0;
        throwErrno(errno, false, "cannot read " + path_);
      }
      if (got == 0) break;  // the end of the file
      blockLength_ += static_cast<size_t>(got);
    }
  }

  void checkOpen() const {
    if (fd_ < 0) throw PlatformError(err::kBadFileNumber, "file is closed");
  }
  off_t offsetOf(long n) const {
    checkOpen();
    if (n < 1 || n > kMaxRecordNumber) throw PlatformError(err::kBadRecordNumber, "bad record number");
    return static_cast<off_t>(n - 1) * static_cast<off_t>(length_);
  }

  int fd_;
  std::string path_;
  size_t length_;
  std::shared_ptr<PosixFileSystem::Faults> faults_;
  std::vector<char> block_;  // bytes read ahead, from blockAt_ on
  off_t blockAt_ = 0;
  size_t blockLength_ = 0;  // how many of them are valid (0: none)
};

}  // namespace

// A DOS name resolved to the host.
struct PosixFileSystem::Target {
  char drive = 0;
  std::string root;
  DosPath path;
  Resolved resolved;
};

PosixFileSystem::PosixFileSystem(DriveMap drives, std::string startDir)
    : startDir_(std::move(startDir)), faults_(std::make_shared<Faults>()) {
  for (auto& [letter, root] : drives) {
    char d = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
    if (d >= 'A' && d <= 'Z') drives_[d] = Drive{root, {}};
  }
}

PosixFileSystem::~PosixFileSystem() = default;

int PosixFileSystem::codeOfHostError(int error, bool writing) { return codeOf(error, writing); }

std::string PosixFileSystem::currentHostDirectory() {
  std::string buf(4096, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return ".";
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

PosixFileSystem::DriveMap PosixFileSystem::driveMapFromEnvironment(const std::string& startDir) {
  DriveMap map{{'A', startDir}, {'B', startDir}, {'C', startDir}};
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::string var = std::string("QUENDIX_DRIVE_") + d;
    const char* value = std::getenv(var.c_str());
    if (value == nullptr) continue;
    std::string dir = value;
    if (dir.empty())
      map.erase(d);
    else
      map[d] = dir[0] == '/' ? dir : files::joinHostPath(startDir, {dir});
  }
  return map;
}

void PosixFileSystem::setFault(int code, FaultOn on, bool persistent, int after) {
  faults_->pending[static_cast<size_t>(on)] = {code, persistent, after};
}

void PosixFileSystem::clearFaults() { faults_->pending = {}; }

// Parses a DOS name and spells it on the host; 64 for a bad name or an unmapped drive.
PosixFileSystem::Target PosixFileSystem::resolve(std::string_view name, bool allowWildcards) {
  Target t;
  t.path = files::parseDosPath(name, allowWildcards);
  t.drive = t.path.drive;
  std::vector<std::string> cwd;
  if (t.drive == 0) {
    t.root = startDir_;
  } else {
    auto it = drives_.find(t.drive);
    if (it == drives_.end())
      throw PlatformError(err::kBadFileName, std::string("drive ") + t.drive + ": is not mapped");
    t.root = it->second.root;
    cwd = it->second.cwd;
  }
  t.resolved = files::resolveCase(t.root, files::normalize(cwd, t.path), listHost);
  return t;
}

// Throws the code of a host error; a drive whose root has gone is not ready (71).
void PosixFileSystem::fail(int error, const Target& where, bool writing, const char* what) {
  if ((error == ENOENT || error == ENOTDIR) && !isDirectory(where.root))
    throw PlatformError(err::kDiskNotReady,
                        std::string(what) + ": drive directory " + where.root + " is missing");
  throwErrno(error, writing, std::string(what) + " " + where.resolved.hostPath);
}

std::string PosixFileSystem::hostPath(std::string_view name) { return resolve(name).resolved.hostPath; }

namespace {
void requireFileName(const DosPath& path) {
  if (!files::hasFileName(path)) throw PlatformError(err::kBadFileName, "bad file name: no file name");
}
}  // namespace

std::unique_ptr<InputFile> PosixFileSystem::openInput(std::string_view name) {
  Target t = resolve(name);
  requireFileName(t.path);
  faults_->check(FaultOn::Open);
  try {
    int fd = openRegular(t.resolved.hostPath, O_RDONLY, false);
    return std::make_unique<PosixInputFile>(fd, t.resolved.hostPath, faults_);
  } catch (const PlatformError& e) {
    if (e.code() == err::kFileNotFound && !isDirectory(t.root)) fail(ENOENT, t, false, "cannot open");
    throw;
  }
}

namespace {

constexpr int kMaxLinks = 40;  // symbolic links followed before a name is refused (like the kernel)

// The path a name stands for once symbolic links in its last component are
// followed, so that replacing a file keeps the link and replaces what it
// points to; a dangling link gives the path it names.
std::string followLinks(std::string path) {
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
    target.resize(static_cast<size_t>(n));
    path = target[0] == '/' ? target : parentOf(path) + "/" + target;
  }
  throw PlatformError(err::kBadFileName, path + ": too many symbolic links");
}

// Creates `path`'s temporary sibling for an atomic replacement, with the old file's mode.
int createTemporary(const std::string& path, std::string& temp) {
  struct stat old {};
  bool hadOld = ::stat(path.c_str(), &old) == 0;
  if (hadOld && !S_ISREG(old.st_mode))
    throw PlatformError(S_ISDIR(old.st_mode) ? err::kFileNotFound : err::kBadFileName,
                        path + " is not a regular file");
  static std::atomic<unsigned> counter{0};
  temp = parentOf(path) + "/." + baseOf(path) + ".tmp-" + std::to_string(::getpid()) + "-" +
         std::to_string(counter++);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throwErrno(errno, true, "cannot create " + temp);
  if (hadOld) ::fchmod(fd, old.st_mode & 07777);
  return fd;
}

}  // namespace

std::unique_ptr<OutputFile> PosixFileSystem::openOutput(std::string_view name, bool atomic) {
  Target t = resolve(name);
  requireFileName(t.path);
  faults_->check(FaultOn::Open);
  faults_->check(FaultOn::OpenWrite);
  const std::string& path = t.resolved.hostPath;
  try {
    if (!atomic) {
      int fd = openRegular(path, O_WRONLY | O_CREAT | O_TRUNC, true);
      return std::make_unique<PosixOutputFile>(fd, path, std::string(), faults_);
    }
    std::string temp;
    const std::string target = followLinks(path);
    int fd = createTemporary(target, temp);
    return std::make_unique<PosixOutputFile>(fd, target, temp, faults_);
  } catch (const PlatformError& e) {
    if (e.code() == err::kFileNotFound && !isDirectory(t.root)) fail(ENOENT, t, true, "cannot create");
    throw;
  }
}

std::unique_ptr<OutputFile> PosixFileSystem::openAppend(std::string_view name) {
  return append(name, nullptr);
}

std::unique_ptr<OutputFile> PosixFileSystem::openAppendAfter(std::string_view name, uint64_t textEnd) {
  return append(name, &textEnd);
}

// Opens for appending; resumes at `*textEnd` when the file is that text and
// its one Ctrl-Z, else at the first Ctrl-Z of the last 128-byte block.
std::unique_ptr<OutputFile> PosixFileSystem::append(std::string_view name, const uint64_t* textEnd) {
  Target t = resolve(name);
  requireFileName(t.path);
  faults_->check(FaultOn::Open);
  faults_->check(FaultOn::OpenWrite);
  const std::string& path = t.resolved.hostPath;
  int fd = -1;
  try {
    fd = openRegular(path, O_RDWR | O_CREAT, true);
  } catch (const PlatformError& e) {
    if (e.code() == err::kFileNotFound && !isDirectory(t.root)) fail(ENOENT, t, true, "cannot open");
    throw;
  }
  // Resume at the first Ctrl-Z of the last 128-byte block, so the file keeps
  // one end mark; or, for the program's own file, just before its end mark.
  struct stat st {};
  int e = ::fstat(fd, &st) == 0 ? 0 : errno;
  bool ownFile = false;
  if (e == 0 && textEnd != nullptr && static_cast<uint64_t>(st.st_size) == *textEnd + 1) {
    char last = 0;
    ssize_t got;
    do {
      got = ::pread(fd, &last, 1, static_cast<off_t>(*textEnd));
    } while (got < 0 && errno == EINTR);
    if (got < 0) e = errno;
    ownFile = got == 1 && last == kCtrlZ;
    if (ownFile && ::ftruncate(fd, static_cast<off_t>(*textEnd)) != 0) e = errno;
  }
  if (e == 0 && !ownFile && st.st_size > 0) {
    off_t blockStart =
        ((st.st_size - 1) / static_cast<off_t>(kAppendBlock)) * static_cast<off_t>(kAppendBlock);
    std::string block(static_cast<size_t>(st.st_size - blockStart), '\0');
    ssize_t got;
    do {
      got = ::pread(fd, block.data(), block.size(), blockStart);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      e = errno;
    } else {
      block.resize(static_cast<size_t>(got));
      size_t z = block.find(kCtrlZ);
      if (z != std::string::npos && ::ftruncate(fd, blockStart + static_cast<off_t>(z)) != 0) e = errno;
    }
  }
  if (e == 0 && ::lseek(fd, 0, SEEK_END) < 0) e = errno;
  if (e != 0) {
    ::close(fd);
    throwErrno(e, true, "cannot append to " + path);
  }
  return std::make_unique<PosixOutputFile>(fd, path, std::string(), faults_);
}

std::unique_ptr<RandomFile> PosixFileSystem::openRandom(std::string_view name, int recordLength) {
  if (recordLength < 1 || recordLength > 32767)
    throw PlatformError(err::kIllegalFunctionCall, "bad record length");
  Target t = resolve(name);
  requireFileName(t.path);
  faults_->check(FaultOn::Open);
  faults_->check(FaultOn::OpenWrite);
  try {
    int fd = openRegular(t.resolved.hostPath, O_RDWR | O_CREAT, true);
    return std::make_unique<PosixRandomFile>(fd, t.resolved.hostPath, recordLength, faults_);
  } catch (const PlatformError& e) {
    if (e.code() == err::kFileNotFound && !isDirectory(t.root)) fail(ENOENT, t, true, "cannot open");
    throw;
  }
}

int PosixFileSystem::removeStaleTemporaries() {
  auto names = listHost(startDir_);
  if (!names) return 0;
  constexpr std::string_view kPrefix = ".quendix.", kMark = ".tmp-";
  int removed = 0;
  for (const std::string& n : *names) {
    if (n.rfind(kPrefix, 0) != 0) continue;
    const size_t mark = n.rfind(kMark);
    if (mark == std::string::npos) continue;
    // ".quendix.def.tmp-PID-N": digits, a dash, digits, nothing else.
    const std::string rest = n.substr(mark + kMark.size());
    const size_t dash = rest.find('-');
    const auto digits = [](std::string_view d) {
      return !d.empty() && d.size() < 10 &&
             std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1)))
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
    // A program still running may be in the middle of its save: its file stays.
    if (pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH)) continue;
    const std::string path = files::joinHostPath(startDir_, {n});
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

bool PosixFileSystem::exists(std::string_view name) {
  DosPath p = files::parseDosPath(name);
  if (p.drive != 0 && !drives_.count(p.drive)) return false;
  Target t = resolve(name);
  struct stat st {};
  return t.resolved.exists && ::stat(t.resolved.hostPath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

PathKind PosixFileSystem::kind(std::string_view name) {
  DosPath p = files::parseDosPath(name);
  if (p.drive != 0 && !drives_.count(p.drive)) return PathKind::missing;
  Target t = resolve(name);
  struct stat st {};
  if (!t.resolved.exists || ::stat(t.resolved.hostPath.c_str(), &st) != 0) return PathKind::missing;
  if (S_ISREG(st.st_mode)) return PathKind::regular;
  return S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::other;
}

uint64_t PosixFileSystem::size(std::string_view name) {
  Target t = resolve(name);
  requireFileName(t.path);
  struct stat st {};
  if (::stat(t.resolved.hostPath.c_str(), &st) != 0) fail(errno, t, false, "cannot stat");
  if (S_ISDIR(st.st_mode)) throw PlatformError(err::kFileNotFound, t.resolved.hostPath + " is a directory");
  return static_cast<uint64_t>(st.st_size);
}

void PosixFileSystem::remove(std::string_view name) {
  Target t = resolve(name);
  requireFileName(t.path);
  faults_->check(FaultOn::Open);
  faults_->check(FaultOn::OpenWrite);
  if (::unlink(t.resolved.hostPath.c_str()) != 0) fail(errno, t, true, "cannot delete");
}

void PosixFileSystem::markIncompleteOnSignal(std::string_view name) {
  gIncomplete.armed.store(false);
  if (name.empty()) return;
  std::string path;
  try {
    path = resolve(name).resolved.hostPath;
  } catch (const PlatformError&) {
    return;  // best effort: the transfer goes on without the mark
  }
  const std::string partial = path + ".partial";
  const std::string who = program_invocation_short_name;
  if (copyNote(gIncomplete.path, path) && copyNote(gIncomplete.partialPath, partial) &&
      copyNote(gIncomplete.renamedNote,
               who + ": ended by a signal during a transfer; the incomplete file is " + partial + "\n") &&
      copyNote(gIncomplete.keptNote,
               who + ": ended by a signal during a transfer; " + path + " is incomplete\n"))
    gIncomplete.armed.store(true);
}

void PosixFileSystem::rename(std::string_view from, std::string_view to) {
  Target a = resolve(from);
  Target b = resolve(to);
  requireFileName(a.path);
  requireFileName(b.path);
  faults_->check(FaultOn::Open);
  faults_->check(FaultOn::OpenWrite);
  const char* src = a.resolved.hostPath.c_str();
  const char* dst = b.resolved.hostPath.c_str();
  // Never replace an existing file: DOS refuses with "File already exists".
  if (::renameat2(AT_FDCWD, src, AT_FDCWD, dst, RENAME_NOREPLACE) == 0) return;
  int e = errno;
  if (e == EINVAL || e == ENOSYS) {  // a file system without RENAME_NOREPLACE
    struct stat st {};
    if (::lstat(src, &st) != 0) fail(errno, a, true, "cannot rename");
    if (::lstat(dst, &st) == 0) throw PlatformError(err::kFileAlreadyExists, "file already exists");
    if (::rename(src, dst) == 0) return;
    e = errno;
  }
  if (e == EEXIST) throw PlatformError(err::kFileAlreadyExists, "file already exists");
  fail(e, a, true, "cannot rename");
}

std::vector<DirEntry> PosixFileSystem::list(std::string_view pattern) {
  Target t = resolve(pattern, true);  // resolves the pattern as a name; only its directory is used
  std::string wild = "*.*";
  DosPath dirPath = t.path;
  if (files::hasFileName(t.path)) {
    wild = t.path.parts.back();
    dirPath.parts.pop_back();
  }
  std::vector<std::string> cwd;
  if (t.drive != 0) cwd = drives_.at(t.drive).cwd;
  Resolved dir = files::resolveCase(t.root, files::normalize(cwd, dirPath), listHost);
  auto names = listHost(dir.hostPath);
  if (!names) {
    Target where = t;
    where.resolved = dir;
    fail(errno == 0 ? ENOENT : errno, where, false, "cannot list");
  }
  std::vector<DirEntry> out;
  for (const std::string& n : *names) {
    if (n.empty() || n[0] == '.' || !files::wildcardMatch(wild, n)) continue;
    DirEntry e;
    e.name = n;
    struct stat st {};
    if (::stat(files::joinHostPath(dir.hostPath, {n}).c_str(), &st) == 0) {
      e.isDirectory = S_ISDIR(st.st_mode);
      e.size = e.isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
    }
    out.push_back(std::move(e));
  }
  if (out.empty()) throw PlatformError(err::kFileNotFound, "no file matches " + std::string(pattern));
  std::sort(out.begin(), out.end(), [](const DirEntry& x, const DirEntry& y) {
    std::string a = x.name, b = y.name;
    auto up = [](std::string& s) {
      for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    };
    up(a);
    up(b);
    return a != b ? a < b : x.name < y.name;
  });
  return out;
}

int PosixFileSystem::changeDirectory(std::string_view path) {
  constexpr int kPathNotFound = 3, kInvalidDrive = 15;
  DosPath p;
  try {
    p = files::parseDosPath(path);
  } catch (const PlatformError&) {
    return kPathNotFound;
  }
  auto it = drives_.find(p.drive);
  if (p.drive == 0 || it == drives_.end()) return kInvalidDrive;
  Drive& drive = it->second;
  std::vector<std::string> parts;
  try {
    parts = files::normalize(drive.cwd, p);
  } catch (const PlatformError&) {
    return kPathNotFound;
  }
  Resolved r = files::resolveCase(drive.root, parts, listHost);
  if (!r.exists || !isDirectory(r.hostPath)) return kPathNotFound;
  drive.cwd = r.parts;
  return 0;
}

int PosixFileSystem::currentDirectory(char drive, std::string& path) {
  char d = static_cast<char>(drive >= 'a' && drive <= 'z' ? drive - 'a' + 'A' : drive);
  auto it = drives_.find(d);
  if (it == drives_.end()) return 15;
  path.clear();
  for (const std::string& part : it->second.cwd) {
    if (!path.empty()) path += '\\';
    path += part;
  }
  return 0;
}

uint64_t PosixFileSystem::freeBytes(char drive) {
  char d = static_cast<char>(drive >= 'a' && drive <= 'z' ? drive - 'a' + 'A' : drive);
  auto it = drives_.find(d);
  if (it == drives_.end())
    throw PlatformError(err::kDiskNotReady, std::string("drive ") + drive + ": is not mapped");
  struct statvfs vfs {};
  if (::statvfs(it->second.root.c_str(), &vfs) != 0)
    throw PlatformError(err::kDiskNotReady, "cannot read the free space of " + it->second.root);
  return static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
}

bool PosixFileSystem::driveExists(char drive) {
  char d = static_cast<char>(drive >= 'a' && drive <= 'z' ? drive - 'a' + 'A' : drive);
  return drives_.count(d) != 0;
}

// ---- downloads ----

namespace {

// A name a remote chose must be one plain component.
void requireComponent(std::string_view hostName) {
  if (hostName.empty() || hostName == "." || hostName == ".." ||
      hostName.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    throw PlatformError(err::kBadFileName, "not a plain file name");
}

}  // namespace

int PosixFileSystem::openDownloadDirectory(char drive) {
  const char d = static_cast<char>(drive >= 'a' && drive <= 'z' ? drive - 'a' + 'A' : drive);
  auto it = drives_.find(d);
  if (it == drives_.end())
    throw PlatformError(err::kBadFileName, std::string("drive ") + d + ": is not mapped");
  const Resolved dir = files::resolveCase(it->second.root, it->second.cwd, listHost);
  const int fd = ::open(dir.hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (!isDirectory(it->second.root)) throw PlatformError(err::kDiskNotReady, "cannot open " + dir.hostPath);
    throwErrno(errno, true, "cannot open " + dir.hostPath);
  }
  return fd;
}

PathKind PosixFileSystem::downloadKind(char drive, std::string_view hostName, uint64_t* size) {
  requireComponent(hostName);
  const int dir = openDownloadDirectory(drive);
  struct stat st {};
  const std::string name(hostName);
  const int r = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  const int e = errno;
  ::close(dir);
  if (r != 0) {
    if (e == ENOENT) return PathKind::missing;
    throwErrno(e, false, "cannot look at " + name);
  }
  if (S_ISREG(st.st_mode)) {
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return PathKind::regular;
  }
  return S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::other;
}

int PosixFileSystem::openInDownloadDirectory(char drive, std::string_view hostName, int flags,
                                             const char* what) {
  requireComponent(hostName);
  faults_->check(FaultOn::Open);
  faults_->check(FaultOn::OpenWrite);
  const int dir = openDownloadDirectory(drive);
  const std::string name(hostName);
  int fd;
  do {
    fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  const int e = errno;
  ::close(dir);
  // A link under the name (ELOOP with O_NOFOLLOW) is a bad name, never followed.
  if (fd < 0) throwErrno(e == ELOOP ? EINVAL : e, true, std::string(what) + " " + name);
  return fd;
}

std::unique_ptr<OutputFile> PosixFileSystem::createDownload(char drive, std::string_view hostName) {
  const int fd = openInDownloadDirectory(drive, hostName, O_WRONLY | O_CREAT | O_EXCL, "cannot create");
  return std::make_unique<PosixOutputFile>(fd, std::string(hostName), std::string(), faults_, false);
}

std::unique_ptr<OutputFile> PosixFileSystem::resumeDownload(char drive, std::string_view hostName) {
  const int fd = openInDownloadDirectory(drive, hostName, O_WRONLY | O_APPEND, "cannot open");
  const std::string name(hostName);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw PlatformError(err::kBadFileName, name + " is not a regular file");
  }
  return std::make_unique<PosixOutputFile>(fd, name, std::string(), faults_, false);
}

}  // namespace platform

namespace platform {

void writeEndMarksFromSignal() {
  const char mark = kCtrlZ;
  for (auto& slot : gEndMarkFds) {
    const int fd = slot.exchange(0) - 1;
    if (fd >= 0) {
      if (gHeld.fd.load() == fd + 1) {
        const size_t size = gHeld.size.exchange(0);
        for (size_t done = 0; done < size;) {
          const ssize_t n = ::write(fd, gHeld.bytes + done, size - done);
          if (n <= 0) break;
          done += static_cast<size_t>(n);
        }
      }
      [[maybe_unused]] ssize_t n = ::write(fd, &mark, 1);
    }
  }
}

}  // namespace platform

namespace platform {

// link + unlink rather than rename, so that an existing file of the new name
// is never replaced.
void markIncompleteFromSignal() {
  if (!gIncomplete.armed.exchange(false)) return;
  const int savedErrno = errno;
  const char* note = gIncomplete.keptNote;
  if (::link(gIncomplete.path, gIncomplete.partialPath) == 0) {
    ::unlink(gIncomplete.path);
    note = gIncomplete.renamedNote;
  }
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, note, std::strlen(note));
  errno = savedErrno;
}

}  // namespace platform
