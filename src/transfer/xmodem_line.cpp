// The XMODEM routines shared by receive and transmit.
#include "transfer/xmodem_line.h"

#include <algorithm>
#include <array>

#include "core/error_handler.h"
#include "core/line_control.h"
#include "core/session.h"
#include "core/sound.h"
#include "editions/edition.h"
#include "errors/place_guard.h"
#include "platform/error.h"
#include "platform/keyboard/scan_codes.h"
#include "transfer/xmodem_protocol.h"

namespace transfer {

using core::CaptureBuffers;
using core::RestartLoop;
using core::TerminalState;
using core::TransferState;

namespace {

// One retry period in microseconds: 10 s × 1,000,000 = 10,000,000.
constexpr platform::Micros kRetryPeriod{kRetrySeconds * 1'000'000LL};

// The cancel keys.
constexpr std::array<int, 5> kCancelKeys{platform::scan::kAltR, platform::scan::kAltT, platform::scan::kPgUp,
                                         platform::scan::kPgDn, platform::scan::kShiftPgUp};
// The variant edition cancels with Alt-R and Alt-T only.
constexpr size_t kCancelKeyCount = editions::kVariant ? 2 : kCancelKeys.size();

// An extended key arrives as two characters, a NUL and then the scan code; only the first
// kCancelKeyCount entries are searched, so the variant edition matches Alt-R and Alt-T alone.
bool isCancelKey(const std::string& key) {
  if (key.size() != 2 || key[0] != '\0') return false;
  const int code = static_cast<unsigned char>(key[1]);
  return std::find(kCancelKeys.begin(), kCancelKeys.begin() + kCancelKeyCount, code) !=
         kCancelKeys.begin() + kCancelKeyCount;
}

}  // namespace

// Remembers the parity and data bits, programs N and 8, and puts the texts
// back: the settings stay the user's while the register holds 8N1.  The
// variant edition does not reprogram the line (its transfers need 8 bits).
void switchLineTo8N1(core::Session& s) {
  if constexpr (editions::kVariant) return;
  settings::CommParams& p = s.applied.commParams;
  // The user's texts are copied before they are overwritten, so that they can be put back once the
  // register holds 8N1.
  const std::string parity = p.parity;
  const std::string dataBits = p.dataBits;
  p.parity = "N";
  p.dataBits = "8";
  core::programLineControl(s);
  p.parity = parity;
  p.dataBits = dataBits;
}

void restoreLineFormat(core::Session& s) {
  if constexpr (editions::kVariant) return;
  try {
    // A failure while reprogramming is reported through handleError instead of propagating, so the
    // ending that called this still finishes.
    errors::PlaceGuard guard(errors::Place::command);
    core::programLineControl(s);
  } catch (const platform::PlatformError& e) {
    core::handleError(s, e.code(), errors::takeFailurePlace(errors::Place::command));
  }
}

CancelOnSignal::CancelOnSignal(core::Session& s) : s_(s) {
  // While this object lives, the serial layer holds two CAN bytes as the farewell to send on a
  // signal; the destructor replaces them with an empty text.
  s_.serial().setSignalFarewell(std::string(2, core::CAN));
}

CancelOnSignal::~CancelOnSignal() { s_.serial().setSignalFarewell(""); }

XmodemLine::XmodemLine(core::Session& s) : s_(s) {}

int XmodemLine::waiting() { return s_.serial().waiting(); }

std::string XmodemLine::read(int n) { return s_.serial().read(n); }

void XmodemLine::send(std::string_view bytes) { s_.serial().write(bytes); }

void XmodemLine::readAvailable(std::string& out, size_t max) { s_.serial().takeAvailable(out, max); }

std::string XmodemLine::takeKeyPressed() {
  // Keys kept by earlier waits come out first, in the order they were pressed.
  if (!keys_.empty()) {
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }
  return s_.platform.keyboard().poll();
}

void XmodemLine::takeKey() {
  std::string key = s_.platform.keyboard().poll();
  if (!key.empty()) keys_.push_back(std::move(key));
}

bool XmodemLine::waitForLine(platform::Micros until, bool stopOnKey) {
  platform::Clock& clock = s_.platform.clock();
  for (;;) {
    // The line is checked first, so characters that are already waiting win over a kept key and
    // over a passed deadline.
    if (waiting() > 0) return true;
    if (stopOnKey && !keys_.empty()) return false;
    const platform::Micros now = clock.now();
    if (now >= until) return false;
    takeKey();
    // Keys are checked again after takeKey, so a key read at this point ends the wait before any
    // idling.
    if (stopOnKey && !keys_.empty()) return false;
    s_.platform.idle(until - now);
  }
}

// Each empty poll is followed by a pause of one tick, which first waits for
// the pause before it to run out; that wait ends early when characters come.
void XmodemLine::readWaiting() {
  rxChar.clear();
  for (int poll = 0; poll < kReadPolls; ++poll) {
    // The wait lasts until the previous tick's pause on the speaker runs out, but it ends early
    // when characters arrive; everything then waiting is taken in one read.
    if (waitForLine(s_.platform.speaker().busyUntil(), false)) {
      rxChar = read(waiting());
      return;
    }
    // After 73 empty polls of one tick each (about 4 s), rxChar stays empty.
    core::pause(s_, 1);
  }
}

void XmodemLine::flushLine() {
  while (int n = waiting()) read(n);
}

void XmodemLine::checkCancelKey() {
  std::string key;
  if (!keys_.empty()) {
    key = std::move(keys_.front());
    keys_.pop_front();
  } else {
    key = s_.platform.keyboard().poll();
  }
  // typedKeys gets every key that is taken, not only the cancel keys.
  s_.state.typedKeys = key;
  if (isCancelKey(key)) commandPending = true;
}

void XmodemLine::startTimer() { timerStart_ = s_.platform.clock().now(); }

platform::Micros XmodemLine::timerDeadline() const { return timerStart_ + kRetryPeriod; }

bool XmodemLine::timerExpired() const { return s_.platform.clock().now() >= timerDeadline(); }

void XmodemLine::countRetry() {
  // With retryCount starting at 0, nine calls each start a new period; the tenth call sets
  // commandPending instead.
  if (retryCount < kRetryLimit - 1) {
    startTimer();
    ++retryCount;
  } else {
    commandPending = true;
  }
}

void XmodemLine::waitForLineKeyOrTimer() { waitForLine(timerDeadline(), true); }

void XmodemLine::waitForLineKeyOrUntil(platform::Micros until) { waitForLine(until, true); }

// The result is true when no character arrives within `span`; keys read during the wait are kept.
bool XmodemLine::quietFor(platform::Micros span) { return !waitForLine(now() + span, false); }

void XmodemLine::settle(platform::Micros span) {
  // One waiting key is taken before the wait, and the line is not read while the time passes.
  takeKey();
  s_.platform.clock().waitUntil(now() + span);
}

std::string XmodemLine::nextKey() {
  if (keys_.empty()) return s_.platform.keyboard().poll();
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

platform::Micros XmodemLine::now() const { return s_.platform.clock().now(); }

void XmodemLine::awaitBlockStart() {
  commandPending = false;
  retryCount = 0;
  // The first period also covers the up to 4 s of readWaiting, so the first NAK below is sent
  // about 10 s after this call.
  startTimer();
  for (;;) {
    readWaiting();
    checkCancelKey();
    if (commandPending) return;
    if (!rxChar.empty() && (rxChar[0] == core::SOH || rxChar[0] == core::EOT || rxChar[0] == core::CAN))
      return;
    // Any other first character is thrown away together with the rest of the line before NAK is
    // sent.
    flushLine();
    send(std::string(1, core::NAK));
    // The rest of the period passes without reading the line or the keyboard.
    s_.platform.clock().waitUntil(timerDeadline());
    // The tenth countRetry sets commandPending; the next pass through the loop still reads once
    // and then returns.
    countRetry();
  }
}

}  // namespace transfer
