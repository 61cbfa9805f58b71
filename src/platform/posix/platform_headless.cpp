// The headless real platform: the screen model, no keyboard, silent sound,
// the host's clock and files, and a tty for every serial device name.
// Idling waits in poll() on the serial device with the caller's time-out.
#include <algorithm>
#include <vector>

#include "platform/files/memory_printer.h"
#include "platform/files/posix_file_system.h"
#include "platform/posix/endpoints.h"
#include "platform/posix/headless_platform.h"
#include "platform/posix/poll_wait.h"
#include "platform/sound/posix_sound.h"

namespace platform::posix {

namespace {

// An empty string from poll means no keys are waiting, and it is returned on every call.
class NoKeyboard : public Keyboard {
 public:
  std::string poll() override { return {}; }
};

// Every tone is discarded, so the speaker's timing still runs against the real clock but nothing
// is heard.
class NoSound : public SoundOutput {
 public:
  void tone(int, Micros) override {}
};

// The same tty path is opened whatever device name the spec carries. Only its format and options
// are passed on.
class TtyFactory : public EndpointFactory {
 public:
  explicit TtyFactory(std::string path) : path_(std::move(path)) {}
  std::unique_ptr<SerialEndpoint> open(const OpenSpec& spec) override {
    return openTtyEndpoint(path_, spec.format, spec.options);
  }

 private:
  std::string path_;
};

class HeadlessPlatform : public Platform {
 public:
  // Members are built in declaration order, not the order of this list. clock_ and sound_ are
  // declared before serial_ and speaker_, so they exist before those two are given references to
  // them. Drives A:, B: and C: all map to the one directory.
  HeadlessPlatform(const std::string& devicePath, const std::string& directory)
      : factory_(devicePath),
        serial_(factory_, clock_),
        speaker_(clock_, sound_),
        files_(PosixFileSystem::DriveMap{{'A', directory}, {'B', directory}, {'C', directory}}, directory) {}

  Console& console() override { return console_; }
  Keyboard& keyboard() override { return keyboard_; }
  SerialPort& serial() override { return serial_; }
  Printer& printer() override { return printer_; }
  FileSystem& files() override { return files_; }
  Clock& clock() override { return clock_; }
  Speaker& speaker() override { return speaker_; }

  // This sleeps until a serial descriptor becomes readable or the earlier of maxWait and the
  // serial port's own deadline passes.
  void idle(Micros maxWait) override {
    WaitHints hints;
    serial_.waitHints(hints);
    std::vector<pollfd> fds;
    for (int fd : hints.fds) fds.push_back({fd, POLLIN, 0});
    const Micros now = clock_.now();
    pollUntil(fds, now, std::min(deadlineAfter(now, maxWait), hints.deadline));
  }

 private:
  Console console_;
  NoKeyboard keyboard_;
  // clock_ must stay declared above factory_, serial_ and speaker_, because those are built with
  // references to it.
  PosixClock clock_;
  TtyFactory factory_;
  SerialPort serial_;
  NoSound sound_;
  Speaker speaker_;
  PosixFileSystem files_;
  MemoryPrinter printer_;
};

}  // namespace

// The caller owns the returned platform; devicePath is opened once for each serial open request.
std::unique_ptr<Platform> makeHeadlessPlatform(const std::string& devicePath, const std::string& directory) {
  return std::make_unique<HeadlessPlatform>(devicePath, directory);
}

}  // namespace platform::posix
