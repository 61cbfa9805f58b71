// The platform the program runs on: every key, byte of the line, file, sound
// and moment of time passes through it.  The program receives one Platform;
// the real one (posix) and the simulated one (sim, virtual time) implement it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/console/console.h"
#include "platform/error.h"
#include "platform/files/file_system.h"
#include "platform/files/printer.h"
#include "platform/keyboard/keyboard.h"
#include "platform/serial/serial_port.h"
#include "platform/sound/clock.h"
#include "platform/sound/speaker.h"
#include "platform/types.h"

namespace platform {

// How received text is read: the ANSI-BBS screen (the program's default) or
// the classic escape collection.  The real platform takes it from
// QUENDIX_ANSI when the program starts; the extras menu switches it while the
// program runs.  A platform built without a choice (the simulated one) reads
// the classic way until told otherwise.
enum class AnsiMode { classic, bbs };

// The mode a QUENDIX_ANSI value names: unset, "" or "bbs" the ANSI-BBS screen,
// "classic" the classic reading (letters in either case); nullopt for
// anything else.
inline std::optional<AnsiMode> parseAnsiMode(std::string_view value) {
  std::string v;
  for (char c : value) v.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  if (v.empty() || v == "bbs") return AnsiMode::bbs;
  if (v == "classic") return AnsiMode::classic;
  return std::nullopt;
}

class Platform {
 public:
  virtual ~Platform() = default;

  virtual Console& console() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual SerialPort& serial() = 0;
  virtual Printer& printer() = 0;
  virtual FileSystem& files() = 0;
  virtual Clock& clock() = 0;
  virtual Speaker& speaker() = 0;

  // Called by the program when a pass found nothing to do: returns when a
  // key or a byte of the line may be there, or after `maxWait`.  The real
  // platform draws the screen and blocks in poll(); the simulated one jumps
  // to the next event.  Never busy-waits.
  virtual void idle(Micros maxWait) = 0;

  // Makes the screen show the model now (the real platform also draws on its own).
  virtual void present() {}

  // Called once when the program ends through a failure, with its report
  // (the error's code, text and place).  The real platform shows it on the
  // host terminal after giving the screen back; the default keeps it.
  virtual void reportFailure(std::string_view report) { failureReport_ = std::string(report); }
  const std::string& failureReport() const { return failureReport_; }

  // The reading of received text in force (a plain setting: chosen at start,
  // switched only through the program's own command).
  AnsiMode ansiMode() const { return ansiMode_; }
  void setAnsiMode(AnsiMode mode) { ansiMode_ = mode; }

  // The file the session log is appended to from the start ("" for none):
  // the real platform takes it from QUENDIX_LOG (--log); the full edition
  // starts the log with it, the variant ignores it.
  const std::string& sessionLogName() const { return sessionLogName_; }
  void setSessionLogName(std::string name) { sessionLogName_ = std::move(name); }
  // The display speed in bits per second, 0 when text is shown as it comes
  // (platform/display_speed.h); a plain setting like the reading.
  int displaySpeed() const { return displaySpeed_; }
  void setDisplaySpeed(int bps) { displaySpeed_ = bps; }
  // How many lines the scrollback keeps (chosen at start; the full edition
  // gives the console's scrollback this capacity when it starts).
  int scrollbackLines() const { return scrollbackLines_; }
  void setScrollbackLines(int lines) { scrollbackLines_ = lines; }

  // Whether a ZMODEM header in received text starts the transfer (the full
  // edition; on unless QUENDIX_NO_AUTOSTART or --no-autostart said no).
  bool zmodemAutoStart() const { return zmodemAutoStart_; }
  void setZmodemAutoStart(bool on) { zmodemAutoStart_ = on; }

  // Waits for one key without echo, idling between polls.
  std::string waitKey() {
    for (;;) {
      std::string k = keyboard().poll();
      if (!k.empty()) return k;
      idle(kForever);
    }
  }

 private:
  std::string failureReport_;
  AnsiMode ansiMode_ = AnsiMode::classic;
  std::string sessionLogName_;
  int displaySpeed_ = 0;
  int scrollbackLines_ = Scrollback::kDefaultLines;
  bool zmodemAutoStart_ = true;
};

}  // namespace platform
