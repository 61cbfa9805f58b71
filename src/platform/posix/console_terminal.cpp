// The host terminal on POSIX: termios raw mode, the alternate screen, signal
// handlers that restore the terminal on every way out, and full writes of the
// rendered frames.
//
// The state the signal handlers need lives in file-scope statics that are
// written before the handlers are installed: the saved and raw termios, the
// descriptors, and an `active` flag that makes restoring happen once.  The
// handlers use only async-signal-safe calls (write, poll, tcsetattr,
// sigaction, raise).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/console/host_terminal.h"
#include "platform/error.h"
#include "platform/files/end_marks.h"
#include "platform/serial/signal_farewell.h"

namespace platform {

namespace {

// Alternate screen, normal cursor keys and keypad, no auto-wrap, cursor hidden
// until the first frame places it.
constexpr char kEnterSequence[] = "\x1b[?1049h\x1b[?1l\x1b>\x1b[?7l\x1b[?25l";
// Cancel any half-sent sequence, reset colours and margins, cursor visible,
// auto-wrap on, main screen.
constexpr char kLeaveSequence[] = "\x18\x1b[0m\x1b[r\x1b[?25h\x1b[?7h\x1b[?1049l";

// How long a frame write may wait for a host terminal that does not take output.
constexpr int kWriteTimeoutMs = 2000;

// Signals after which the terminal is restored and the signal goes on to its
// previous action (normally: the process ends).
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// Signals the terminal handles while running.
constexpr int kOtherSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kMaxSignal = 65;

struct SignalState {
  volatile sig_atomic_t active = 0;     // a started terminal waits to be restored
  volatile sig_atomic_t suspended = 0;  // restored by SIGTSTP, to be entered again on SIGCONT
  volatile sig_atomic_t resized = 0;    // SIGWINCH (or resume) not yet taken
  int inFd = -1;
  int outFd = -1;
  struct termios saved {};
  struct termios raw {};
  int wakePipe[2] = {-1, -1};
  bool installed[kMaxSignal] = {};
  struct sigaction previous[kMaxSignal] {};
  std::terminate_handler previousTerminate = nullptr;
  bool atexitRegistered = false;
};
SignalState g;

// Writes all bytes with async-signal-safe calls; gives up on error or when
// the terminal takes nothing for a while.
bool writeFully(int fd, const char* data, size_t len, int timeoutMs) {
  int waited = 0;
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n > 0) {
      data += n;
      len -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (waited >= timeoutMs) return false;
      struct pollfd p {
        fd, POLLOUT, 0
      };
      const int step = 50;
      if (::poll(&p, 1, step) == 0) waited += step;
      continue;
    }
    return false;
  }
  return true;
}

// Restores the saved settings and the main screen (async-signal-safe).
void leaveRaw() {
  writeFully(g.outFd, kLeaveSequence, sizeof kLeaveSequence - 1, 500);
  ::tcsetattr(g.inFd, TCSANOW, &g.saved);
}

// Raw settings and the alternate screen again (async-signal-safe).
void enterRaw() {
  ::tcsetattr(g.inFd, TCSANOW, &g.raw);
  writeFully(g.outFd, kEnterSequence, sizeof kEnterSequence - 1, 500);
}

void wake() {
  if (g.wakePipe[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(g.wakePipe[1], &b, 1);
  }
}

extern "C" void onEndingSignal(int sig) {
  const int savedErrno = errno;
  HostTerminal::restoreHostTerminalFromSignal();
  writeEndMarksFromSignal();
  sayLineFarewellFromSignal();
  markIncompleteFromSignal();
  // Hand the signal on to what was there before us; it is delivered when
  // this handler returns (a fault re-executes and faults again).
  if (sig > 0 && sig < kMaxSignal && g.installed[sig]) {
    ::sigaction(sig, &g.previous[sig], nullptr);
  } else {
    ::signal(sig, SIG_DFL);
  }
  ::raise(sig);
  errno = savedErrno;
}

extern "C" void onWinch(int) {
  const int savedErrno = errno;
  g.resized = 1;
  wake();
  errno = savedErrno;
}

extern "C" void onStop(int) {
  const int savedErrno = errno;
  if (g.active) {
    leaveRaw();
    g.active = 0;
    g.suspended = 1;
  }
  // Stop for real with the default action; SIGCONT puts this handler back.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, nullptr);
  ::raise(SIGTSTP);
  errno = savedErrno;
}

extern "C" void onContinue(int) {
  const int savedErrno = errno;
  struct sigaction act {};
  act.sa_handler = onStop;
  ::sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &act, nullptr);
  if (g.suspended) {
    g.suspended = 0;
    enterRaw();
    g.active = 1;
    g.resized = 1;  // the screen was lost: the next draw repaints it
    wake();
  }
  errno = savedErrno;
}

void onExit() { HostTerminal::restoreHostTerminalFromSignal(); }

void onTerminate() {
  HostTerminal::restoreHostTerminalFromSignal();
  if (g.previousTerminate) g.previousTerminate();
  std::abort();
}

// Installs one handler, keeping the previous action; a signal the user chose
// to ignore (nohup) stays ignored.
void install(int sig, void (*handler)(int), int flags) {
  struct sigaction old {};
  if (::sigaction(sig, nullptr, &old) != 0) return;
  if (old.sa_handler == SIG_IGN && !(old.sa_flags & SA_SIGINFO) && sig != SIGWINCH && sig != SIGCONT) return;
  struct sigaction act {};
  act.sa_handler = handler;
  ::sigemptyset(&act.sa_mask);
  act.sa_flags = flags;
  if (::sigaction(sig, &act, nullptr) != 0) return;
  g.previous[sig] = old;
  g.installed[sig] = true;
}

void installHandlers() {
  for (int sig : kEndingSignals) install(sig, onEndingSignal, 0);
  install(SIGWINCH, onWinch, SA_RESTART);
  install(SIGTSTP, onStop, SA_RESTART);
  install(SIGCONT, onContinue, SA_RESTART);
  g.previousTerminate = std::set_terminate(onTerminate);
  if (!g.atexitRegistered) {
    std::atexit(onExit);
    g.atexitRegistered = true;
  }
}

void uninstallHandlers() {
  auto undo = [](int sig) {
    if (g.installed[sig]) {
      ::sigaction(sig, &g.previous[sig], nullptr);
      g.installed[sig] = false;
    }
  };
  for (int sig : kEndingSignals) undo(sig);
  for (int sig : kOtherSignals) undo(sig);
  std::set_terminate(g.previousTerminate);
  g.previousTerminate = nullptr;
}

// Drains the wake pipe.
void drainWake() {
  if (g.wakePipe[0] < 0) return;
  char buf[64];
  while (::read(g.wakePipe[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace

HostTerminal::HostTerminal(int inFd, int outFd, std::string program)
    : inFd_(inFd), outFd_(outFd), program_(std::move(program)) {}

HostTerminal::~HostTerminal() { stop(); }

int HostTerminal::wakeFd() const { return started_ ? g.wakePipe[0] : -1; }

void HostTerminal::start() {
  if (started_) return;
  if (g.active || g.suspended) {
    throw PlatformError(err::kDeviceUnavailable, "another host terminal is already started");
  }
  if (!::isatty(inFd_)) throw PlatformError(err::kDeviceUnavailable, "standard input is not a terminal");
  struct termios saved {};
  if (::tcgetattr(inFd_, &saved) != 0) {
    throw PlatformError(err::kDeviceUnavailable,
                        std::string("cannot read terminal settings: ") + std::strerror(errno));
  }
  struct termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  if (g.wakePipe[0] < 0 && ::pipe2(g.wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    g.wakePipe[0] = g.wakePipe[1] = -1;
  }
  g.inFd = inFd_;
  g.outFd = outFd_;
  g.saved = saved;
  g.raw = raw;
  g.resized = 0;
  drainWake();

  if (::tcsetattr(inFd_, TCSADRAIN, &raw) != 0) {
    throw PlatformError(err::kDeviceUnavailable,
                        std::string("cannot set terminal settings: ") + std::strerror(errno));
  }
  // Read back what the driver accepted: raw input is not negotiable.
  struct termios now {};
  if (::tcgetattr(inFd_, &now) != 0 || (now.c_lflag & (ICANON | ECHO | ISIG)) != 0) {
    ::tcsetattr(inFd_, TCSANOW, &saved);
    throw PlatformError(err::kDeviceUnavailable, "terminal refused raw mode");
  }
  g.active = 1;
  started_ = true;
  installHandlers();
  writeFully(outFd_, kEnterSequence, sizeof kEnterSequence - 1, kWriteTimeoutMs);
  querySize();
  invalidate();
}

void HostTerminal::stop() noexcept {
  if (!started_) return;
  started_ = false;
  if (g.active) {
    g.active = 0;
    leaveRaw();
  }
  g.suspended = 0;
  uninstallHandlers();
}

void HostTerminal::restoreHostTerminalFromSignal() noexcept {
  if (!g.active) return;
  g.active = 0;
  leaveRaw();
}

void HostTerminal::querySize() {
  struct winsize ws {};
  if ((::ioctl(outFd_, TIOCGWINSZ, &ws) == 0 || ::ioctl(inFd_, TIOCGWINSZ, &ws) == 0) && ws.ws_row > 0 &&
      ws.ws_col > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  } else {
    rows_ = kRows;
    cols_ = kCols;
  }
}

bool HostTerminal::takeResize() {
  if (!g.resized) return false;
  g.resized = 0;
  drainWake();
  querySize();
  return true;
}

void HostTerminal::invalidate() { last_ = Frame{}; }

bool HostTerminal::changed(const Console& console) const {
  return !drawnOnce_ || console.version() != drawnVersion_ || last_.hostRows == 0 || g.resized;
}

bool HostTerminal::frameDue(const Console& console, Micros now) const {
  return started_ && changed(console) && now >= lastDraw_ + kFrameInterval;
}

Micros HostTerminal::frameDeadline(const Console& console) const {
  if (!started_ || !changed(console)) return kForever;
  return lastDraw_ + kFrameInterval;
}

bool HostTerminal::maybeDraw(const Console& console, Micros now) {
  if (!frameDue(console, now)) return false;
  draw(console, now);
  return true;
}

void HostTerminal::draw(const Console& console, Micros now) {
  if (!started_ || g.suspended) return;
  if (takeResize()) invalidate();
  if (!changed(console)) return;
  Frame next = frameOf(console, rows_, cols_);
  const std::string bytes = render(last_, next, program_);
  if (writeAll(bytes)) {
    last_ = std::move(next);
  } else {
    invalidate();  // what the host shows is unknown now
  }
  drawnVersion_ = console.version();
  drawnOnce_ = true;
  lastDraw_ = now;
}

bool HostTerminal::writeAll(const std::string& bytes) {
  if (bytes.empty()) return true;
  const bool ok = writeFully(outFd_, bytes.data(), bytes.size(), kWriteTimeoutMs);
  if (ok) bytesWritten_ += bytes.size();
  return ok;
}

}  // namespace platform
