// A tty that may vanish: a USB serial adapter unplugged, the far side of a
// pty closed.
//
// The device is held through an ordinary tty endpoint.  When that endpoint
// reports the device gone (a read or write fails with EIO/ENODEV, or the
// line hangs up), this one lets go of it and the line is "lost": row 25 is
// told which device (a notice), written bytes are dropped (and the notice is
// given again, so a user who types sees why nothing goes out), the modem
// lines read as down.  Once a second at most it tries to open the device
// again, by the name it had under /dev/serial/by-id when there is one (a
// re-plugged adapter may come back as another ttyUSB number), with the line
// format, options, break state and locked speed in force; when that works,
// row 25 is told the line is back.  Between tries the platform's wait has a
// deadline a second away and no descriptor: no busy loop.
#include <dirent.h>
#include <stdlib.h>

#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/posix/endpoints.h"
#include "platform/sound/clock.h"

namespace platform::posix {

namespace {

constexpr Micros kRetryEvery{1'000'000};
constexpr std::string_view kByIdDir = "/dev/serial/by-id";

std::string realPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string out = resolved;
  free(resolved);
  return out;
}

// The /dev/serial/by-id name of the device at `path`, or `path` itself when
// it is one already or has none.
std::string stableName(const std::string& path) {
  if (path.rfind(kByIdDir, 0) == 0) return path;
  const std::string device = realPath(path);
  if (device.empty()) return path;
  DIR* dir = opendir(std::string(kByIdDir).c_str());
  if (!dir) return path;
  std::string found = path;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string link = std::string(kByIdDir) + "/" + e->d_name;
    if (realPath(link) == device) {
      found = link;
      break;
    }
  }
  closedir(dir);
  return found;
}

class WatchedTtyEndpoint : public SerialEndpoint {
 public:
  WatchedTtyEndpoint(Clock& clock, std::string path, const LineFormat& format, const PortOptions& options,
                     int lockedBaud, std::unique_ptr<SerialEndpoint> device)
      : clock_(clock),
        path_(std::move(path)),
        stable_(stableName(path_)),
        format_(format),
        options_(options),
        lockedBaud_(lockedBaud),
        device_(std::move(device)) {}

  void setFormat(const LineFormat& format) override {
    format_ = format;
    guarded([&] { device_->setFormat(format); });
  }

  void setBreak(bool on) override {
    breakOn_ = on;
    guarded([&] { device_->setBreak(on); });
  }

  // While the line is lost nothing goes out, and row 25 says so again.
  void write(std::string_view bytes) override {
    if (!device_) {
      notice_ = lostNotice();
      return;
    }
    guarded([&] { device_->write(bytes); });
  }

  // The exit path's last words keep the device's own bound on the wait.
  void finish(std::string_view bytes, Micros limit) override {
    if (device_) device_->finish(bytes, limit);
  }

  void read(std::string& out, size_t max) override {
    if (!device_) reopenWhenDue();
    guarded([&] { device_->read(out, max); });
  }

  ModemLines lines() override { return device_ ? device_->lines() : ModemLines{false, false, false}; }

  bool outputDrained() override { return device_ ? device_->outputDrained() : true; }
  size_t outputQueued() override { return device_ ? device_->outputQueued() : 0; }
  // A lost line takes what is written at once (it goes nowhere).
  int sendSpeed(const LineFormat& format) const override { return device_ ? device_->sendSpeed(format) : 0; }

  void waitHints(WaitHints& hints) override {
    if (!notice_.empty()) hints.deadline = std::min(hints.deadline, clock_.now());
    if (device_)
      device_->waitHints(hints);
    else
      hints.deadline = std::min(hints.deadline, nextTry_);
  }

  std::string takeNotice() override { return std::exchange(notice_, {}); }
  int descriptor() const override { return device_ ? device_->descriptor() : -1; }

 private:
  // Runs an operation of the device; a failure that means the device has
  // gone makes the line lost instead of reaching the program.
  template <typename Operation>
  void guarded(Operation operation) {
    if (!device_) return;
    try {
      operation();
    } catch (const PlatformError&) {
      if (!device_->gone()) throw;
      device_.reset();
      notice_ = lostNotice();
      nextTry_ = clock_.now() + kRetryEvery;
    }
  }

  // Opens the device again once its time has come; quietly stays lost when it cannot.
  void reopenWhenDue() {
    const Micros now = clock_.now();
    if (now < nextTry_) return;
    nextTry_ = now + kRetryEvery;
    try {
      auto device = openTtyEndpoint(stable_, format_, options_, lockedBaud_);
      if (breakOn_) device->setBreak(true);
      device_ = std::move(device);
      notice_ = "LINE BACK: " + path_ + " is open again";
    } catch (const PlatformError&) {
    }
  }

  std::string lostNotice() const {
    return "LINE LOST: " + path_ + " is gone - nothing is sent until it is back";
  }

  Clock& clock_;
  std::string path_;    // as the user named it
  std::string stable_;  // the name it is reopened by
  LineFormat format_;
  PortOptions options_;
  int lockedBaud_;
  bool breakOn_ = false;
  std::unique_ptr<SerialEndpoint> device_;  // null while the line is lost
  Micros nextTry_{0};
  std::string notice_;
};

}  // namespace

std::unique_ptr<SerialEndpoint> openWatchedTtyEndpoint(Clock& clock, const std::string& path,
                                                       const LineFormat& format, const PortOptions& options,
                                                       int lockedBaud) {
  auto device = openTtyEndpoint(path, format, options, lockedBaud);
  return std::make_unique<WatchedTtyEndpoint>(clock, path, format, options, lockedBaud, std::move(device));
}

}  // namespace platform::posix
