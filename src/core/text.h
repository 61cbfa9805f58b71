// Typed and received text: the rules text follows between the keyboard, the
// line, the screen, the printer and the capture file.
//
// Typed text: the backspace rule, the margin-width alarm, local echo and its
// printer copy.  Received blocks: the strip/replace filter, line-feed
// removal, the plain-text runs and the erase-left rule (the received-text
// pipeline composes them with the capture and the 3101 and ANSI readings).
// Both: the printer copy through printBuffer.  Also the strip/convert string
// of a dialing-directory entry.
//
// The pure pieces (filter, plain-text runs, printer buffer, margin,
// strip/convert parser) work on values and are tested alone; the routines
// that take a Session apply them to the screen, the line and the printer.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/state.h"
#include "errors/places.h"

namespace core {

struct Session;

// printBuffer is written out whole once it is longer than this.
inline constexpr size_t kPrinterFlushLength = 220;

// ---- pure pieces ----

// The received-character filter: in silent mode the first BEL is removed
// first; then each pair 1..count in order replaces its strip character by
// its replacement (empty = delete), and every NUL left is deleted after each
// pair.  With count 0 the block is returned unchanged.
std::string applyStripFilter(std::string block, const std::array<StripPair, 3>& pairs, int count,
                             bool silentOn);

// The margin alarm for one key's text: updates marginColumn and tells
// whether the key beeps (only when marginWidth > 0).
bool marginAlarm(int marginWidth, int& marginColumn, std::string_view typedKeys);

// Removes the backspaces of printBuffer together with the characters before
// them, while the buffer is longer than one character; a BS with no
// character before it (at the very start) is dropped.
void applyPrinterBackspaces(std::string& buffer);

// Length of the next piece of printBuffer to write: up to and including the
// first CR; or all of it when it has no CR and is longer than 220; else 0.
size_t nextPrinterPiece(const std::string& buffer);

// A dialing-directory entry's strip/convert string: up to three groups of
// 8 characters "sss/rrr/"; `strip` and `replace` hold the codes (a code
// above 255 counts as 0; a negative one is kept and refused when the pairs
// are made).
struct StripConvert {
  int count = 0;
  std::array<int, 3> strip{};
  std::array<int, 3> replace{};
  bool operator==(const StripConvert&) const = default;
};

// Parses a strip/convert string; nullopt when the string is refused (the
// first "//" of the string padded with "/" to 26 characters stands neither at
// position 1 nor at a multiple of 8, or the string is longer than 24).
std::optional<StripConvert> parseStripConvert(std::string_view text);

// The StripPair list of a parsed string; throws PlatformError(5) for a
// negative code (a character that cannot be made).
std::array<StripPair, 3> stripPairsOf(const StripConvert& sc);

// The end of the plain text of a received block that starts at `from`: no
// character with a rule of its own (DEL, ESC, BS; BEL in silent mode).
size_t plainEnd(std::string_view text, size_t from, bool silentOn);

// Removes every LF from a received block.
void eraseLf(std::string& s);

// ---- routines on the session ----

// Writes text at the cursor with the screen character rules.
void showText(Session& s, std::string_view text);

// Removes the character left of the cursor: 29, blank, 29.
void eraseLeft(Session& s);

// The typed-text rules for typedKeys: backspace rule, then (unless it was a
// backspace) the margin alarm and the echo.  Printer failures are handled here.
void processTypedText(Session& s);
// The second entry, for text made by extended keys: margin alarm and echo.
void processTypedTextFromMargin(Session& s);

// Appends text to printBuffer and flushes it.  Throws PlatformError(15) when
// printBuffer would pass 255 characters, and the printer's failures.
void printCopy(Session& s, std::string_view text);
// Writes the finished lines of printBuffer (and all of it past 220 characters).
void flushPrinterBuffer(Session& s);

// printCopy with the error rules applied at its catch site: a failure of the
// printer returns here (printout is then off), a printer-buffer overflow
// restarts the terminal loop (throws RestartLoop).
void printCopyHandled(Session& s, std::string_view text);

}  // namespace core
