// Split-screen mode and its line editor.
#include "core/split_screen.h"

#include "core/links.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "core/text.h"

namespace core {

namespace {

// This is the last column of row 25 the editor writes on; a key that would pass it wraps to column
// 1.
constexpr int kLastInputCol = 79;

// Blanks row 25 and leaves the cursor, hidden, at its first column.
void blankInputRow(Session& s) {
  setNormalColours(s);
  writeAt(s, 25, 1, kBlankLine);
  s.console().locate(25, 1);
  // The cursor stays hidden until cursorToInput shows it at the editor's column.
  s.console().showCursor(false);
}

void cursorToInput(Session& s) {
  s.console().locate(25, s.split.splitInputCol);
  s.console().showCursor(true);
}

// A key counts here only when typedKeys holds that single character; longer key strings fall
// through to typed text.
bool isKey(const std::string& keys, char c) { return keys.size() == 1 && keys[0] == c; }

}  // namespace

int splitColumnAfter(int column, size_t length) {
  const size_t next = static_cast<size_t>(column) + length;
  // For example, splitColumnAfter(75, 4) gives 79, and splitColumnAfter(75, 5) wraps to 1.
  return next > kLastInputCol ? 1 : static_cast<int>(next);
}

void toggleSplitScreen(Session& s) {
  if (!s.switches.splitScreenOn) {
    s.switches.splitScreenOn = true;
    s.split.splitInputCol = 1;
    beep(s);
    newLine(s);
    showLine(s, "===Split Screen Operation On");
    // The cursor is remembered before moving to row 25, so received text goes on where it stopped.
    rememberCursor(s);
    blankInputRow(s);
    cursorToInput(s);
    return;
  }
  s.switches.splitScreenOn = false;
  s.split.splitInput.clear();
  // The cursor goes back to where received text stopped, so the closing message follows it.
  restoreCursor(s);
  s.console().showCursor(true);
  newLine(s);
  newLine(s);
  showLine(s, "===Split Screen Operation Off");
  beep(s);
  newLine(s);
  rememberCursor(s);
  blankInputRow(s);
  drawOrdinaryRow(s);
  // Row 25 is blanked and the status row redrawn, then the cursor returns below the message.
  restoreCursor(s);
  s.console().showCursor(true);
}

LoopStep splitLineEditor(Session& s) {
  TerminalState& st = s.state;
  if (isKey(st.typedKeys, CR)) {
    const size_t p =
        s.applied.crSubstitute ? s.split.splitInput.find(*s.applied.crSubstitute) : std::string::npos;
    // With no substitute set, or none in the line, the whole line is sent and the editor is
    // emptied.
    if (p == std::string::npos) {
      blankInputRow(s);
      st.typedKeys = s.split.splitInput;
      s.split.splitInput.clear();
    } else if (s.split.splitInput.size() == 1) {
      // The substitute alone: nothing is sent.
      s.split.splitInput.clear();
      s.split.splitInputCol = 1;
      cursorToInput(s);
      return LoopStep::keyHandled;
    } else {
      // With ';' as the substitute and "AB;CD" typed, "AB" and a CR are sent, while "CD" stays on
      // row 25 with the next column at 3.
      st.typedKeys = s.split.splitInput.substr(0, p);
      s.split.splitInput.erase(0, p + 1);
      blankInputRow(s);
      // A rest longer than the row shows its first 79 characters; the line keeps all of it.
      writeAt(s, 25, 1, std::string_view(s.split.splitInput).substr(0, kLastInputCol));
      s.split.splitInputCol = splitColumnAfter(1, s.split.splitInput.size());
    }
    st.typedKeys.push_back(CR);
    return LoopStep::send;
  }
  if (isKey(st.typedKeys, ESC)) {
    s.split.splitInput.clear();
    blankInputRow(s);
    s.split.splitInputCol = 1;
    cursorToInput(s);
    return LoopStep::keyHandled;
  }
  if (isKey(st.typedKeys, BS)) {
    // Backspace does nothing at column 1, even when a wrap has left text in the line.
    if (s.split.splitInputCol > 1) {
      if (!s.split.splitInput.empty()) s.split.splitInput.pop_back();
      s.console().locate(25, s.split.splitInputCol);
      s.split.splitInputCol -= 1;
      eraseLeft(s);
      cursorToInput(s);
    }
    return LoopStep::keyHandled;
  }
  cursorToInput(s);
  // Any other key is shown at the input column and added to the line, and the column moves on with
  // wrapping.
  showText(s, st.typedKeys);
  s.split.splitInput += st.typedKeys;
  s.split.splitInputCol = splitColumnAfter(s.split.splitInputCol, st.typedKeys.size());
  return LoopStep::keyHandled;
}

}  // namespace core
