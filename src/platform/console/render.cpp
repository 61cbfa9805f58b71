// The renderer: frame differences to host terminal bytes.
//
// An `Emitter` builds the output and tracks what it knows of the host
// terminal: the cursor position (unknown at the start of every frame, after
// a scroll and after writing into the host's last column) and the current
// SGR state (unknown at the start, a cell attribute, or the border colour).
// A frame is drawn in one of three ways: the too-small message, a full
// redraw of every host cell, or an update of the cells that differ from the
// last frame, optionally after scrolling the window's host rows; of the last
// two the shorter output is sent.
#include "platform/console/render.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/console/cp437.h"

namespace platform {

namespace {

constexpr int kWindowRows = 24;

// Bytes needed to reposition with CUF instead of rewriting a gap of glyphs.
constexpr int kCufBytes = 4;

// Appends a decimal number.
void appendNumber(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out.push_back(buf[--len]);
}

// The SGR foreground and background numbers of a PC attribute.
constexpr int sgrForeground(int fg) { return (fg < 8 ? 30 : 90) + ansiColour(fg & 7); }
constexpr int sgrBackground(int bg) { return (bg < 8 ? 40 : 100) + ansiColour(bg & 7); }

bool rowsEqual(const Page& a, int rowA, const Page& b, int rowB) {
  const Cell* pa = &a.at(rowA, 1);
  const Cell* pb = &b.at(rowB, 1);
  return std::equal(pa, pa + kCols, pb);
}

class Emitter {
 public:
  Emitter(int hostRows, int hostCols, bool blinkAsBright)
      : hostRows_(hostRows), hostCols_(hostCols), blinkAsBright_(blinkAsBright) {
    out_.reserve(512);
  }

  std::string& out() { return out_; }
  void forgetPosition() { row_ = -1; }

  // Moves the host cursor to a 0-based host position.
  void cup(int row, int col) {
    if (row == row_ && col == col_) return;
    out_ += "\x1b[";
    if (row > 0 || col > 0) appendNumber(out_, row + 1);
    if (col > 0) {
      out_ += ';';
      appendNumber(out_, col + 1);
    }
    out_ += 'H';
    row_ = row;
    col_ = col;
  }

  // Moves right on the current row by writing the unchanged glyphs of a short
  // gap when that is cheaper than a cursor command.
  void moveRightOver(const Cell* gap, int count, int row, int col) {
    if (row_ == row && col_ < col && col_ + count == col && sgr_ >= 0 && sgr_ < 256) {
      int bytes = 0;
      bool sameAttr = true;
      for (int i = 0; i < count && sameAttr; ++i) {
        sameAttr = gap[i].attr == sgr_;
        bytes += kCp437Utf8[gap[i].ch].len;
      }
      if (sameAttr && bytes <= kCufBytes) {
        for (int i = 0; i < count; ++i) appendCp437(out_, gap[i].ch);
        col_ = col;
        return;
      }
      out_ += "\x1b[";
      if (count > 1) appendNumber(out_, count);
      out_ += 'C';
      col_ = col;
      return;
    }
    cup(row, col);
  }

  // The background 0-15 of an attribute: bit 7 brightens it under iCE colours.
  int background(int a) const { return ((a >> 4) & 7) | (blinkAsBright_ && (a & 0x80) != 0 ? 8 : 0); }
  bool blinks(int a) const { return !blinkAsBright_ && (a & 0x80) != 0; }

  // Selects a cell attribute, sending only the parts that change.
  void attr(uint8_t a) {
    if (sgr_ == a) return;
    const int fg = a & 0x0F, bg = background(a);
    const bool blink = blinks(a);
    out_ += "\x1b[";
    if (sgr_ < 0 || sgr_ >= 256) {
      out_ += "0;";
      appendNumber(out_, sgrForeground(fg));
      out_ += ';';
      appendNumber(out_, sgrBackground(bg));
      if (blink) out_ += ";5";
    } else {
      bool first = true;
      auto param = [&](int n) {
        if (!first) out_ += ';';
        appendNumber(out_, n);
        first = false;
      };
      if ((sgr_ & 0x0F) != fg) param(sgrForeground(fg));
      if (background(sgr_) != bg) param(sgrBackground(bg));
      if (blinks(sgr_) != blink) param(blink ? 5 : 25);
    }
    out_ += 'm';
    sgr_ = a;
  }

  // Selects the border colour as background.
  void borderAttr(int colour) {
    if (sgr_ == 256 + colour) return;
    out_ += "\x1b[0;";
    appendNumber(out_, sgrBackground(colour));
    out_ += 'm';
    sgr_ = 256 + colour;
  }

  void resetAttr() {
    out_ += "\x1b[0m";
    sgr_ = -1;
  }

  // Writes one cell's glyph at the host cursor.
  void glyph(const Cell& cell) {
    attr(cell.attr);
    appendCp437(out_, cell.ch);
    stepColumn(1);
  }

  // Writes `count` blanks in the border colour at the host cursor.
  void borderBlanks(int colour, int count) {
    if (count <= 0) return;
    borderAttr(colour);
    out_.append(static_cast<size_t>(count), ' ');
    stepColumn(count);
  }

  // Writes plain text at the host cursor (ASCII only).
  void text(std::string_view s) {
    out_.append(s);
    stepColumn(static_cast<int>(s.size()));
  }

 private:
  // Advances the tracked column; a write into the last column leaves the
  // cursor in the terminal's pending-wrap state, so its position is forgotten.
  void stepColumn(int n) {
    if (row_ < 0) return;
    col_ += n;
    if (col_ >= hostCols_) row_ = -1;
  }

  std::string out_;
  [[maybe_unused]] int hostRows_;
  int hostCols_;
  bool blinkAsBright_;
  int row_ = -1;  // host cursor, 0-based; -1 unknown
  int col_ = 0;
  int sgr_ = -1;  // -1 unknown, 0-255 a cell attribute, 256 + c the border colour c
};

// Places the host cursor and shows or hides it as `next` asks.
void finishCursor(Emitter& e, const Frame& next, bool lastVisible, bool full) {
  if (next.cursorVisible) {
    const Placement p = placeScreen(next.hostRows, next.hostCols);
    e.cup(p.top + next.cursorRow - 1, p.left + next.cursorCol - 1);
    if (full || !lastVisible) e.out() += "\x1b[?25h";
  } else if (full || lastVisible) {
    e.out() += "\x1b[?25l";
  }
}

// Paints every host cell: the border around the screen and all 80x25 cells.
std::string fullRedraw(const Frame& next) {
  Emitter e(next.hostRows, next.hostCols, next.blinkAsBright);
  e.out().reserve(static_cast<size_t>(next.hostRows) * next.hostCols + 2048);
  const Placement p = placeScreen(next.hostRows, next.hostCols);
  const int right = next.hostCols - p.left - kCols;
  for (int hr = 0; hr < next.hostRows; ++hr) {
    e.cup(hr, 0);
    const int r = hr - p.top + 1;
    if (r < 1 || r > kRows) {
      e.borderBlanks(next.border, next.hostCols);
      continue;
    }
    e.borderBlanks(next.border, p.left);
    for (int c = 1; c <= kCols; ++c) e.glyph(next.page.at(r, c));
    e.borderBlanks(next.border, right);
  }
  finishCursor(e, next, false, true);
  return std::move(e.out());
}

// The cells that differ from `base`; rows flagged in `forced` are repainted
// whole, border included (they were blanked by a host scroll).
void updateCells(Emitter& e, const Page& base, const std::array<bool, kRows + 1>& forced, const Frame& next) {
  const Placement p = placeScreen(next.hostRows, next.hostCols);
  const int right = next.hostCols - p.left - kCols;
  for (int r = 1; r <= kRows; ++r) {
    const int hr = p.top + r - 1;
    const Cell* want = &next.page.at(r, 1);
    if (forced[r]) {
      if (p.left > 0) {
        e.cup(hr, 0);
        e.borderBlanks(next.border, p.left);
      }
      e.cup(hr, p.left);
      for (int c = 0; c < kCols; ++c) e.glyph(want[c]);
      if (right > 0) e.borderBlanks(next.border, right);
      continue;
    }
    const Cell* have = &base.at(r, 1);
    int done = 0;  // cells of this row up to which the host is known to be right
    for (int c = 0; c < kCols; ++c) {
      if (want[c] == have[c]) continue;
      e.moveRightOver(want + done, c - done, hr, p.left + c);
      e.glyph(want[c]);
      done = c + 1;
    }
  }
}

// Updates from `last` to `next` without scrolling.
std::string plainUpdate(const Frame& last, const Frame& next) {
  Emitter e(next.hostRows, next.hostCols, next.blinkAsBright);
  updateCells(e, last.page, {}, next);
  finishCursor(e, next, last.cursorVisible, false);
  return std::move(e.out());
}

// Scrolls the window's host rows up by `shift` rows, then updates the rest.
std::string scrollUpdate(const Frame& last, const Frame& next, int shift) {
  Emitter e(next.hostRows, next.hostCols, next.blinkAsBright);
  const Placement p = placeScreen(next.hostRows, next.hostCols);
  std::string& out = e.out();
  out += "\x1b[";
  appendNumber(out, p.top + 1);
  out += ';';
  appendNumber(out, p.top + kWindowRows);
  out += 'r';
  e.forgetPosition();  // setting the margins homes the cursor
  e.cup(p.top + kWindowRows - 1, 0);
  for (int i = 0; i < shift; ++i)
    out +=
        "\x1b"
        "D";  // index: scrolls at the bottom margin
  out += "\x1b[r";
  e.forgetPosition();

  Page base = last.page;
  Cell* cells = base.cells.data();
  std::copy(cells + shift * kCols, cells + kWindowRows * kCols, cells);
  std::array<bool, kRows + 1> forced{};
  for (int r = kWindowRows - shift + 1; r <= kWindowRows; ++r) forced[r] = true;
  updateCells(e, base, forced, next);
  finishCursor(e, next, last.cursorVisible, false);
  return std::move(e.out());
}

// The scroll of the window that lines up the most rows of `next` with rows
// of `last`, or 0 when no scroll lines up more rows than none.
int bestShift(const Page& last, const Page& next) {
  int unshifted = 0;
  for (int r = 1; r <= kWindowRows; ++r) unshifted += rowsEqual(next, r, last, r);
  int best = 0, bestMatches = unshifted;
  for (int k = 1; k < kWindowRows; ++k) {
    if (kWindowRows - k <= bestMatches) break;  // cannot beat the best any more
    int matches = 0;
    for (int r = 1; r + k <= kWindowRows; ++r) matches += rowsEqual(next, r, last, r + k);
    if (matches > bestMatches) {
      best = k;
      bestMatches = matches;
    }
  }
  return best;
}

// Splits the message into lines of at most `width` characters at blanks.
std::vector<std::string> wrapWords(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos).substr(0, static_cast<size_t>(width));
    pos = end + 1;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Clears the host terminal and shows the too-small message centred.
std::string tooSmallScreen(const Frame& next, std::string_view program) {
  Emitter e(next.hostRows, next.hostCols, next.blinkAsBright);
  e.resetAttr();
  e.out() += "\x1b[H\x1b[2J\x1b[?25l";
  e.forgetPosition();
  std::vector<std::string> lines =
      wrapWords(tooSmallMessage(program, next.hostRows, next.hostCols), next.hostCols);
  if (static_cast<int>(lines.size()) > next.hostRows) lines.resize(static_cast<size_t>(next.hostRows));
  const int top = (next.hostRows - static_cast<int>(lines.size())) / 2;
  for (size_t i = 0; i < lines.size(); ++i) {
    e.cup(top + static_cast<int>(i), (next.hostCols - static_cast<int>(lines[i].size())) / 2);
    e.text(lines[i]);
  }
  return std::move(e.out());
}

}  // namespace

Frame frameOf(const Console& console, int hostRows, int hostCols) {
  Frame f;
  f.page = console.visible();
  f.cursorRow = console.visualRow();
  f.cursorCol = console.visualCol();
  f.cursorVisible = console.cursorShown();
  f.border = console.border();
  f.blinkAsBright = console.blinkAsBrightBackground();
  f.hostRows = hostRows;
  f.hostCols = hostCols;
  return f;
}

std::string tooSmallMessage(std::string_view program, int hostRows, int hostCols) {
  std::string s(program);
  s += " needs a terminal of at least 80x25 (now ";
  s += std::to_string(hostCols);
  s += 'x';
  s += std::to_string(hostRows);
  s += ')';
  return s;
}

std::string render(const Frame& last, const Frame& next, std::string_view program) {
  if (next.hostRows <= 0 || next.hostCols <= 0) return {};
  const bool sameSize = last.hostRows == next.hostRows && last.hostCols == next.hostCols;
  if (!fitsScreen(next.hostRows, next.hostCols)) {
    return sameSize ? std::string{} : tooSmallScreen(next, program);
  }
  const bool hasBorder = next.hostRows > kRows || next.hostCols > kCols;
  if (!sameSize || !fitsScreen(last.hostRows, last.hostCols) || (hasBorder && last.border != next.border) ||
      last.blinkAsBright != next.blinkAsBright) {
    return fullRedraw(next);
  }
  if (last == next) return {};
  std::string plain = plainUpdate(last, next);
  if (const int shift = bestShift(last.page, next.page); shift > 0) {
    std::string scrolled = scrollUpdate(last, next, shift);
    if (scrolled.size() < plain.size()) return scrolled;
  }
  return plain;
}

}  // namespace platform
