// The host terminal on a pseudo-terminal: raw mode, restoring on every way
// out (stop, exit, std::terminate, ending signals), size changes and frame
// coalescing.
#include "platform/console/host_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/error.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

// Under AddressSanitizer a fault goes on to the sanitizer's handler, which
// reports it and exits with a failure status instead of dying by the signal.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// True when the wait status shows the process ended by `sig` (or by the
// sanitizer's report of that fault).
bool endedBy(int status, int sig) {
  if (WIFSIGNALED(status)) return WTERMSIG(status) == sig;
  const bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE;
  return kSanitized && fault && WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 99;
}

// A pseudo-terminal pair with the slave in ordinary cooked mode.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
      throw std::runtime_error("no pty");
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) throw std::runtime_error("no pty slave");
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    struct termios t {};
    ::tcgetattr(slave_, &t);
    t.c_iflag |= ICRNL | IXON;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    ::tcsetattr(slave_, TCSANOW, &t);
    ::tcgetattr(slave_, &cooked_);
    setSize(25, 80);
  }
  ~Pty() {
    ::close(slave_);
    ::close(master_);
  }
  int slave() const { return slave_; }
  const struct termios& cooked() const { return cooked_; }
  void setSize(int rows, int cols) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }
  // Everything the program wrote to the terminal so far.
  std::string output() {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out_.append(buf, static_cast<size_t>(n));
    }
    return out_;
  }
  struct termios now() const {
    struct termios t {};
    ::tcgetattr(slave_, &t);
    return t;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  struct termios cooked_ {};
  std::string out_;
};

bool sameSettings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// True when the output's last alternate-screen switch left it and showed the cursor.
bool endsRestored(const std::string& out) {
  const size_t enter = out.rfind("\x1b[?1049h");
  const size_t leave = out.rfind("\x1b[?1049l");
  const size_t show = out.rfind("\x1b[?25h");
  return leave != std::string::npos && (enter == std::string::npos || leave > enter) &&
         show != std::string::npos && show > enter;
}

TEST(HostTerminal, StartMakesRawModeAndStopRestoresEverything) {
  Pty pty;
  HostTerminal term(pty.slave(), pty.slave());
  term.start();
  const struct termios raw = pty.now();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_NE(pty.output().find("\x1b[?1049h"), std::string::npos);

  Console console;
  console.write("hello \x01");
  term.draw(console, Micros{0});
  const std::string drawn = pty.output();
  EXPECT_NE(drawn.find("hello \u263A"), std::string::npos);

  term.stop();
  EXPECT_TRUE(sameSettings(pty.now(), pty.cooked()));
  EXPECT_TRUE(endsRestored(pty.output()));
  term.stop();  // a second stop changes nothing
  EXPECT_TRUE(sameSettings(pty.now(), pty.cooked()));
}

// A terminal that cannot move the cursor is named with a reason; the usual
// ones are fit.  A description is read from a terminfo directory of the test.
TEST(HostTerminal, TerminalsWithoutCursorAddressingAreUnfit) {
  EXPECT_NE(terminalUnfitReason(nullptr), "");
  EXPECT_NE(terminalUnfitReason(""), "");
  EXPECT_NE(terminalUnfitReason("dumb").find("TERM=dumb"), std::string::npos);
  EXPECT_EQ(terminalUnfitReason("xterm"), "");
  EXPECT_EQ(terminalUnfitReason("some-terminal-nobody-described"), "");

  // Hand-made compiled descriptions: a legacy header, the name "pr|", no
  // booleans or numbers, 11 string offsets where cup (the 11th) is absent
  // or present.
  char dir[] = "/tmp/terminfo-testXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base = std::string(dir) + "/p";
  ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
  auto write = [&](const char* name, bool cup) {
    std::string d;
    auto put = [&](int v) {
      d += char(v & 0xFF);
      d += char((v >> 8) & 0xFF);
    };
    put(0432), put(3), put(0), put(0), put(11), put(4);
    d += "pr";
    d += '\0';
    d += '\0';  // pads the header and names to an even size
    for (int i = 0; i < 11; ++i) put(i == 10 && cup ? 0 : -1);
    d += "\x1b[";
    d += '\0';
    FILE* f = fopen((base + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(d.data(), 1, d.size(), f);
    fclose(f);
  };
  write("printing", false);
  write("pointing", true);
  setenv("TERMINFO", dir, 1);
  EXPECT_NE(terminalUnfitReason("printing").find("cannot move the cursor"), std::string::npos);
  EXPECT_EQ(terminalUnfitReason("pointing"), "");
  unsetenv("TERMINFO");
  std::remove((base + "/printing").c_str());
  std::remove((base + "/pointing").c_str());
  rmdir(base.c_str());
  rmdir(dir);
}

TEST(HostTerminal, InputThatIsNotATerminalIsRefused) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  HostTerminal term(fds[0], fds[1]);
  try {
    term.start();
    ADD_FAILURE() << "started on a pipe";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.code(), err::kDeviceUnavailable);
  }
  EXPECT_FALSE(term.started());
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(HostTerminal, WindowSizeChangeIsNoticedAndRedrawn) {
  Pty pty;
  pty.setSize(30, 100);
  HostTerminal term(pty.slave(), pty.slave());
  term.start();
  EXPECT_EQ(term.rows(), 30);
  EXPECT_EQ(term.cols(), 100);
  Console console;
  term.draw(console, Micros{0});
  pty.output();

  pty.setSize(20, 60);
  ::kill(::getpid(), SIGWINCH);
  struct pollfd p {
    term.wakeFd(), POLLIN, 0
  };
  EXPECT_EQ(::poll(&p, 1, 0), 1);  // a caller blocked in poll() wakes up
  EXPECT_TRUE(term.frameDue(console, Micros{1000000}));
  term.draw(console, Micros{1000000});
  EXPECT_EQ(term.rows(), 20);
  EXPECT_EQ(term.cols(), 60);
  EXPECT_NE(pty.output().find("needs a terminal of at least 80x25 (now 60x20)"), std::string::npos);
  EXPECT_FALSE(term.takeResize());
  EXPECT_EQ(::poll(&p, 1, 0), 0);
  term.stop();
}

TEST(HostTerminal, FramesAreCoalescedUnderAFlood) {
  Pty pty;
  HostTerminal term(pty.slave(), pty.slave());
  term.start();
  Console console;
  const Micros t0{5'000'000};
  EXPECT_TRUE(term.maybeDraw(console, t0));                      // the first frame is due at once
  EXPECT_FALSE(term.frameDue(console, t0 + milliseconds(100)));  // nothing changed
  EXPECT_EQ(term.frameDeadline(console), kForever);

  console.write("a");
  EXPECT_FALSE(term.maybeDraw(console, t0 + milliseconds(5)));
  EXPECT_EQ(term.frameDeadline(console), t0 + HostTerminal::kFrameInterval);
  console.write("b");
  const uint64_t before = term.bytesWritten();
  EXPECT_TRUE(term.maybeDraw(console, t0 + HostTerminal::kFrameInterval));
  EXPECT_GT(term.bytesWritten(), before);
  EXPECT_NE(pty.output().find("ab"), std::string::npos);

  // A forced draw (the program is idle) happens whatever the time.
  console.write("c");
  term.draw(console, t0 + HostTerminal::kFrameInterval + milliseconds(1));
  EXPECT_EQ(term.frameDeadline(console), kForever);
  term.stop();
}

// A test run in the background may inherit ignored SIGINT/SIGQUIT/SIGTSTP,
// which the terminal leaves ignored; the children start from the defaults.
void defaultSignals() {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP}) ::signal(sig, SIG_DFL);
}

// Runs `body` in a child process on the pty's slave; returns its wait status.
int inChild(Pty& pty, const std::function<void(HostTerminal&)>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct rlimit none {
      0, 0
    };
    ::setrlimit(RLIMIT_CORE, &none);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 2);  // no crash reports in the test log
    defaultSignals();
    HostTerminal term(pty.slave(), pty.slave());
    term.start();
    Console console;
    console.write("running");
    term.draw(console, Micros{0});
    body(term);
    ::_exit(99);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

class HostTerminalRestoredOnSignal : public ::testing::TestWithParam<int> {};

TEST_P(HostTerminalRestoredOnSignal, TerminalIsRestoredAndTheSignalEndsTheProcess) {
  const int sig = GetParam();
  Pty pty;
  const int status = inChild(pty, [sig](HostTerminal&) { ::raise(sig); });
  EXPECT_TRUE(endedBy(status, sig)) << "status " << status;
  EXPECT_TRUE(sameSettings(pty.now(), pty.cooked()));
  const std::string out = pty.output();
  EXPECT_NE(out.find("running"), std::string::npos);
  EXPECT_TRUE(endsRestored(out));
}

INSTANTIATE_TEST_SUITE_P(Signals, HostTerminalRestoredOnSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS,
                                           SIGFPE),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(HostTerminal, RestoredWhenTheProgramExitsWithoutStopping) {
  Pty pty;
  const int status = inChild(pty, [](HostTerminal&) { std::exit(3); });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_TRUE(sameSettings(pty.now(), pty.cooked()));
  EXPECT_TRUE(endsRestored(pty.output()));
}

TEST(HostTerminal, RestoredOnAnUncaughtException) {
  Pty pty;
  const int status = inChild(pty, [](HostTerminal&) { std::terminate(); });
  EXPECT_TRUE(endedBy(status, SIGABRT)) << "status " << status;
  EXPECT_TRUE(sameSettings(pty.now(), pty.cooked()));
  EXPECT_TRUE(endsRestored(pty.output()));
}

TEST(HostTerminal, RestoredOnARealCrash) {
  Pty pty;
  const int status = inChild(pty, [](HostTerminal&) {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  });
  EXPECT_TRUE(endedBy(status, SIGSEGV)) << "status " << status;
  EXPECT_TRUE(sameSettings(pty.now(), pty.cooked()));
  EXPECT_TRUE(endsRestored(pty.output()));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Stopped from outside (kill -TSTP), the program leaves the terminal as it
// found it; continued, it takes raw mode and the alternate screen again and
// repaints.
TEST(HostTerminal, StopAndContinueHandTheTerminalBackAndForth) {
  Pty pty;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    defaultSignals();
    // A group of its own whose parent is in another group of the session:
    // the kernel discards a stop signal sent to an orphaned group, which the
    // test's group is when ctest runs as a background job.
    ::setpgid(0, 0);
    HostTerminal term(pty.slave(), pty.slave());
    term.start();
    Console console;
    console.write("before");
    term.draw(console, Micros{0});
    ::raise(SIGTSTP);
    // Continued: raw again, and the next draw repaints the whole screen.
    struct termios t {};
    ::tcgetattr(pty.slave(), &t);
    const bool raw = (t.c_lflag & (ICANON | ECHO)) == 0;
    term.draw(console, Micros{1000000});
    term.stop();
    ::_exit(raw ? 5 : 6);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
  EXPECT_TRUE(sameSettings(pty.now(), pty.cooked()));
  const std::string atStop = pty.output();
  EXPECT_TRUE(endsRestored(atStop));

  ::kill(pid, SIGCONT);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 5) << "not raw after continuing";
  const std::string after = pty.output().substr(atStop.size());
  EXPECT_NE(after.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(after.find("before"), std::string::npos);  // repainted
  EXPECT_TRUE(endsRestored(after));
  EXPECT_TRUE(sameSettings(pty.now(), pty.cooked()));
}

}  // namespace
}  // namespace platform
