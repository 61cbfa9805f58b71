// The classic reading of ANSI-style sequences received from the remote: the
// collection of a sequence and its interpreter.
//
// The received-text pipeline hands each character with a rule of its own to
// receivedCharStep, which collects a sequence (ESC, everything after it, the
// terminator) and names its terminator; ansiSequence then interprets the
// sequence and answers whether the collection goes on ("[" continues) or
// ends.
//
// The interpreter: "f" places the cursor, "m" and "J" set colours (which
// become the program's own colours, fgColour and bgColour) and clear the
// screen, code 14 plays music, "]" selects the screen mode and pages, "|"
// asks the user for a line that goes to the remote.  A value the console or
// the speaker cannot take makes the whole sequence do nothing.
//
// Two guards keep the remote from taking the terminal away from the user:
// music ends at once when a key is pressed (the key then does what it always
// does; core::playReceivedMusic holds the whole rule), and a page shown
// while the program writes to another is given up at the next key
// (showActivePage, called by the terminal loop), so the status row, the
// menus and the echo are always in sight when the user acts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {
struct Session;
}

namespace emulation {

enum class AnsiResult { done, continueCollecting };

// The characters that end a collected sequence, by what the sequence does.
// The names in brackets are the ECMA-48 mnemonics the final bytes stand for
// elsewhere; the reading itself knows only these seven characters.
enum class Terminator {
  none,        // the character ends no sequence
  cursor,      // "f" (HVP): places the cursor
  attributes,  // "m" (SGR): sets the colours; parameter 2 clears the screen
  erase,       // "J" (ED): read exactly like "m"
  music,       // code 14 (SO): ESC [ music-string SO, BBS "ANSI music" (private)
  pages,       // "]": selects the screen mode and the pages (private)
  input,       // "|": asks the user for a line for the remote (private)
  bracket,     // "[": the second byte of a control sequence (CSI); collecting goes on
};

// The terminator that the character c is, or Terminator::none.
Terminator terminatorOf(char c);

// Longest escape sequence collected; a sequence that would grow past it is dropped.
inline constexpr std::size_t kMaxEscapeLength = 255;

// What the classic reading does with one received character.
struct ReceivedStep {
  enum Kind {
    skip,       // nothing (DEL; BEL in silent mode; a character of an overlong sequence)
    eraseLeft,  // a BS
    show,       // shown on the screen
    collected,  // appended to the escape sequence being collected
    sequence,   // appended, and it is a terminator: call the interpreter
  };
  Kind kind = skip;
  Terminator terminator = Terminator::none;  // set for `sequence`
  bool operator==(const ReceivedStep&) const = default;
};

// Applies the escape handling to one received character (LFs were removed
// before): an ESC sets `collecting`, and while it is set the characters go
// to `escBuffer`.  When the collected text would pass kMaxEscapeLength
// characters, the collection ends and the sequence is dropped (an ESC
// arriving there starts a new one).  The caller ends the collection when the
// interpreter answers AnsiResult::done.
ReceivedStep receivedCharStep(char c, bool& collecting, std::string& escBuffer, bool silentOn);

// Interprets a collected sequence that ends in `terminator`.
AnsiResult ansiSequence(core::Session& session, std::string_view sequence, Terminator terminator);

// Shows the page the program writes to, when the remote had another page shown.
void showActivePage(core::Session& session);

}  // namespace emulation
