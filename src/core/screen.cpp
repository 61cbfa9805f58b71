// Colours, lines and the remembered cursor.
#include "core/screen.h"

#include "core/session.h"
#include "core/text.h"

namespace core {

// The foreground keeps its low five bits and the background its low four, so a foreground of 39
// shows as 7 and a background of 18 shows as 2.
void setColoursSafely(Session& s, int fg, int bg) { s.console().setColours(fg & 31, bg & 15); }

void setNormalColours(Session& s) { setColoursSafely(s, s.applied.fgColour, s.applied.bgColour); }

void setReverseColours(Session& s) { setColoursSafely(s, s.applied.bgColour, s.applied.fgColour & 15); }

void setHighlightColours(Session& s) { setColoursSafely(s, s.applied.hiColour, s.applied.bgColour); }

void showLine(Session& s, std::string_view text) {
  showText(s, text);
  newLine(s);
}

// A lone CR goes through showText, so the screen character rules decide the move to the next row
// and any scrolling.
void newLine(Session& s) { showText(s, std::string_view("\r", 1)); }

// savedRow and savedCol live in TerminalState, where split-screen mode also reads them to find
// where received text goes on.
void rememberCursor(Session& s) {
  s.state.savedRow = s.console().row();
  s.state.savedCol = s.console().col();
}

void restoreCursor(Session& s) { s.console().locate(s.state.savedRow, s.state.savedCol); }

void writeAt(Session& s, int row, int col, std::string_view text) {
  s.console().locate(row, col);
  s.console().write(text);
}

std::string numberText(long n) { return numberString(n) + " "; }

// The sign takes one place either way: -42 gives "-42" and 7 gives " 7", which numberText turns
// into " 7 ".
std::string numberString(long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  return (n < 0 ? "-" : " ") + digits;
}

}  // namespace core
