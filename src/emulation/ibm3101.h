// IBM 3101 mode: received text in a fixed 24x80 window without scrolling,
// cursor addressing and erasing by the 3101's escape commands, and the Alt-O
// switch.  (The keys the mode remaps are in ibm3101_keys.h.)
//
// Data model: the escape state below, which lives with the session, survives
// blocks and toggles; the emulation's cursor is the program's saved cursor
// position (TerminalState.savedRow, savedCol), rows 1-24 and columns 1-80.
// "Placing the cursor" moves the console cursor there and makes it visible;
// printable characters are written at the console cursor and only move the
// emulation's cursor, which is why the two can part at row 24, column 80.
#pragma once

#include <string_view>

namespace core {
struct Session;
}

namespace emulation {

// Alt-O: switches the mode on or off with its beep and its line.
void toggleIbm3101(core::Session& s);

// Interprets a received block (after the filter and the capture) in 3101 mode.
void ibm3101Receive(core::Session& s, std::string_view block);

// The blanks that erase from (row, col) to the end of the window without
// writing row 24, column 80: the rest of the row, whole rows to row 23, 79
// blanks on row 24; on row 24 itself 80 - col blanks.
int eraseToEndLength(int row, int col);

}  // namespace emulation
