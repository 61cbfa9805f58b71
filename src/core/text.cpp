// Typed and received text processing.
#include "core/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/error_handler.h"
#include "core/session.h"
#include "core/sound.h"
#include "errors/place_guard.h"
#include "platform/console/ascii_scan.h"
#include "platform/error.h"
#include "settings/text.h"

namespace core {

namespace {
constexpr char DEL = 127;
constexpr char NUL = 0;

// Characters of a received block with a rule of their own: bit 0 always,
// bit 1 in silent mode only.
constexpr std::array<uint8_t, 256> kOwnRule = [] {
  // DEL, ESC and BS get bit 0 and BEL gets bit 1. plainEnd masks with 1, or with 3 in silent mode,
  // so BEL ends a plain run only while silent mode is on.
  std::array<uint8_t, 256> t{};
  t[static_cast<uint8_t>(DEL)] = t[static_cast<uint8_t>(ESC)] = t[static_cast<uint8_t>(BS)] = 1;
  t[static_cast<uint8_t>(BEL)] = 2;
  return t;
}();

// A one-character replacement is substituted in place. Any other replacement, such as the empty
// one, erases every `from`.
void replaceAll(std::string& s, char from, std::string_view to) {
  if (to.size() == 1) {
    std::replace(s.begin(), s.end(), from, to[0]);
    return;
  }
  std::erase(s, from);
}
}  // namespace

// The end of the plain text (no character with a rule of its own) that
// starts at `from`.
size_t plainEnd(std::string_view text, size_t from, bool silentOn) {
  const uint8_t mask = silentOn ? 3 : 1;
  // A first skip comes from skipPrintableWords. The loop then continues byte by byte until it
  // reaches a byte whose rule bits meet the mask, or the end of the text.
  size_t i = platform::skipPrintableWords(text, from);
  while (i < text.size() && !(kOwnRule[static_cast<uint8_t>(text[i])] & mask)) ++i;
  return i;
}

// Removes every LF, moving the text between them in pieces.
void eraseLf(std::string& s) {
  // Compacts the string in place. For "a\nbc\nd", out starts at index 1, "bc" and then "d" are
  // moved down, and the resize to 4 gives "abcd".
  char* const begin = s.data();
  char* const end = begin + s.size();
  auto* hit = static_cast<char*>(std::memchr(begin, LF, s.size()));
  if (hit == nullptr) return;
  char* out = hit;
  for (char* in = hit + 1; in < end;) {
    auto* next = static_cast<char*>(std::memchr(in, LF, static_cast<size_t>(end - in)));
    if (next == nullptr) next = end;
    std::memmove(out, in, static_cast<size_t>(next - in));
    out += next - in;
    in = next + 1;
  }
  s.resize(static_cast<size_t>(out - begin));
}

// ---- pure pieces ----

std::string applyStripFilter(std::string block, const std::array<StripPair, 3>& pairs, int count,
                             bool silentOn) {
  // With no pairs in force the block is returned untouched, and that includes silent mode's BEL
  // rule.
  if (count <= 0) return block;
  if (silentOn) {
    // The first BEL of the block is removed: it is never shown in silent mode,
    // and the capture file and the printer do not get it either.
    size_t p = block.find(BEL);
    // Only the first BEL is removed; any later BEL stays in the block.
    if (p != std::string::npos) block.erase(p, 1);
  }
  // At most three pairs are applied. NUL is erased after each one, so a later pair whose strip
  // character is NUL finds nothing to strip.
  for (int n = 0; n < std::min(count, 3); ++n) {
    const StripPair& pair = pairs[n];
    // A pair with an empty strip string is skipped, but the NUL removal still runs for it.
    if (!pair.strip.empty()) replaceAll(block, pair.strip[0], pair.replacement);
    std::erase(block, NUL);
  }
  return block;
}

bool marginAlarm(int marginWidth, int& marginColumn, std::string_view typedKeys) {
  // A width of 0 or less turns the alarm off, and the column is not updated.
  if (marginWidth <= 0) return false;
  // Any CR in the key's text resets the column to 0 with no beep.
  if (typedKeys.find(CR) != std::string_view::npos) {
    marginColumn = 0;
    return false;
  }
  marginColumn += static_cast<int>(typedKeys.size());
  // The alarm covers ten columns. With width 70, columns 70-79 beep and column 80 is silent.
  return marginWidth <= marginColumn && marginColumn < marginWidth + 10;
}

void applyPrinterBackspaces(std::string& buffer) {
  // A lone character, including a lone BS, stays in the buffer. For example, "ab\bc" becomes "ac",
  // and "\bx" becomes "x".
  while (buffer.size() > 1) {
    size_t p = buffer.find(BS);
    if (p == std::string::npos) break;
    if (p == 0)
      buffer.erase(0, 1);  // nothing before it to take back
    else
      buffer.erase(p - 1, 2);
  }
}

size_t nextPrinterPiece(const std::string& buffer) {
  // The piece runs through the first CR: "abc\rde" gives 4.
  size_t p = buffer.find(CR);
  if (p != std::string::npos) return p + 1;
  // With no CR, nothing is written until the buffer passes 220 characters, and then all of it is
  // written.
  return buffer.size() > kPrinterFlushLength ? buffer.size() : 0;
}

std::optional<StripConvert> parseStripConvert(std::string_view text) {
  if (text.size() > 24) return std::nullopt;
  std::string padded(text);
  // Padding with '/' to 26 makes a run of complete groups end in "//". For "065/066/", the first
  // "//" is at index 7, giving pos 8 and count 1. For an empty string, pos is 1 and count is 0.
  padded.resize(26, '/');
  size_t pos = padded.find("//") + 1;  // 1-based
  StripConvert sc;
  if (pos == 1) return sc;
  // Positions 8, 16 and 24 give one to three pairs, and any other position refuses the string.
  if (pos % 8 != 0) return std::nullopt;
  sc.count = static_cast<int>(pos / 8);
  auto codeAt = [&](size_t from) {
    // Reads the three characters before each slash, and a value over 255 becomes 0.
    int v = settings::readInteger(padded.substr(from, 3));
    return v > 255 ? 0 : v;
  };
  for (int i = 0; i < sc.count; ++i) {
    sc.strip[i] = codeAt(8 * i);
    sc.replace[i] = codeAt(8 * i + 4);
  }
  return sc;
}

std::array<StripPair, 3> stripPairsOf(const StripConvert& sc) {
  std::array<StripPair, 3> pairs{};
  // All three pairs are built whatever the count. A code of 0 gives a NUL strip character, and a
  // replacement of 0 gives an empty string, which means delete.
  for (int i = 0; i < 3; ++i) {
    // Error 5 is thrown for any negative code.
    if (sc.strip[i] < 0 || sc.replace[i] < 0)
      throw platform::PlatformError(platform::err::kIllegalFunctionCall);
    pairs[i].strip = std::string(1, static_cast<char>(sc.strip[i]));
    pairs[i].replacement = sc.replace[i] == 0 ? "" : std::string(1, static_cast<char>(sc.replace[i]));
  }
  return pairs;
}

// ---- routines on the session ----

void showText(Session& s, std::string_view text) { s.console().write(text); }

void eraseLeft(Session& s) { showText(s, "\x1D \x1D"); }

void processTypedTextFromMargin(Session& s) {
  TerminalState& st = s.state;
  // The alarm is checked before the echo, and it runs whether or not echo is on.
  if (marginAlarm(s.applied.marginWidth, st.marginColumn, st.typedKeys)) beep(s);
  if (s.switches.echoOn) {
    showText(s, st.typedKeys);
    // A printer copy is only made of echoed text.
    if (s.switches.printoutOn) printCopyHandled(s, st.typedKeys);
  }
}

void processTypedText(Session& s) {
  TerminalState& st = s.state;
  // A lone BS moves the margin column back by one. It is erased on screen only outside split
  // screen and only with echo on, and it skips the alarm.
  if (st.typedKeys.size() == 1 && st.typedKeys[0] == BS) {
    st.marginColumn -= 1;
    if (!s.switches.splitScreenOn && s.switches.echoOn) {
      eraseLeft(s);
      if (s.switches.printoutOn) printCopyHandled(s, st.typedKeys);
    }
    return;
  }
  processTypedTextFromMargin(s);
}

void printCopy(Session& s, std::string_view text) {
  TerminalState& st = s.state;
  {
    errors::PlaceGuard guard(errors::Place::printerBufferAppend);
    // The limit is checked before appending, so an overflowing copy leaves printBuffer unchanged.
    if (st.printBuffer.size() + text.size() > static_cast<size_t>(kMaxText))
      throw platform::PlatformError(platform::err::kStringTooLong);
    st.printBuffer.append(text);
  }
  flushPrinterBuffer(s);
}

void flushPrinterBuffer(Session& s) {
  errors::PlaceGuard guard(errors::Place::printerOutput);
  std::string& buf = s.state.printBuffer;
  // Backspaces are applied before splitting, so a BS can take back a character still waiting in
  // the buffer.
  applyPrinterBackspaces(buf);
  // Writes pieces until none is ready. "ab\rcd\rx" writes "ab\r", then "cd\r", and keeps "x".
  while (size_t n = nextPrinterPiece(buf)) {
    s.platform.printer().write(std::string_view(buf).substr(0, n));
    // When the printer throws, the erase is skipped, so the piece stays in the buffer.
    buf.erase(0, n);  // only what the printer took leaves the buffer
  }
}

void printCopyHandled(Session& s, std::string_view text) {
  try {
    printCopy(s, text);
  } catch (const platform::PlatformError& e) {
    handleCaught(s, e, errors::Place::printerOutput, {errors::Continuation::returnToCaller},
                 withReason(e.what()));
  }
}

}  // namespace core
