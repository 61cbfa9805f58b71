// The real printer: host files appended to, or a command fed through a pipe.
// The one translation unit of the printer with OS headers.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/error.h"
#include "platform/files/posix_printer.h"

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The printer code of a failed write: a full disk is out of paper, anything else a device fault.
int printerCode(int error) {
  return (error == ENOSPC || error == EDQUOT || error == EFBIG) ? err::kOutOfPaper : err::kDeviceTimeout;
}

// Waits until the process has ended, at most `wait`; true when it has (and is reaped).
bool waitForExit(int pid, std::chrono::milliseconds wait) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == pid) return true;
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, static_cast<int>(wait.count()));
    } while (rc < 0 && errno == EINTR);
    ::close(pidfd);
    return ::waitpid(pid, &status, WNOHANG) == pid;
  }
  // Kernels without pidfd: look again every 10 ms until the bound.
  auto deadline = Clock::now() + wait;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    if (Clock::now() >= deadline) return false;
    ::poll(nullptr, 0, 10);
  }
}

}  // namespace

PosixPrinter::PosixPrinter(PrinterMap targets, std::chrono::milliseconds timeout)
    : targets_(std::move(targets)), timeout_(timeout) {}

PosixPrinter::~PosixPrinter() { close(); }

PosixPrinter::PrinterMap PosixPrinter::printerMapFromEnvironment(const std::string& startDir) {
  PrinterMap map;
  for (char n = '1'; n <= '3'; ++n) {
    std::string device = std::string("LPT") + n;
    const char* value = std::getenv(("QUENDIX_" + device).c_str());
    std::string target = value ? value : "";
    if (target.empty()) target = std::string("lpt") + n + ".txt";
    if (target[0] != '|' && target[0] != '/') target = startDir + "/" + target;
    map[device] = target;
  }
  return map;
}

void PosixPrinter::setWidth(std::string_view device, int width) {
  std::string d = files::printerDevice(device);
  files::checkPrinterWidth(width);
  widths_[d] = width;
}

// Opens the device's target: a file for appending, or the command with a pipe to its input.
void PosixPrinter::open(std::string_view device) {
  std::string d = files::printerDevice(device);
  auto it = targets_.find(d);
  if (it == targets_.end()) throw PlatformError(err::kDeviceUnavailable, "printer " + d + " is not set up");
  close();
  const std::string& target = it->second;
  if (target.empty() || target[0] != '|') {
    int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
      throw PlatformError(printerCode(errno),
                          "cannot open printer file " + target + ": " + std::strerror(errno));
    fd_ = fd;
  } else {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
      throw PlatformError(err::kDeviceTimeout, "cannot make a pipe for the printer");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string command = target.substr(1);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0) {
      ::close(fds[1]);
      throw PlatformError(err::kDeviceTimeout,
                          "cannot start printer command: " + std::string(std::strerror(rc)));
    }
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    fd_ = fds[1];
    child_ = pid;
    childStuck_ = false;
  }
  device_ = d;
  rule_.reset();
}

void PosixPrinter::write(std::string_view text) {
  if (fd_ < 0) throw PlatformError(err::kBadFileNumber, "printer is not open");
  if (fault_ != 0) {
    int code = fault_;
    fault_ = 0;
    throw PlatformError(code, "injected printer fault");
  }
  auto w = widths_.find(device_);
  // A host file or command reads lines ended by LF: the printer behaves like
  // a PC printer set to add a line feed after each carriage return.
  writeAll(rule_.apply(text, w == widths_.end() ? files::kDefaultPrinterWidth : w->second, true));
}

// Writes every byte, waiting at most the time-out for a command to take them.
void PosixPrinter::writeAll(std::string_view bytes) {
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // A command that has gone must give EPIPE, not end the program with SIGPIPE.
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  auto deadline = Clock::now() + timeout_;
  int failure = 0, code = 0;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      failure = errno;
      code = printerCode(errno);
      break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd_, POLLOUT, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
      failure = EAGAIN;
      code = err::kDeviceTimeout;
      childStuck_ = true;
      break;
    }
  }
  if (failure == EPIPE) {
    timespec zero{0, 0};
    ::sigtimedwait(&pipeSignal, nullptr, &zero);
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (code != 0) throw PlatformError(code, "printer " + device_ + ": " + std::strerror(failure));
}

void PosixPrinter::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  device_.clear();
  endChild();
}

// Lets the command finish its work, at most the time-out, then ends it.
void PosixPrinter::endChild() {
  if (child_ < 0) return;
  int pid = std::exchange(child_, -1);
  if (waitForExit(pid, childStuck_ ? std::chrono::milliseconds(0) : timeout_)) return;
  ::kill(pid, SIGTERM);
  if (waitForExit(pid, std::chrono::milliseconds(1000))) return;
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace platform
