// Split-screen mode: row 25 becomes an input line on which the user composes
// a line before it is sent, while received text goes on in rows 1-24.
//
// Data model (TerminalState): splitScreenOn; splitInput, the line composed so
// far (kept over commands, dropped when the mode is switched off);
// splitInputCol, the column of the next key on row 25; savedRow, savedCol,
// where received text goes on in the terminal window.  Each Enter sends the
// next piece of the line up to the next carriage-return substitute, with a
// CR; the rest stays on row 25 for the next Enter.
#pragma once

#include <string>

namespace core {

struct Session;
enum class LoopStep;

// Ctrl-Home: switches split-screen mode on or off.
void toggleSplitScreen(Session& s);

// The line editor for the key in typedKeys (after the typed-text rules): answers
// LoopStep::send with typedKeys holding a piece to send, or
// LoopStep::keyHandled.
LoopStep splitLineEditor(Session& s);

// The column after `length` characters from column 1 of row 25, wrapped the
// way the editor wraps: past column 79 it starts again at column 1.
int splitColumnAfter(int column, size_t length);

}  // namespace core
