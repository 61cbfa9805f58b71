// Small screen helpers shared by the session core: the program's three
// colour pairs, lines at the cursor, and remembering the cursor.
//
// Colours: normal is fgColour on bgColour; reverse video is the background
// colour on the foreground colour; the highlight is hiColour on bgColour.
// Values the screen cannot take are folded into its range (foreground 0-31,
// background 0-15), so a strange colour setting never stops the program.
#pragma once

#include <string>
#include <string_view>

namespace core {

struct Session;

void setNormalColours(Session& s);
void setReverseColours(Session& s);
void setHighlightColours(Session& s);
// Sets colours folded into the screen's range.
void setColoursSafely(Session& s, int fg, int bg);

// Writes text at the cursor with the screen character rules, then ends the line.
void showLine(Session& s, std::string_view text);
// Ends the line (cursor to column 1 of the next row, scrolling on row 24).
void newLine(Session& s);

// savedRow, savedCol = the cursor position.
void rememberCursor(Session& s);
// The cursor back to savedRow, savedCol.
void restoreCursor(Session& s);

// Writes text at row, column (screen rules apply).
void writeAt(Session& s, int row, int col, std::string_view text);

// A number as the program shows it: a blank in place of a plus sign, the digits, one blank.
std::string numberText(long n);
// A number turned into text for building a longer text: a blank in place of
// a plus sign, then the digits, with no blank after them.
std::string numberString(long n);

}  // namespace core
