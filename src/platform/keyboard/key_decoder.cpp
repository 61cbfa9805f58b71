// The key decoder: sequence tables, the Alt and code page 437 tables, and the
// Ctrl-] prefix.
//
// A terminal sequence names a base key (F1, Home, Up...) and the modifiers
// held with it.  Each base key has a row of four PC codes — plain, Shift,
// Ctrl, Alt — and the modifiers pick one the way the PC BIOS does: Alt wins
// over Ctrl, Ctrl over Shift.  A combination the PC keyboard has no code for
// (Alt-Home, Ctrl-Up) gives no key at all, as on the PC.
#include "platform/keyboard/key_decoder.h"

#include <algorithm>
#include <array>

#include "platform/console/cp437.h"
#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/scan_codes.h"

namespace platform {
namespace {

constexpr char kEsc = 0x1b;
constexpr unsigned char kCsi8 = 0x9b;  // the 8-bit form of ESC [
constexpr unsigned char kSs38 = 0x8f;  // the 8-bit form of ESC O
constexpr char kPrefixKey = 0x1d;      // Ctrl-]
using namespace scan;

// Modifier bits, as in xterm's parameter m = 1 + bits.
constexpr std::uint8_t kShift = 1, kAlt = 2, kCtrl = 4;

// clang-format off
enum class Base : std::uint8_t {
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  home, end, pgUp, pgDn, ins, del, up, down, left, right, backTab,
  text,  // not a PC key with layers: the entry gives a character
};
// clang-format on

// The PC codes of a base key: plain, Shift, Ctrl, Alt; 0 = the PC has none.
struct Layers {
  std::uint8_t plain, shift, ctrl, alt;
};

// clang-format off
constexpr std::array<Layers, 23> kLayers = {{
    {kF1, kShiftF1, kCtrlF1, kAltF1},     {kF2, kShiftF2, kCtrlF2, kAltF2},
    {kF3, kShiftF3, kCtrlF3, kAltF3},     {kF4, kShiftF4, kCtrlF4, kAltF4},
    {kF5, kShiftF5, kCtrlF5, kAltF5},     {kF6, kShiftF6, kCtrlF6, kAltF6},
    {kF7, kShiftF7, kCtrlF7, kAltF7},     {kF8, kShiftF8, kCtrlF8, kAltF8},
    {kF9, kShiftF9, kCtrlF9, kAltF9},     {kF10, kShiftF10, kCtrlF10, kAltF10},
    {0, 0, 0, 0},                         {kF12, 0, 0, 0},  // F11, F12: not on the PC
    {kHome, kHome, kCtrlHome, 0},         {kEnd, kEnd, kCtrlEnd, 0},
    {kPgUp, kShiftPgUp, kCtrlPgUp, 0},         {kPgDn, kPgDn, kCtrlPgDn, 0},
    {kIns, kIns, 0, 0},                   {kDel, kDel, 0, 0},
    {kUp, kUp, 0, 0},                     {kDown, kDown, 0, 0},
    {kLeft, kLeft, kCtrlLeft, 0},         {kRight, kRight, kCtrlRight, 0},
    {kShiftTab, kShiftTab, 0, 0},
}};
// clang-format on

// The code for a base key with modifiers, 0 when the PC keyboard has none.
constexpr int layeredCode(Base base, std::uint8_t mods) {
  const Layers& l = kLayers[static_cast<std::size_t>(base)];
  if (mods & kAlt) return l.alt;
  if (mods & kCtrl) return l.ctrl;
  if (mods & kShift) return l.shift;
  return l.plain;
}

// The base key whose row holds this PC code, if any.
std::optional<Base> baseOfCode(int code) {
  for (std::size_t i = 0; i < kLayers.size(); ++i) {
    const Layers& l = kLayers[i];
    if (code != 0 && (code == l.plain || code == l.shift || code == l.ctrl || code == l.alt))
      return static_cast<Base>(i);
  }
  return std::nullopt;
}

// One row of a sequence table.  '_' in a pattern stands for xterm's modifier
// digit 2-8, whose bits add to `mods`.
struct Seq {
  std::string_view pattern;
  Base base;
  std::uint8_t mods = 0;
  char text = 0;  // for Base::text
};

// Sequences with a final letter: xterm/VTE/kitty/tmux in normal and
// application cursor mode, VT220 PF keys, rxvt's Shift and Ctrl arrows, the
// Linux console's F1-F5, the application keypad.
// clang-format off
constexpr Seq kLetterSeqs[] = {
    {"\x1bOP", Base::f1}, {"\x1bOQ", Base::f2}, {"\x1bOR", Base::f3}, {"\x1bOS", Base::f4},
    {"\x1bO_P", Base::f1}, {"\x1bO_Q", Base::f2}, {"\x1bO_R", Base::f3}, {"\x1bO_S", Base::f4},
    {"\x1b[1;_P", Base::f1}, {"\x1b[1;_Q", Base::f2}, {"\x1b[1;_R", Base::f3}, {"\x1b[1;_S", Base::f4},
    {"\x1b[[A", Base::f1}, {"\x1b[[B", Base::f2}, {"\x1b[[C", Base::f3}, {"\x1b[[D", Base::f4},
    {"\x1b[[E", Base::f5},
    {"\x1b[A", Base::up}, {"\x1b[B", Base::down}, {"\x1b[C", Base::right}, {"\x1b[D", Base::left},
    {"\x1bOA", Base::up}, {"\x1bOB", Base::down}, {"\x1bOC", Base::right}, {"\x1bOD", Base::left},
    {"\x1b[1;_A", Base::up}, {"\x1b[1;_B", Base::down}, {"\x1b[1;_C", Base::right}, {"\x1b[1;_D", Base::left},
    {"\x1bO_A", Base::up}, {"\x1bO_B", Base::down}, {"\x1bO_C", Base::right}, {"\x1bO_D", Base::left},
    {"\x1b[a", Base::up, kShift}, {"\x1b[b", Base::down, kShift},  // rxvt
    {"\x1b[c", Base::right, kShift}, {"\x1b[d", Base::left, kShift},
    {"\x1bOa", Base::up, kCtrl}, {"\x1bOb", Base::down, kCtrl},  // rxvt
    {"\x1bOc", Base::right, kCtrl}, {"\x1bOd", Base::left, kCtrl},
    {"\x1b[H", Base::home}, {"\x1b[F", Base::end}, {"\x1bOH", Base::home}, {"\x1bOF", Base::end},
    {"\x1b[1;_H", Base::home}, {"\x1b[1;_F", Base::end}, {"\x1bO_H", Base::home}, {"\x1bO_F", Base::end},
    {"\x1b[Z", Base::backTab},
    // The application keypad.
    {"\x1bOM", Base::text, 0, '\r'}, {"\x1bOj", Base::text, 0, '*'}, {"\x1bOk", Base::text, 0, '+'},
    {"\x1bOl", Base::text, 0, ','}, {"\x1bOm", Base::text, 0, '-'}, {"\x1bOn", Base::text, 0, '.'},
    {"\x1bOo", Base::text, 0, '/'}, {"\x1bOX", Base::text, 0, '='}, {"\x1bOp", Base::text, 0, '0'},
    {"\x1bOq", Base::text, 0, '1'}, {"\x1bOr", Base::text, 0, '2'}, {"\x1bOs", Base::text, 0, '3'},
    {"\x1bOt", Base::text, 0, '4'}, {"\x1bOu", Base::text, 0, '5'}, {"\x1bOv", Base::text, 0, '6'},
    {"\x1bOw", Base::text, 0, '7'}, {"\x1bOx", Base::text, 0, '8'}, {"\x1bOy", Base::text, 0, '9'},
};
// clang-format on

// `ESC [ n ~` keys: the number and its key.  1 and 4 are Home and End in
// screen, tmux, the Linux console and the VT220 (Find, Select); 7 and 8 in rxvt.
struct Tilde {
  std::string_view number;
  Base base;
  std::uint8_t mods = 0;
};

// clang-format off
constexpr Tilde kCommonTilde[] = {
    {"1", Base::home}, {"2", Base::ins},   {"3", Base::del},  {"4", Base::end},  {"5", Base::pgUp},
    {"6", Base::pgDn}, {"7", Base::home},  {"8", Base::end},  {"11", Base::f1},  {"12", Base::f2},
    {"13", Base::f3},  {"14", Base::f4},   {"15", Base::f5},  {"17", Base::f6},  {"18", Base::f7},
    {"19", Base::f8},  {"20", Base::f9},   {"21", Base::f10},
};
// clang-format on

// xterm, VTE, the Linux console, VT220: F11, F12, then Shift-F1..F8 as F13..F20.
// clang-format off
constexpr Tilde kXtermTilde[] = {
    {"23", Base::f11},         {"24", Base::f12},         {"25", Base::f1, kShift}, {"26", Base::f2, kShift},
    {"28", Base::f3, kShift},  {"29", Base::f4, kShift},  {"31", Base::f5, kShift}, {"32", Base::f6, kShift},
    {"33", Base::f7, kShift},  {"34", Base::f8, kShift},
};
// clang-format on

// rxvt: Shift-F1..F10.
// clang-format off
constexpr Tilde kRxvtTilde[] = {
    {"23", Base::f1, kShift}, {"24", Base::f2, kShift}, {"25", Base::f3, kShift}, {"26", Base::f4, kShift},
    {"28", Base::f5, kShift}, {"29", Base::f6, kShift}, {"31", Base::f7, kShift}, {"32", Base::f8, kShift},
    {"33", Base::f9, kShift}, {"34", Base::f10, kShift},
};
// clang-format on

// What may follow the number: xterm's plain and modified forms, rxvt's
// Ctrl (^), Shift ($) and Ctrl+Shift (@) forms.
// clang-format off
constexpr Seq kTildeEnds[] = {
    {"~", Base::text}, {";_~", Base::text}, {"^", Base::text, kCtrl},
    {"$", Base::text, kShift}, {"@", Base::text, kCtrl | kShift},
};
// clang-format on

enum class Match { none, partial, complete };

// Matches `pattern` against `data` from position `at`; advances `at`, adds modifier bits.
Match matchPart(std::string_view pattern, std::string_view data, std::size_t& at, std::uint8_t& mods) {
  for (char p : pattern) {
    if (at >= data.size()) return Match::partial;
    char c = data[at];
    if (p == '_') {
      if (c < '2' || c > '8') return Match::none;
      mods |= static_cast<std::uint8_t>(c - '1');
    } else if (c != p) {
      return Match::none;
    }
    ++at;
  }
  return Match::complete;
}

// The result of looking a sequence up in the tables.
struct Found {
  Match match = Match::none;
  std::size_t used = 0;
  Base base = Base::text;
  std::uint8_t mods = 0;
  char text = 0;
};

// Matches the parts in turn; the first part that is not complete decides.
template <std::size_t N>
Match matchParts(const std::array<std::string_view, N>& parts, std::string_view data, std::size_t& at,
                 std::uint8_t& mods) {
  for (std::string_view part : parts) {
    Match m = matchPart(part, data, at, mods);
    if (m != Match::complete) return m;
  }
  return Match::complete;
}

// Looks `data` (starting with ESC) up in every table: a complete match, else
// "partial" when `data` is the start of some sequence, else none.
Found lookup(std::string_view data, TerminalFamily family) {
  Found found;
  bool partial = false;
  auto consider = [&](Match m, std::size_t at, Base base, std::uint8_t mods, char text) {
    if (m == Match::complete && found.match != Match::complete)
      found = {Match::complete, at, base, mods, text};
    if (m == Match::partial) partial = true;
  };
  for (const Seq& s : kLetterSeqs) {
    std::size_t at = 0;
    std::uint8_t mods = s.mods;
    Match m = matchPart(s.pattern, data, at, mods);
    consider(m, at, s.base, mods, s.text);
  }
  auto tildes = [&](const auto& table) {
    for (const Tilde& t : table) {
      for (const Seq& end : kTildeEnds) {
        std::size_t at = 0;
        std::uint8_t mods = t.mods | end.mods;
        Match m = matchParts(std::array<std::string_view, 3>{"\x1b[", t.number, end.pattern}, data, at, mods);
        consider(m, at, t.base, mods, 0);
      }
    }
  };
  tildes(kCommonTilde);
  if (family == TerminalFamily::rxvt) {
    tildes(kRxvtTilde);
  } else {
    tildes(kXtermTilde);
  }
  if (found.match != Match::complete && partial) found.match = Match::partial;
  return found;
}

// The extent of a CSI or SS3 sequence the tables do not know, so it can be
// dropped whole: parameter bytes, then one final byte.  `start` is the first
// byte after the introducer.  Complete: `len` bytes form the sequence.
// None: the byte at `len` cannot continue it (drop `len` bytes, decode the rest).
struct Extent {
  Match match;
  std::size_t len;
};

Extent sequenceExtent(std::string_view data, std::size_t start, bool csi) {
  std::size_t i = start;
  if (csi && i < data.size() && data[i] == '[') {  // Linux console: ESC [ [ letter
    if (i + 1 >= data.size()) return {Match::partial, 0};
    unsigned char f = static_cast<unsigned char>(data[i + 1]);
    return f >= 0x40 && f <= 0x7e ? Extent{Match::complete, i + 2} : Extent{Match::none, i + 1};
  }
  while (i < data.size() && data[i] >= 0x30 && data[i] <= 0x3f) ++i;
  if (i >= data.size()) return {Match::partial, 0};
  unsigned char f = static_cast<unsigned char>(data[i]);
  if (f >= 0x20 && f <= 0x7e) return {Match::complete, i + 1};
  return {Match::none, i};
}

KeyDecoder::Step keyStep(std::string key, std::size_t used) {
  return {KeyDecoder::Step::Kind::key, used, std::move(key)};
}
KeyDecoder::Step dropStep(std::size_t used) { return {KeyDecoder::Step::Kind::drop, used, {}}; }
KeyDecoder::Step partialStep() { return {}; }

// The step for a sequence found in the tables, with extra modifier bits.
KeyDecoder::Step foundStep(const Found& f, std::size_t used, std::uint8_t extraMods) {
  if (f.base == Base::text) return extraMods ? dropStep(used) : keyStep(std::string(1, f.text), used);
  int code = layeredCode(f.base, f.mods | extraMods);
  return code ? keyStep(extendedKey(code), used) : dropStep(used);
}

// A byte with bit 7 set that is not UTF-8: a terminal's 8-bit meta (Alt) form.
KeyDecoder::Step metaStep(unsigned char byte) {
  int code = altScanCode(byte & 0x7f);
  return code ? keyStep(extendedKey(code), 1) : dropStep(1);
}

// Decodes a head starting with a byte 128-255: a UTF-8 character (taken when
// code page 437 has it, else dropped), or else an 8-bit meta key.
KeyDecoder::Step decodeHigh(std::string_view bytes, bool final) {
  auto b0 = static_cast<unsigned char>(bytes[0]);
  std::size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xbf;  // allowed range of the second byte
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    need = 1, cp = b0 & 0x1f;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    need = 2, cp = b0 & 0x0f;
    if (b0 == 0xe0) lo = 0xa0;  // no overlong forms
    if (b0 == 0xed) hi = 0x9f;  // no surrogates
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    need = 3, cp = b0 & 0x07;
    if (b0 == 0xf0) lo = 0x90;
    if (b0 == 0xf4) hi = 0x8f;
  } else {
    return metaStep(b0);
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (k >= bytes.size()) return final ? metaStep(b0) : partialStep();
    auto b = static_cast<unsigned char>(bytes[k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xbf)) return metaStep(b0);
    cp = (cp << 6) | (b & 0x3f);
  }
  auto c = cp437FromCodePoint(cp);
  return c ? keyStep(std::string(1, static_cast<char>(*c)), need + 1) : dropStep(need + 1);
}

// Characters typed on today's keyboards that code page 437 shows with another code point.
struct Alias {
  char16_t cp;
  unsigned char code;
};
constexpr Alias kCp437Aliases[] = {
    {0x03B2, 0xE1},  // beta, shown by the sharp s
    {0x03BC, 0xE6},  // mu, the micro sign's twin
    {0x2126, 0xEA},  // ohm sign
    {0x2211, 0xE4},  // n-ary summation
    {0x2208, 0xEE},  // element of, shown by epsilon
    {0x2205, 0xED},  // empty set, shown by phi
};

// Alt with a character: the PC scan code, 0 = none.
constexpr std::array<std::uint8_t, 128> kAltCodes = [] {
  std::array<std::uint8_t, 128> t{};
  constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr int starts[] = {kAltQ, kAltA, kAltZ};
  for (int r = 0; r < 3; ++r) {
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      char c = rows[r][i];
      t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(starts[r] + static_cast<int>(i));
      t[static_cast<std::size_t>(c - 'a' + 'A')] = static_cast<std::uint8_t>(starts[r] + static_cast<int>(i));
    }
  }
  for (char d = '1'; d <= '9'; ++d)
    t[static_cast<std::size_t>(d)] = static_cast<std::uint8_t>(kAlt1 + d - '1');
  t['0'] = kAlt0;
  t['-'] = kAltMinus;
  t['='] = kAltEquals;
  return t;
}();

// The F-key code for a digit (1-9, 0 = F10) in a layer.
int functionKeyCode(char digit, std::uint8_t mods) {
  int n = digit == '0' ? 9 : digit - '1';
  return layeredCode(static_cast<Base>(n), mods);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The scan code of an extended key string, or -1 for a character.
int scanCodeOf(const std::string& key) {
  return key.size() == 2 && key[0] == '\0' ? static_cast<unsigned char>(key[1]) : -1;
}

}  // namespace

TerminalFamily terminalFamily(std::string_view term) {
  return term.starts_with("rxvt") ? TerminalFamily::rxvt : TerminalFamily::xterm;
}

std::optional<unsigned char> cp437FromCodePoint(char32_t cp) {
  if (cp < 0x80) return std::nullopt;
  for (std::size_t code = 0x80; code < kCp437.size(); ++code) {
    if (kCp437[code] == cp) return static_cast<unsigned char>(code);
  }
  for (const Alias& a : kCp437Aliases) {
    if (a.cp == cp) return a.code;
  }
  return std::nullopt;
}

int altScanCode(unsigned char c) { return c < 128 ? kAltCodes[c] : 0; }

KeyDecoder::Step KeyDecoder::decodeHead(std::string_view bytes, bool final) const {
  auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 != kEsc && b0 != kCsi8 && b0 != kSs38) {
    if (b0 == 0x7f) return keyStep("\b", 1);  // terminals send DEL for Backspace
    if (b0 == 0) return keyStep(extendedKey(kCtrlAt), 1);
    if (b0 < 0x80) return keyStep(std::string(1, static_cast<char>(b0)), 1);
    return decodeHigh(bytes, final);
  }

  // A sequence: the 8-bit introducers are read as their 7-bit forms.
  std::string widened;
  std::string_view seq = bytes.substr(0, kMaxSequence + 2);
  std::size_t shrink = 0;
  if (b0 != kEsc) {
    widened = std::string(1, kEsc) + (b0 == kCsi8 ? '[' : 'O');
    widened.append(seq.substr(1));
    seq = widened;
    shrink = 1;
  }
  Found f = lookup(seq, family_);
  if (f.match == Match::complete) return foundStep(f, f.used - shrink, 0);
  if (f.match == Match::partial && !final) return partialStep();

  if (b0 == kEsc) {
    if (bytes.size() == 1) return final ? keyStep("\x1b", 1) : partialStep();
    auto c = static_cast<unsigned char>(bytes[1]);
    if (c == kEsc) {  // ESC before a sequence: the key with Alt (rxvt); else two Esc keys
      Found g = lookup(bytes.substr(1, kMaxSequence + 1), family_);
      if (g.match == Match::complete) return foundStep(g, g.used + 1, kAlt);
      if (g.match == Match::partial && !final) return partialStep();
      return keyStep("\x1b", 1);
    }
    if (c != '[' && c != 'O') {
      if (c >= 0x20 && c < 0x7f) {  // Alt with a character; a combination the PC lacks gives nothing
        int code = altScanCode(c);
        return code ? keyStep(extendedKey(code), 2) : dropStep(2);
      }
      return keyStep("\x1b", 1);  // Esc, then a control character or more text of its own
    }
  }

  // A CSI or SS3 sequence the tables do not know: dropped whole.
  bool csi = b0 == kCsi8 || (b0 == kEsc && bytes[1] == '[');
  std::size_t start = b0 == kEsc ? 2 : 1;
  Extent e = sequenceExtent(bytes, start, csi);
  if (e.match == Match::complete) return dropStep(e.len);
  if (e.match == Match::partial && !final) return partialStep();
  if (b0 == kEsc && !csi && (bytes.size() == 2 || e.len == start)) {
    return keyStep(extendedKey(kAltO), 2);  // ESC O alone is Alt-O
  }
  return dropStep(e.match == Match::partial ? bytes.size() : e.len);
}

std::size_t KeyDecoder::feed(std::string_view bytes, Micros now) {
  std::size_t n = std::min(bytes.size(), kMaxBuffered - buffered());
  if (n == 0) return 0;
  if (now - lastArrival_ >= kEscapeTime) {  // what waits has waited long enough: new bytes cannot extend it
    skippingCsi_ = false;
    finalEnd_ = buf_.size();
  }
  if (head_ > 0 && buf_.size() + n > kMaxBuffered) {  // keep the buffer's memory bounded
    buf_.erase(0, head_);
    finalEnd_ -= std::min(finalEnd_, head_);
    head_ = 0;
  }
  buf_.append(bytes.substr(0, n));
  lastArrival_ = now;
  waiting_ = false;
  return n;
}

std::optional<std::string> KeyDecoder::next(Micros now) {
  const bool final = now == kForever || now - lastArrival_ >= kEscapeTime;
  for (;;) {
    while (skippingCsi_ && head_ < buf_.size()) {  // the rest of an over-long sequence
      auto b = static_cast<unsigned char>(buf_[head_]);
      if (b >= 0x30 && b <= 0x3f) {
        ++head_;
        continue;
      }
      skippingCsi_ = false;
      if (b >= 0x20 && b <= 0x7e) ++head_;
    }
    if (head_ >= buf_.size()) {
      // Typed text (a password among it) is not left behind in the buffer's memory.
      std::fill(buf_.begin(), buf_.end(), '\0');
      buf_.clear();
      head_ = finalEnd_ = 0;
      waiting_ = false;
      if (final) skippingCsi_ = false;
      return std::nullopt;
    }
    std::string_view rest = std::string_view(buf_).substr(head_);
    // Bytes that had timed out before newer ones came are decoded on their own.
    Step step = !final && head_ < finalEnd_ ? decodeHead(rest.substr(0, finalEnd_ - head_), true)
                                            : decodeHead(rest, final);
    if (step.kind == Step::Kind::partial) {
      if (rest.size() < kMaxSequence) {
        waiting_ = true;
        return std::nullopt;
      }
      head_ = buf_.size();  // an endless sequence: drop what came and skip the rest of it
      skippingCsi_ = true;
      continue;
    }
    head_ += step.used;
    if (step.kind == Step::Kind::drop) continue;
    if (auto key = applyPrefix(std::move(step.key))) return key;
  }
}

Micros KeyDecoder::deadline() const {
  if (buffered() == 0) return kForever;
  return waiting_ ? lastArrival_ + kEscapeTime : lastArrival_;
}

void KeyDecoder::reset() {
  buf_.clear();
  head_ = finalEnd_ = 0;
  waiting_ = false;
  skippingCsi_ = false;
  prefix_ = Prefix::none;
}

std::optional<std::string> KeyDecoder::applyPrefix(std::string key) {
  const Prefix prefix = prefix_;
  if (prefix == Prefix::none) {
    if (key.size() == 1 && key[0] == kPrefixKey) {
      prefix_ = Prefix::started;
      return std::nullopt;
    }
    return key;
  }
  prefix_ = Prefix::none;
  const int code = scanCodeOf(key);
  const char c = key.size() == 1 ? key[0] : 0;
  constexpr std::uint8_t kPrefixMods[] = {0, 0, kShift, kCtrl, kAlt};  // by Prefix
  const std::uint8_t mods = kPrefixMods[static_cast<int>(prefix)];
  if (prefix == Prefix::started) {
    if (c == kPrefixKey) return key;  // Ctrl-] twice: the character itself
    switch (c) {
      case 's':
      case 'S':
        prefix_ = Prefix::shift;
        return std::nullopt;
      case 'c':
      case 'C':
        prefix_ = Prefix::ctrl;
        return std::nullopt;
      case 'a':
      case 'A':
        prefix_ = Prefix::alt;
        return std::nullopt;
      case 'p':
      case 'P':
        return extendedKey(kCtrlPrtSc);
      case 'x':
      case 'X':
        return extendedKey(kF12);  // for terminals that keep F12
      default:
        break;
    }
    // Ctrl-] before a function key gives its Alt form (Alt-F4 without closing the window).
    if (code >= 0) {
      auto base = baseOfCode(code);
      if (base && *base <= Base::f10) return extendedKey(layeredCode(*base, kAlt));
      return std::nullopt;
    }
  }
  if (isDigit(c)) {
    int fk = functionKeyCode(c, mods);
    return fk ? std::optional(extendedKey(fk)) : std::nullopt;
  }
  if (prefix == Prefix::shift && c == '\t') return extendedKey(kShiftTab);
  if (prefix == Prefix::alt && altScanCode(static_cast<unsigned char>(c))) {
    return extendedKey(altScanCode(static_cast<unsigned char>(c)));
  }
  if (code >= 0 && prefix != Prefix::started) {
    if (auto base = baseOfCode(code)) {
      int layered = layeredCode(*base, mods);
      if (layered) return extendedKey(layered);
    }
  }
  return std::nullopt;  // anything else (Esc included) cancels the prefix
}

}  // namespace platform
