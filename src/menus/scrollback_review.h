// The scrollback's review (the extras menu, or Shift-PgUp at the terminal):
// the lines that scrolled off the top of the screen, then the screen itself,
// looked through 24 rows at a time, searched and saved to a file.
//
// Data model: the lines are numbered from the first one the scrollback kept
// (the scrollback's total counts them): lines total-size .. total-1 are in
// the scrollback, total .. total+23 are rows 1-24 of the page shown live.  A
// line keeps its number when it scrolls off, so the view's top line, the
// line last found and the "lines back" count (total minus the top line) stay
// put while received text goes on arriving; a view at the bottom (0 lines
// back) follows the live screen.
//
// The review draws on the console's review page, which the front end shows
// in place of the live page, through the one renderer; the live pages are
// never touched by it.  While it is on, the terminal loop's receive step
// runs whenever no key waits (core::LoopStep::receiveWaiting): received text
// is read, shown on the live page and kept in the scrollback, with flow
// control as ever; the review's keys never reach the line.  Esc (or F12)
// takes the review page away and the live screen is seen as it is now.  A
// failure while text is received ends the review and goes to the terminal
// loop's error handling, as it would have without the review.
//
// Keys: PgUp/Shift-PgUp and PgDn by 24 lines, Up and Down by one, Home the
// oldest line, End the live screen; `/` asks for a text and finds the
// nearest line above (from the view's bottom row, then above the line last
// found; Enter alone repeats the last text; letters in either case); `S`
// saves the scrollback and the screen's rows to a file (code page 437, CR
// LF, trailing blanks dropped), `U` the same in UTF-8; an existing file is
// replaced only when the user says Y.  Row 25 says the review is on and how
// many lines back the view's top is, or the question being asked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {
struct Session;
}

namespace menus {

// Reviews the scrollback until Esc; with the scrollback off, row 25 says so.
void reviewScrollback(core::Session& s);

// What the extras menu shows for the scrollback: the lines kept now ("1234 kept"), or "off".
std::string_view scrollbackValue(const core::Session& s);

// The text saved for lines of 80 cells' characters: trailing blanks dropped,
// CR LF after each, code page 437 bytes or (utf8) their UTF-8 form.
std::string savedLine(std::string_view chars, bool utf8);

}  // namespace menus
