// The host terminal: the real screen the console model is drawn on.
//
// `HostTerminal` owns the terminal the program runs in: `start` puts it in
// raw mode (no echo, no line editing, no signals from keys, so Ctrl-C, Ctrl-S,
// Ctrl-Q and Ctrl-Z reach the program as characters 3, 19, 17 and 26; no CR
// to LF translation) and switches to the alternate screen; `stop` (also run
// by the destructor, at exit, on std::terminate and from the handlers of
// fatal and terminating signals) puts everything back: the saved terminal
// settings, the main screen, normal colours, a visible cursor.
//
// Drawing: `draw` renders the console's visual page against the last frame
// and writes the bytes fully.  Under a flood of changes `maybeDraw` draws at
// most once per `kFrameInterval`; `frameDeadline` tells the caller's poll()
// how long it may sleep before the next frame is due.  A window size change
// (SIGWINCH) is noticed by the next `draw`/`maybeDraw`; `wakeFd` becomes
// readable when one happens, so a caller blocked in poll() wakes for it.
//
// Only one HostTerminal may be started at a time (the signal handlers restore
// that one).  Times are the caller's monotonic clock in microseconds.
#pragma once

#include <memory>
#include <string>

#include "platform/console/console.h"
#include "platform/console/render.h"
#include "platform/types.h"

namespace platform {

// Why a terminal of type `term` (the TERM variable) cannot show the program,
// or empty when it can: it must be able to move the cursor (not "dumb", not
// a type whose terminfo description lacks cursor addressing).
std::string terminalUnfitReason(const char* term);

class HostTerminal {
 public:
  // The least time between two frames while the screen keeps changing.
  static constexpr Micros kFrameInterval{15000};

  // `inFd` is the terminal read for keys (its settings are changed), `outFd`
  // the one drawn on (usually the same terminal); `program` names the
  // program in the too-small message.
  explicit HostTerminal(int inFd = 0, int outFd = 1, std::string program = "quendix");
  ~HostTerminal();
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;

  // Raw mode, alternate screen, restore handlers.  Throws PlatformError(68)
  // when `inFd` is not a terminal or its settings cannot be changed.
  void start();
  // Restores the host terminal as it was before `start`; safe to call twice.
  void stop() noexcept;
  bool started() const { return started_; }

  int inputFd() const { return inFd_; }
  int outputFd() const { return outFd_; }
  // Readable after a window size change; `draw` and `takeResize` drain it.
  int wakeFd() const;

  // The host terminal's size as last queried (80x25 when it cannot tell).
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // True once after each window size change (or resume from a stop signal);
  // queries the new size.
  bool takeResize();

  // Draws the console's visual page now (if anything changed since the last frame).
  void draw(const Console& console, Micros now);
  // True when something changed and the last frame is at least kFrameInterval old.
  bool frameDue(const Console& console, Micros now) const;
  // Draws when a frame is due; true when it drew.
  bool maybeDraw(const Console& console, Micros now);
  // When the next frame is due: `kForever` when nothing changed.
  Micros frameDeadline(const Console& console) const;
  // Forgets what the host terminal shows: the next draw repaints everything.
  void invalidate();

  // Bytes written to the host terminal so far (for benchmarks and tests).
  uint64_t bytesWritten() const { return bytesWritten_; }

  // Restores the started host terminal using only async-signal-safe calls;
  // for signal handlers.  Does nothing when no terminal is started.
  static void restoreHostTerminalFromSignal() noexcept;

 private:
  bool changed(const Console& console) const;
  void querySize();
  bool writeAll(const std::string& bytes);

  int inFd_;
  int outFd_;
  std::string program_;
  bool started_ = false;
  int rows_ = kRows;
  int cols_ = kCols;
  Frame last_{};
  uint64_t drawnVersion_ = 0;
  bool drawnOnce_ = false;
  Micros lastDraw_{Micros::min()};
  uint64_t bytesWritten_ = 0;
};

}  // namespace platform
