// The timing and reading routines that the XMODEM receive and transmit
// share: reading what waits on the line with a silence limit, flushing it,
// the cancel keys, and the 10-second retry timer.
//
// Data model: `rxChar` holds the characters of the last read; `commandPending`
// is set by a cancel key or by the retry count running out; `retryCount`
// counts 10-second periods; the timer started at `timerStart_` on the
// monotonic clock (so it works across the hour and midnight).
//
// Waits end as soon as characters arrive: where the protocol polls the line
// and pauses one clock tick, the tick is a pause on the speaker (which keeps
// the tick schedule exactly when the line stays silent), and the wait for the
// previous pause to run out idles on the platform, which wakes for line data.
// So a silence still lasts its 73 ticks, but a fast line never waits for a
// tick to end.  Keys that arrive during such a wait are read at once (so the
// platform does not wake for them again and again) and kept, in order, for
// the next `checkCancelKey`.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace core {
struct Session;
}

namespace transfer {

// Programs the line for 8 data bits without parity through the line-control
// register, leaving the user's parity and data-bit settings as they were.
void switchLineTo8N1(core::Session& s);
// Programs the line's own parity and data bits again; a failure is reported
// (the transfer is ending anyway).
void restoreLineFormat(core::Session& s);

// While it lives, a signal that ends the process cancels the transfer for
// the peer: CAN CAN goes on the line.
class CancelOnSignal {
 public:
  explicit CancelOnSignal(core::Session& s);
  ~CancelOnSignal();
  CancelOnSignal(const CancelOnSignal&) = delete;
  CancelOnSignal& operator=(const CancelOnSignal&) = delete;

 private:
  core::Session& s_;
};

class XmodemLine {
 public:
  explicit XmodemLine(core::Session& s);

  // rxChar = everything waiting (at most 255), read as soon as something
  // waits; empty after 73 empty polls a clock tick apart (about 4 s).
  void readWaiting();
  // Reads and discards characters while any wait.
  void flushLine();
  // Reads one key into typedKeys; Alt-R, Alt-T, PgUp or PgDn (Alt-R and Alt-T
  // only in the variant edition) set commandPending.  Other keys are dropped.
  void checkCancelKey();
  // The retry timer starts now.
  void startTimer();
  // True when at least 10 seconds have passed since startTimer.
  bool timerExpired() const;
  // Another 10-second period when fewer than 9 were counted; else commandPending.
  void countRetry();
  // The receiver's wait for the first character of a block: NAK every 10 s
  // (at most 10), flushing the line first; returns with rxChar holding what
  // was read when it begins with SOH, EOT or CAN, or with commandPending set.
  void awaitBlockStart();

  // Characters waiting on the line (at most 255).
  int waiting();
  // Takes n waiting characters.
  std::string read(int n);
  // Appends everything received, up to `max` bytes, to `out` (not capped
  // at 255 like `read`).
  void readAvailable(std::string& out, size_t max);
  // Takes a key pressed (kept ones first); "" when none.
  std::string takeKeyPressed();
  // Sends bytes on the line.
  void send(std::string_view bytes);
  // Idles until characters wait on the line, a key is pressed, or the retry
  // timer expires, whichever comes first (returns at once when one holds).
  void waitForLineKeyOrTimer();
  // The same with its own end instead of the timer's.
  void waitForLineKeyOrUntil(platform::Micros until);
  // True when no character comes within `span` (keys pressed meanwhile are kept).
  bool quietFor(platform::Micros span);
  // Lets `span` pass without reading the line (keys pressed meanwhile are kept).
  void settle(platform::Micros span);
  // The next key pressed: one kept by a wait, or one waiting; "" when none.
  std::string nextKey();
  // Monotonic time now.
  platform::Micros now() const;

  std::string rxChar;
  bool commandPending = false;
  int retryCount = 0;

 private:
  // Idles until characters wait or `until` has come; true when characters
  // wait.  With `stopOnKey` a key pressed also ends the wait.
  bool waitForLine(platform::Micros until, bool stopOnKey);
  // Reads a key that is waiting into keys_.
  void takeKey();
  platform::Micros timerDeadline() const;

  core::Session& s_;
  platform::Micros timerStart_{0};
  std::deque<std::string> keys_;
};

}  // namespace transfer
