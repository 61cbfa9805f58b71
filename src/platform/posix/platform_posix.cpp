// The real platform: the host terminal, its keyboard, the serial endpoints,
// the host's files, printer, clock and sound, put together.
//
// Idling is the one place the program blocks: `idle` draws the screen, then
// waits in poll() on the keyboard, the serial endpoint's descriptors and the
// window-size wake-up, with a time-out only when something has a deadline (a
// lone ESC to resolve, a frame to draw, a modem timer).  So an idle program
// costs no CPU and wakes at once for a key or a byte of the line.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console/host_terminal.h"
#include "platform/display_speed.h"
#include "platform/files/posix_file_system.h"
#include "platform/files/posix_printer.h"
#include "platform/keyboard/posix_keyboard.h"
#include "platform/posix/endpoints.h"
#include "platform/posix/poll_wait.h"
#include "platform/posix/posix_platform.h"
#include "platform/sound/posix_sound.h"

namespace platform::posix {

namespace {

// The host clock, drawing the screen before every wait so that what the
// program showed is visible while it waits.
class DrawingClock : public Clock {
 public:
  DrawingClock(HostTerminal& term, Console& console) : term_(term), console_(console) {}
  Micros now() const override { return clock_.now(); }
  TimeOfDay timeOfDay() const override { return clock_.timeOfDay(); }
  Date date() const override { return clock_.date(); }
  void setSerial(SerialPort* serial) { serial_ = serial; }
  // Bytes gathered for the line go out before any wait: a paced or timed
  // write leaves when the program says.
  void waitUntil(Micros when) override {
    if (serial_) serial_->flushOutput();
    if (when <= clock_.now()) return;
    term_.draw(console_, clock_.now());
    clock_.waitUntil(when);
  }

 private:
  PosixClock clock_;
  HostTerminal& term_;
  Console& console_;
  SerialPort* serial_ = nullptr;
};

// The keyboard, drawing a frame whenever one is due: under a flood of
// received text the program never idles, and this is where frames happen.
class DrawingKeyboard : public Keyboard {
 public:
  DrawingKeyboard(PosixKeyboard& keys, HostTerminal& term, Console& console, Clock& clock)
      : keys_(keys), term_(term), console_(console), clock_(clock) {}
  void setSerial(SerialPort* serial) { serial_ = serial; }
  std::string poll() override {
    const Micros now = clock_.now();
    if (term_.takeResize()) term_.invalidate();
    term_.maybeDraw(console_, now);
    // The loop looks at the keyboard twice per received block; under a flood
    // that is tens of thousands of empty looks a second.  A look that found
    // nothing is good for a millisecond, far below what a typist can notice.
    if (keys_.deadline() == kForever && now - lastEmpty_ < kRecheck) return {};
    // Bytes gathered for the line during the last millisecond go out now
    // (typed text, the XOFF of the receive steps) in one write.
    if (serial_) serial_->flushOutput();
    std::string key = keys_.poll();
    if (key.empty()) lastEmpty_ = now;
    return key;
  }

 private:
  static constexpr Micros kRecheck{1000};
  Micros lastEmpty_{Micros::min() / 2};
  PosixKeyboard& keys_;
  HostTerminal& term_;
  Console& console_;
  Clock& clock_;
  SerialPort* serial_ = nullptr;
};

// Thrown when the keyboard's input has ended: the terminal is gone.
struct InputEnded : std::runtime_error {
  InputEnded() : std::runtime_error("the terminal's input has ended") {}
};

class PosixPlatform : public Platform {
 public:
  explicit PosixPlatform(const std::string& programName)
      : startDir_(PosixFileSystem::currentHostDirectory()),
        term_(0, 1, programName),
        keys_(0, envOr("TERM", "")),
        clock_(term_, console_),
        keyboard_(keys_, term_, console_, clock_),
        factory_(clock_),
        serial_(factory_, clock_),
        sound_(makeSoundOutput(clock_, 1)),
        speaker_(clock_, *sound_),
        files_(PosixFileSystem::driveMapFromEnvironment(startDir_), startDir_),
        printer_(PosixPrinter::printerMapFromEnvironment(startDir_)) {
    serial_.setGathering(true);
    clock_.setSerial(&serial_);
    keyboard_.setSerial(&serial_);
    term_.start();
    console_.setBellHandler([this] { speaker_.beep(); });
    files_.removeStaleTemporaries();  // left by a save that a crash or a signal cut short
  }

  ~PosixPlatform() override {
    serial_.close();
    term_.stop();
  }

  Console& console() override { return console_; }
  Keyboard& keyboard() override { return keyboard_; }
  SerialPort& serial() override { return serial_; }
  Printer& printer() override { return printer_; }
  FileSystem& files() override { return files_; }
  Clock& clock() override { return clock_; }
  Speaker& speaker() override { return speaker_; }

  void present() override { term_.draw(console_, clock_.now()); }

  void idle(Micros maxWait) override {
    if (keys_.closed()) throw InputEnded();
    if (term_.takeResize()) term_.invalidate();
    // Draw now only when the last frame is old enough; otherwise wake when
    // it is, so that a line that trickles in is not drawn once per byte.
    term_.maybeDraw(console_, clock_.now());

    serial_.flushOutput();
    WaitHints hints;
    serial_.waitHints(hints);
    std::vector<pollfd> fds;
    fds.push_back({keys_.fd(), POLLIN, 0});
    fds.push_back({term_.wakeFd(), POLLIN, 0});
    for (int fd : hints.fds) fds.push_back({fd, POLLIN, 0});

    Micros now = clock_.now();
    Micros deadline = deadlineAfter(now, maxWait);
    deadline = std::min(deadline, hints.deadline);
    deadline = std::min(deadline, term_.frameDeadline(console_));
    Micros keyDeadline = keys_.deadline();
    if (keyDeadline != kForever) {
      Micros keyNow = PosixKeyboard::monotonicNow();
      deadline = std::min(deadline, now + std::max(Micros(0), keyDeadline - keyNow));
    }
    pollUntil(fds, now, deadline);
  }

 private:
  static std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
  }

  std::string startDir_;
  Console console_;
  HostTerminal term_;
  PosixKeyboard keys_;
  DrawingClock clock_;
  DrawingKeyboard keyboard_;
  PosixEndpointFactory factory_;
  SerialPort serial_;
  std::unique_ptr<SoundOutput> sound_;
  Speaker speaker_;
  PosixFileSystem files_;
  PosixPrinter printer_;
};

}  // namespace

std::unique_ptr<Platform> makePlatform(const std::string& programName) {
  // A terminal that cannot move the cursor would show garbage: say why instead.
  const std::string unfit = terminalUnfitReason(std::getenv("TERM"));
  if (!unfit.empty())
    throw std::runtime_error(unfit + "; run " + programName +
                             " in a terminal that can (such as xterm, or tmux), with TERM naming its type");
  // The reading of received text is checked before the host terminal is taken over,
  // so a wrong value ends the program with a plain message.
  const char* ansi = std::getenv("QUENDIX_ANSI");
  std::optional<AnsiMode> mode = parseAnsiMode(ansi ? ansi : "");
  if (!mode)
    throw std::runtime_error("QUENDIX_ANSI must be bbs or classic, not \"" + std::string(ansi) + "\"");
  // The scrollback's size, the full edition's alone.
  const char* scrollback = programName == "quenmin" ? nullptr : std::getenv("QUENDIX_SCROLLBACK");
  const std::optional<int> lines = parseScrollbackLines(scrollback ? scrollback : "");
  if (!lines)
    throw std::runtime_error("QUENDIX_SCROLLBACK must be a number of lines from 0 to " +
                             std::to_string(Scrollback::kMaxLines) + ", not \"" + std::string(scrollback) +
                             "\"");
  // The display speed is the full edition's (quenmin shows text as it comes).
  const char* speed = programName == "quenmin" ? nullptr : std::getenv("QUENDIX_DISPLAY_SPEED");
  const std::optional<int> bps = parseDisplaySpeed(speed ? speed : "");
  if (!bps)
    throw std::runtime_error(
        "QUENDIX_DISPLAY_SPEED must be off or one of 300, 600, 1200, 2400, 4800, 9600, "
        "14400, 19200, 28800, 38400, 57600, 76800, 115200, not \"" +
        std::string(speed) + "\"");
  auto platform = std::make_unique<PosixPlatform>(programName);
  platform->setAnsiMode(*mode);
  if (const char* log = std::getenv("QUENDIX_LOG")) platform->setSessionLogName(log);
  platform->setDisplaySpeed(*bps);
  platform->setScrollbackLines(*lines);
  // The ZMODEM auto-start is the full edition's; QUENDIX_NO_AUTOSTART (other than "" or "0") turns it off.
  const char* noAutostart = programName == "quenmin" ? nullptr : std::getenv("QUENDIX_NO_AUTOSTART");
  if (noAutostart && *noAutostart && std::string_view(noAutostart) != "0")
    platform->setZmodemAutoStart(false);
  return platform;
}

}  // namespace platform::posix
