// The tty endpoint: a real serial device (/dev/ttyS0, /dev/ttyUSB0, a pty).
//
// The device is opened non-blocking and set raw with termios: no flow
// control of any kind (XON/XOFF is the program's own business), CLOCAL set so
// that opening and reading work without carrier (the carrier is still read
// through the modem lines), HUPCL so the last close drops DTR.  Receive errors
// are marked in the data (PARMRK) and decoded here: a character with a framing
// error or a break, and with the PE option a parity error, fails the next read
// with 57 after the good bytes before it are delivered.  Where the driver
// keeps interrupt counts, a hardware overrun also gives 57 and data dropped
// by the driver's buffer gives 69.
//
// Line formats the hardware cannot do: 4 data bits are sent as 5 (the nearest
// Linux offers); speeds without a termios constant (450) go through
// termios2/BOTHER in serial_tty_baud.cpp.  A locked speed (DEV@115200) is
// used in place of every speed the program sets; the word format still
// follows the program.
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/posix/bounded_write.h"
#include "platform/posix/endpoints.h"
#include "platform/serial/error_marks.h"

namespace platform::posix {

// Sets a speed that has no termios constant (serial_tty_baud.cpp); false when refused.
bool setTtyCustomBaud(int fd, int baud);

namespace {

// Termios speed constants of the rates the open string allows.
struct Speed {
  int baud;
  speed_t code;
};
constexpr std::array<Speed, 17> kSpeeds{{{75, B75},
                                         {110, B110},
                                         {150, B150},
                                         {300, B300},
                                         {600, B600},
                                         {1200, B1200},
                                         {1800, B1800},
                                         {2400, B2400},
                                         {4800, B4800},
                                         {9600, B9600},
                                         {19200, B19200},
                                         {38400, B38400},
                                         {57600, B57600},
                                         {115200, B115200},
                                         {230400, B230400},
                                         {460800, B460800},
                                         {921600, B921600}}};

// Character sizes by data bits (4 is not possible on Linux: sent as 5).
constexpr std::array<tcflag_t, 5> kSizes{CS5, CS5, CS6, CS7, CS8};

// The most one read takes from the kernel into the staging queue.
constexpr size_t kStageSize = 65536;
// How long a look at the kernel that found nothing is trusted.  The program
// looks at the port several times in one pass (room, count, read); under a
// flood the staging queue runs dry between the kernel's deliveries, and
// each of those looks would be a read and a poll that find nothing.  A wait
// of the platform ends the trust at once, so only a program that keeps
// looking without waiting sees new data up to this much later.
constexpr auto kQuietTrust = std::chrono::microseconds(1000);
// The device numbers of pty slaves (/dev/pts/N).
constexpr unsigned kFirstPtyMajor = 136, kLastPtyMajor = 143;
// The longest a close waits for written data to leave before discarding it.
constexpr auto kCloseDrain = std::chrono::seconds(2);

std::string describe(const std::string& what, int error) { return what + ": " + std::strerror(error); }

class TtyEndpoint : public SerialEndpoint {
 public:
  TtyEndpoint(int fd, const PortOptions& options, int lockedBaud)
      : fd_(fd), options_(options), lockedBaud_(lockedBaud) {
    serial_icounter_struct counts{};
    icountSupported_ = ioctl(fd_, TIOCGICOUNT, &counts) == 0;
    if (icountSupported_) lastCounts_ = counts;
    struct stat st {};
    isPty_ =
        fstat(fd_, &st) == 0 && major(st.st_rdev) >= kFirstPtyMajor && major(st.st_rdev) <= kLastPtyMajor;
  }

  // Lets written data leave (bounded), then drops DTR and RTS and closes.
  ~TtyEndpoint() override {
    const auto until = std::chrono::steady_clock::now() + (finished_ ? std::chrono::seconds(0) : kCloseDrain);
    while (!dead_ && !outputDrained() && std::chrono::steady_clock::now() < until) poll(nullptr, 0, 20);
    // Throw away only what a stuck line could not send, so that close() cannot
    // hang: on a pty a flush also empties the far side's input, which would
    // lose bytes that were already delivered (the "ATZ" of the exit path).
    if (!dead_ && !outputDrained()) tcflush(fd_, TCOFLUSH);
    int bits = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd_, TIOCMBIC, &bits);
    ::close(fd_);
  }

  // Raw mode, no flow control, the word format and speed of `f`.
  void setFormat(const LineFormat& f) override {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) throw PlatformError(err::kDeviceIoError, describe("tcgetattr", errno));
    t.c_iflag &=
        ~(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK | IMAXBEL);
    t.c_iflag |= PARMRK;
    if (options_.parityErrors && f.parity != 'N') t.c_iflag |= INPCK;
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL | HUPCL;
    t.c_cflag |= kSizes[static_cast<size_t>(std::clamp(f.dataBits, 4, 8) - 4)];
    if (f.stopBits == 2) t.c_cflag |= CSTOPB;
    switch (f.parity) {
      case 'E':
        t.c_cflag |= PARENB;
        break;
      case 'O':
        t.c_cflag |= PARENB | PARODD;
        break;
      case 'M':
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
      case 'S':
        t.c_cflag |= PARENB | CMSPAR;
        break;
      default:
        break;
    }
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    // A speed without a termios constant is set through termios2 below; until
    // then the line keeps the speed it has, so it never passes through another.
    const int baud = lockedBaud_ != 0 ? lockedBaud_ : f.baud;
    bool standard = false;
    for (const Speed& s : kSpeeds) {
      if (s.baud != baud) continue;
      cfsetispeed(&t, s.code);
      cfsetospeed(&t, s.code);
      standard = true;
    }
    if (tcsetattr(fd_, TCSANOW, &t) != 0 && !keptOnlyItsWordFormat(t))
      throw PlatformError(err::kDeviceIoError, describe("tcsetattr", errno));
    if (!standard && !setTtyCustomBaud(fd_, baud))
      throw PlatformError(err::kDeviceIoError, "the device refuses " + std::to_string(baud) + " baud");
  }

  void setBreak(bool on) override { ioctl(fd_, on ? TIOCSBRK : TIOCCBRK, 0); }

  // Writes everything, waiting for room in the driver's buffer; 24 when the
  // device takes nothing for kWriteStall (at once when the line is stuck
  // since the last time-out), 57 when it fails.
  void write(std::string_view bytes) override {
    writeWithin(bytes, stuck_ ? std::chrono::milliseconds(0) : kWriteStall);
    if (isPty_ && lockedBaud_ != 0) modelQueued_ = lineModel() + bytes.size();
  }

  // Best effort: what the line takes within `limit`, then at most `limit`
  // for it to leave; the close then waits no more.
  void finish(std::string_view bytes, Micros limit) override {
    finished_ = true;
    const auto budget = std::chrono::duration_cast<std::chrono::milliseconds>(limit);
    try {
      writeWithin(bytes, budget);
    } catch (const PlatformError&) {
      return;
    }
    const auto until = std::chrono::steady_clock::now() + budget;
    while (!dead_ && !outputDrained() && std::chrono::steady_clock::now() < until) poll(nullptr, 0, 10);
  }

  // Serves the staging queue first: under a flood one system call takes
  // what the kernel holds (up to kStageSize) and the port is refilled from
  // it without another.  When it is empty, reads; a raw tty answers
  // "nothing" and "hung up" alike with 0 from read, so a hang-up (device
  // unplugged, pty closed) is then seen through poll.  A look that found
  // nothing is trusted for kQuietTrust or until the platform waits.  A
  // reception error found in a chunk is thrown after every byte staged from
  // that chunk.
  void read(std::string& out, size_t max) override {
    if (stagedAt_ < staged_.size()) {
      takeStaged(out, max);
      return;
    }
    if (pendingError_) throw PlatformError(std::exchange(pendingError_, 0), "serial reception error");
    if (dead_ || max == 0) return;
    if (quiet_ && std::chrono::steady_clock::now() < quietUntil_) return;
    quiet_ = false;
    staged_.clear();
    stagedAt_ = 0;
    if (raw_.empty()) raw_.resize(kStageSize);
    const ssize_t n = ::read(fd_, raw_.data(), raw_.size());
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        dead_ = true;
        throw PlatformError(err::kDeviceIoError, describe("serial read", errno));
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        dead_ = true;
        throw PlatformError(err::kDeviceIoError, "serial device hung up");
      }
      quiet_ = true;
      quietUntil_ = std::chrono::steady_clock::now() + kQuietTrust;
      return;
    }
    if (decoder_.decode(std::string_view(raw_.data(), static_cast<size_t>(n)), staged_) > 0)
      pendingError_ = err::kDeviceIoError;
    checkCounts();
    takeStaged(out, max);
  }

  ModemLines lines() override {
    if (dead_) return {false, false, false};
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) return {};  // no modem lines (a pty): all present
    return {(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CAR) != 0};
  }

  bool outputDrained() override { return outputQueued() == 0; }

  // A pty has no wire: it takes what is written at the speed of its reader,
  // so it has a speed only when one is named with the device (PTY@1200).
  int sendSpeed(const LineFormat& format) const override {
    if (lockedBaud_ != 0) return lockedBaud_;
    return isPty_ ? 0 : format.baud;
  }

  // What the driver still holds to send.  A pty holds nothing it could
  // count: one named with a speed counts what a line of that speed would
  // still hold of what was written to it.
  size_t outputQueued() override {
    if (isPty_ && lockedBaud_ != 0) return lineModel();
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return 0;
    return static_cast<size_t>(queued);
  }

  // The platform waits on the descriptor next: the read after the wait
  // looks at the kernel again.
  void waitHints(WaitHints& hints) override {
    quiet_ = false;
    if (!dead_) hints.fds.push_back(fd_);
  }

  bool gone() const override { return dead_; }
  int descriptor() const override { return dead_ ? -1 : fd_; }

 private:
  // The bytes a line at the named speed would still hold: what was written,
  // less ten bits a character since the last look.
  size_t lineModel() {
    const auto now = std::chrono::steady_clock::now();
    const double gone = std::chrono::duration<double>(now - modelAt_).count() * lockedBaud_ / 10;
    modelAt_ = now;
    modelQueued_ = gone >= static_cast<double>(modelQueued_) ? 0 : modelQueued_ - static_cast<size_t>(gone);
    return modelQueued_;
  }

  void takeStaged(std::string& out, size_t max) {
    const size_t n = std::min(max, staged_.size() - stagedAt_);
    out.append(staged_, stagedAt_, n);
    stagedAt_ += n;
  }

  void writeWithin(std::string_view bytes, std::chrono::milliseconds stall) {
    if (dead_) throw PlatformError(err::kDeviceIoError, "serial device gone");
    const PutBytes put = [](int fd, const char* data, size_t size) { return ::write(fd, data, size); };
    if (const int error = writeBounded(fd_, put, bytes, stall, stuck_, "serial device takes no output")) {
      dead_ = true;
      throw PlatformError(err::kDeviceIoError, describe("serial write", error));
    }
  }

  // Overruns counted by the driver since the last look become errors.
  void checkCounts() {
    if (!icountSupported_) return;
    serial_icounter_struct counts{};
    if (ioctl(fd_, TIOCGICOUNT, &counts) != 0) return;
    if (counts.buf_overrun != lastCounts_.buf_overrun)
      pendingError_ = err::kBufferOverflow;
    else if (counts.overrun != lastCounts_.overrun && !pendingError_)
      pendingError_ = err::kDeviceIoError;
    lastCounts_ = counts;
  }

  // The C library reports EINVAL when the driver kept its own word size or
  // parity (a pty has none; some adapters cannot do 5 bits).  True when that
  // is all that differs from `wanted`: the device then works as it can.
  bool keptOnlyItsWordFormat(const termios& wanted) {
    if (errno != EINVAL) return false;
    termios now{};
    if (tcgetattr(fd_, &now) != 0) return false;
    const tcflag_t word = CSIZE | PARENB;
    return now.c_iflag == wanted.c_iflag && now.c_oflag == wanted.c_oflag && now.c_lflag == wanted.c_lflag &&
           (now.c_cflag & ~word) == (wanted.c_cflag & ~word);
  }

  int fd_;
  PortOptions options_;
  int lockedBaud_;  // 0 = the program's speed
  serial::ErrorMarkDecoder decoder_;
  bool icountSupported_ = false;
  bool isPty_ = false;      // the far end of a pseudo-terminal, not a device with a wire
  size_t modelQueued_ = 0;  // a pty with a named speed: what that line would still hold
  std::chrono::steady_clock::time_point modelAt_{};
  serial_icounter_struct lastCounts_{};
  int pendingError_ = 0;
  std::vector<char> raw_;  // one read's bytes, as the kernel gives them
  std::string staged_;     // received data not yet taken by the port
  size_t stagedAt_ = 0;    // first byte of staged_ not yet taken
  bool quiet_ = false;     // the kernel had nothing at the last look (trusted until quietUntil_)
  std::chrono::steady_clock::time_point quietUntil_{};
  bool stuck_ = false;     // the last write timed out and nothing has gone since
  bool finished_ = false;  // the exit path's last words were sent: close at once
  bool dead_ = false;      // the device failed (unplugged, pty closed): no more reads
};

}  // namespace

std::unique_ptr<SerialEndpoint> openTtyEndpoint(const std::string& path, const LineFormat& format,
                                                const PortOptions& options, int lockedBaud) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw PlatformError(err::kDeviceUnavailable, describe(path, errno));
  // One program at a time on a line: the advisory lock other terminal programs use too.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    throw PlatformError(err::kDeviceUnavailable, path + ": in use by another program");
  }
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    ::close(fd);
    throw PlatformError(err::kDeviceUnavailable, path + ": not a serial device");
  }
  auto endpoint = std::make_unique<TtyEndpoint>(fd, options, lockedBaud);
  try {
    endpoint->setFormat(format);
  } catch (const PlatformError& e) {
    throw PlatformError(err::kDeviceUnavailable, e.what());
  }
  int raise = TIOCM_DTR | (options.noRts ? 0 : TIOCM_RTS);
  ioctl(fd, TIOCMBIS, &raise);
  if (options.noRts) {
    int rts = TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &rts);
  }
  tcflush(fd, TCIOFLUSH);  // the receive buffer starts empty
  return endpoint;
}

}  // namespace platform::posix
