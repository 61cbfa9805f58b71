// The IBM 3101 interpreter and its switch.
#include "emulation/ibm3101.h"

#include <algorithm>
#include <string>

#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"

namespace emulation {

using core::Ibm3101Escape;
using core::Ibm3101State;

namespace {

constexpr int kLastRow = 24;
constexpr int kLastCol = 80;

// The emulation's cursor: a view of savedRow and savedCol.
struct Cursor {
  int& row;
  int& col;
};

// Moves the console cursor to the emulation's cursor and shows it.
void place(core::Session& s, const Cursor& c) {
  s.console().locate(c.row, c.col);
  s.console().showCursor(true);
}

// Row 1, column 1, clear screen, place the cursor (FF and ESC "L").
void clearWindow(core::Session& s, Cursor& c) {
  c.row = 1;
  c.col = 1;
  s.console().clear();
  place(s, c);
}

// A character of code 32-255 in ordinary text.
void printable(core::Session& s, Cursor& c, char ch) {
  // The cell at row 24, column 80 is never written: the window must not scroll.
  if (!(c.row == kLastRow && c.col == kLastCol)) s.console().put(static_cast<uint8_t>(ch));
  if (++c.col > kLastCol) {
    c.col = 1;
    c.row = std::min(c.row + 1, kLastRow);
  }
}

// A control character in ordinary text.
void control(core::Session& s, Cursor& c, Ibm3101State& st, char ch) {
  switch (ch) {
    case core::CR:
      c.col = 1;
      place(s, c);
      break;
    case core::LF:
      if (c.row < kLastRow) {
        ++c.row;
        place(s, c);
      }
      break;
    case core::BEL:
      core::beep(s);
      break;
    case core::BS:
      if (c.col > 1) {
        --c.col;
        place(s, c);
      }
      break;
    case '\f':
      clearWindow(s, c);
      break;
    case core::ESC:
      st.escape = Ibm3101Escape::afterEsc;
      break;
    default:  // every other control character, TAB among them
      break;
  }
}

// The command letter after ESC, with the names the 3101 gives its commands.
void command(core::Session& s, Cursor& c, Ibm3101State& st, char ch) {
  st.escape = Ibm3101Escape::text;
  switch (ch) {
    case 'Y':  // set cursor address: ESC Y row column
      st.escape = Ibm3101Escape::rowCode;
      return;
    case 'A':  // cursor up (from row 1 to row 24)
      c.row = c.row > 1 ? c.row - 1 : kLastRow;
      break;
    case 'B':  // cursor down (from row 24 to row 1)
      c.row = c.row < kLastRow ? c.row + 1 : 1;
      break;
    case 'C':  // cursor right, on into the next row
      if (++c.col > kLastCol) {
        c.col = 1;
        if (++c.row > kLastRow) c.row = 1;
      }
      break;
    case 'D':  // cursor left, back into the row before
      if (--c.col < 1) {
        c.col = kLastCol;
        if (--c.row < 1) c.row = kLastRow;
      }
      break;
    case 'J':  // erase to end of screen
      // Written from the emulation's cursor, which the console cursor has
      // left only at the row 24, column 80 wrap; from there the blanks would
      // write that very cell and scroll the window.
      place(s, c);
      s.console().write(std::string(static_cast<size_t>(eraseToEndLength(c.row, c.col)), ' '));
      break;
    case 'L':  // clear screen
      clearWindow(s, c);
      return;
    case 'H':  // home
      c.row = 1;
      c.col = 1;
      break;
    default:
      return;  // not a 3101 command: ignored
  }
  place(s, c);
}

// A row or column code: code - 31, or 1 when that is outside 1..limit.
int addressOf(char ch, int limit) {
  const int v = static_cast<unsigned char>(ch) - 31;
  return v >= 1 && v <= limit ? v : 1;
}

}  // namespace

int eraseToEndLength(int row, int col) {
  if (row >= kLastRow) return kLastCol - col;
  return (kLastCol + 1 - col) + kLastCol * (kLastRow - 1 - row) + (kLastCol - 1);
}

void toggleIbm3101(core::Session& s) {
  if (s.switches.ibm3101On) {
    s.switches.ibm3101On = false;
    core::showLine(s, "===I.B.M. 3101 Operation Off");
    core::beep(s);
  } else {
    s.switches.ibm3101On = true;
    core::beep(s);
    core::showLine(s, "===I.B.M. 3101 Operation On");
    // The emulation starts where the cursor now is, below that line, not
    // where the key was pressed: else the first line received would be
    // written over after its CR LF.
    core::rememberCursor(s);
  }
}

void ibm3101Receive(core::Session& s, std::string_view block) {
  core::TerminalState& ts = s.state;
  Ibm3101State& st = s.ibm3101;
  // The saved position can come from row 25 (split screen, a dialogue); the
  // emulation never goes there.
  ts.savedRow = std::clamp(ts.savedRow, 1, kLastRow);
  ts.savedCol = std::clamp(ts.savedCol, 1, kLastCol);
  Cursor c{ts.savedRow, ts.savedCol};
  for (char ch : block) {
    switch (st.escape) {
      case Ibm3101Escape::text:
        if (static_cast<unsigned char>(ch) >= 32)
          printable(s, c, ch);
        else
          control(s, c, st, ch);
        break;
      case Ibm3101Escape::afterEsc:
        command(s, c, st, ch);
        break;
      case Ibm3101Escape::rowCode:
        c.row = addressOf(ch, kLastRow);
        st.escape = Ibm3101Escape::columnCode;
        break;
      case Ibm3101Escape::columnCode:
        c.col = addressOf(ch, kLastCol);
        st.escape = Ibm3101Escape::text;
        place(s, c);
        break;
    }
  }
}

}  // namespace emulation
