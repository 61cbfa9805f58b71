// Turns the bytes a host terminal sends into PC keys.
//
// Data model: a buffer of bytes not yet decoded, the time the last bytes
// arrived, and the state of the Ctrl-] prefix.  Each call of `next` looks at
// the head of the buffer and answers with a `Step`: a complete key, bytes to
// drop, or "partial" (the head may still grow into a longer sequence).  A
// partial head waits until `deadline()` — `kEscapeTime` after the last byte
// arrived — and is then resolved as it stands: a lone ESC is the Esc key,
// ESC followed by a character the Alt form of that character, anything else
// incomplete is dropped.
//
// The sequences are matched by prefix against constexpr tables (xterm, VTE,
// tmux, kitty, Windows Terminal, VT220, rxvt, the Linux console, screen), so
// adding a terminal is adding rows.  The tables disagree about one range
// only — `ESC [ 23 ~` .. `ESC [ 34 ~` — which rxvt uses for Shift-F1..F10
// while the others use it for F11, F12 and Shift-F1..F8; the terminal family
// (from the TERM variable) picks the reading.
//
// Keys that desktop terminals keep for themselves are reached through the
// prefix key Ctrl-] (see docs/keys.md): Ctrl-] then a digit is an F-key,
// Ctrl-] then s, c or a adds Shift, Ctrl or Alt to the next key, Ctrl-] p is
// Ctrl-PrtSc, Ctrl-] x is F12, Ctrl-] Ctrl-] is the character 29 itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform {

// Which reading of the `ESC [ 23 ~` .. `ESC [ 34 ~` range the terminal uses.
enum class TerminalFamily { xterm, rxvt };

// The family of a terminal named by the TERM variable ("rxvt-unicode" is rxvt; all else xterm).
TerminalFamily terminalFamily(std::string_view term);

// The code page 437 character for a Unicode code point 128 and above, if there is one.
std::optional<unsigned char> cp437FromCodePoint(char32_t cp);

// The PC scan code of Alt with this ASCII character (letters in either case,
// digits, '-', '='), or 0 when the PC keyboard has none.
int altScanCode(unsigned char c);

class KeyDecoder {
 public:
  // How long an ESC (or an incomplete sequence) waits for the rest of a
  // sequence.  Terminals write a whole sequence at once, so 20 ms is far more
  // than a local or ssh link needs to deliver it, and far less than a person
  // takes between two key presses.
  static constexpr Micros kEscapeTime{20'000};
  // Bytes held undecoded at most; `feed` refuses the rest.
  static constexpr std::size_t kMaxBuffered = 4096;
  // Longest sequence collected; an unknown one longer than this is skipped to its end.
  static constexpr std::size_t kMaxSequence = 32;

  // What decoding the head of the buffer gave.
  struct Step {
    enum class Kind { key, drop, partial };
    Kind kind = Kind::partial;
    std::size_t used = 0;  // bytes taken from the buffer (key, drop)
    std::string key;       // the PC key (key)
    bool operator==(const Step&) const = default;
  };

  explicit KeyDecoder(TerminalFamily family = TerminalFamily::xterm) : family_(family) {}

  // Appends bytes that arrived at `now`; returns how many were taken (all
  // unless more than kMaxBuffered would be waiting).
  std::size_t feed(std::string_view bytes, Micros now);

  // The next PC key — one character, or NUL and a scan code — or nothing
  // while the buffer is empty or its head must wait for more bytes.
  // A `now` of kForever resolves everything pending (the input has ended).
  std::optional<std::string> next(Micros now);

  // When `next` must be called again although no byte arrived: the moment a
  // pending ESC or incomplete sequence is resolved; the last arrival time
  // when decodable bytes wait; kForever when nothing is buffered.
  Micros deadline() const;

  // True while the Ctrl-] prefix waits for its key.
  bool prefixPending() const { return prefix_ != Prefix::none; }

  // Bytes waiting to be decoded.
  std::size_t buffered() const { return buf_.size() - head_; }

  // Forgets everything buffered and any prefix.
  void reset();

 private:
  // Decodes the head of `bytes` (not empty).  `final` = the escape time is
  // over, so the head cannot be partial.
  Step decodeHead(std::string_view bytes, bool final) const;

  enum class Prefix { none, started, shift, ctrl, alt };  // after Ctrl-], after Ctrl-] s / c / a

  // Passes a decoded key through the Ctrl-] prefix; nothing when it was swallowed.
  std::optional<std::string> applyPrefix(std::string key);

  TerminalFamily family_;
  std::string buf_;
  std::size_t head_ = 0;      // first undecoded byte of buf_
  std::size_t finalEnd_ = 0;  // bytes of buf_ before this had timed out when newer ones came
  Micros lastArrival_{0};     // when the newest bytes were fed
  bool waiting_ = false;      // next() stopped at a partial head since the last feed
  bool skippingCsi_ = false;  // inside an over-long unknown CSI sequence, dropping it
  Prefix prefix_ = Prefix::none;
};

}  // namespace platform
