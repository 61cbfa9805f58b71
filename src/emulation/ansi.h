// ANSI-style sequences received from the remote: the interpreter's entry
// point and its colour state.
//
// The text processing collects a sequence (ESC, everything after it, the
// terminator) and calls ansiSequence with the terminator's number:
// 1 "f", 2 "m", 3 "J", 4 code 14, 5 "]", 6 "|", 7 "[".  The answer says
// whether the collection goes on ("[" continues) or ends.
//
// Only the call contract is here for now; the interpreter itself (colours,
// cursor, clear, music, pages, input request) is filled in later.
#pragma once

#include <string_view>

namespace core {
struct Session;
}

namespace emulation {

// The colour state of the sequences: the colours in force at the end of
// start-up (the reset sequence returns to them) and the bold/blink additions.
struct AnsiState {
  int fgReset = 7;
  int bgReset = 0;
  int bold = 0;   // 0 or 8
  int blink = 0;  // 0 or 16
  bool operator==(const AnsiState&) const = default;
};

enum class AnsiResult { done, continueCollecting };

// Number of the terminator character c (1-7), or 0 when c ends no sequence.
int terminatorNumber(char c);

// Interprets a collected sequence ending in terminator number `terminator`.
AnsiResult ansiSequence(core::Session& session, std::string_view sequence, int terminator);

}  // namespace emulation
