// The screen model: pages of cells, the cursor and the screen character rules.
//
// Every operation checks its arguments first and throws PlatformError(5)
// before changing anything.  `version_` moves on every visible change so the
// front end can tell whether a frame is needed.  The rules for the edges of
// the screen are described in console.h.
#include "platform/console/console.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/console/ascii_scan.h"
#include "platform/error.h"

namespace platform {

namespace {

constexpr int kWindowRows = 24;  // rows 1-24 scroll, row 25 is fixed
constexpr int kTabWidth = 8;

// What a character code does when written: most codes show their glyph.
enum class CharAction : uint8_t { kGlyph, kBell, kTab, kNewLine, kFormFeed, kRight, kLeft };

constexpr std::array<CharAction, 256> makeActions() {
  std::array<CharAction, 256> a{};
  for (auto& x : a) x = CharAction::kGlyph;
  a[7] = CharAction::kBell;
  a[9] = CharAction::kTab;
  a[10] = CharAction::kNewLine;
  a[12] = CharAction::kFormFeed;
  a[13] = CharAction::kNewLine;
  a[28] = CharAction::kRight;
  a[29] = CharAction::kLeft;
  return a;
}
constexpr std::array<CharAction, 256> kActions = makeActions();

[[noreturn]] void illegal(const char* what) { throw PlatformError(err::kIllegalFunctionCall, what); }

// The end of the run of glyphs that starts at `i`, written from column
// `col`: at most up to column 80.
size_t glyphRunEnd(std::string_view text, size_t i, int col) {
  const std::string_view row = text.substr(0, i + static_cast<size_t>(kCols - col + 1));
  size_t end = skipPrintableWords(row, i);
  while (end < row.size() && kActions[static_cast<uint8_t>(row[end])] == CharAction::kGlyph) ++end;
  return end;
}

// Where the text from `i` on, written from column `col`, stops being only
// glyphs and new lines (CR, LF), or comes to the new line that would be one
// more than `maxLines`; `lines` is set to the new lines before that point (a
// glyph written in column 80 starts one too).
size_t plainLinesEnd(std::string_view text, size_t i, int col, int maxLines, int& lines) {
  lines = 0;
  while (i < text.size()) {
    const CharAction action = kActions[static_cast<uint8_t>(text[i])];
    if (action != CharAction::kGlyph && action != CharAction::kNewLine) break;
    const size_t end = action == CharAction::kNewLine ? i + 1 : glyphRunEnd(text, i, col);
    const bool newLine = action == CharAction::kNewLine || col + static_cast<int>(end - i) > kCols;
    if (newLine && lines == maxLines) break;
    if (newLine) {
      ++lines;
      col = 1;
    } else {
      col += static_cast<int>(end - i);
    }
    i = end;
  }
  return i;
}

// Fills `count` cells starting at `first` with blanks in `attr` (a scroll
// blanks a row for every new line; the compiler turns the fill into wide stores).
void blank(Cell* first, int count, uint8_t attr) { std::fill_n(first, count, Cell{' ', attr}); }

}  // namespace

Console::Console() = default;

void Console::setMode(int mode) {
  if (mode != 0) illegal("screen mode not supported");
}

void Console::setPages(int activePage, int visualPage) {
  if (activePage < 0 || activePage >= kPages || visualPage < 0 || visualPage >= kPages) {
    illegal("screen page out of range");
  }
  cursors_[active_] = {row_, col_};
  active_ = activePage;
  visual_ = visualPage;
  row_ = cursors_[active_].row;
  col_ = cursors_[active_].col;
  ++version_;
}

void Console::setColours(int fg, int bg) {
  if (fg < 0 || fg > 31 || bg < 0 || bg > 15) illegal("colour out of range");
  fg_ = fg;
  bg_ = bg;
  ++version_;
}

void Console::setBorder(int colour) {
  if (colour < 0 || colour > 15) illegal("border colour out of range");
  border_ = colour;
  ++version_;
}

void Console::clear() {
  blank(activeRef().cells.data(), kRows * kCols, attr());
  row_ = 1;
  col_ = 1;
  ++version_;
}

void Console::locate(int row, int col) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) illegal("cursor position off the screen");
  row_ = row;
  col_ = col;
  ++version_;
}

void Console::setCell(int row, int col, uint8_t c) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) illegal("screen position off the screen");
  activeRef().at(row, col) = Cell{c, attr()};
  ++version_;
}

void Console::setCells(int row, int col, std::string_view codes) {
  if (row < 1 || row > kRows || col < 1 || col + static_cast<int>(codes.size()) - 1 > kCols)
    illegal("screen position off the screen");
  Cell* cell = &activeRef().at(row, col);
  const uint8_t a = attr();
  for (char c : codes) *cell++ = Cell{static_cast<uint8_t>(c), a};
  ++version_;
}

void Console::eraseCells(int row, int col, int count) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) illegal("screen position off the screen");
  const int first = (row - 1) * kCols + (col - 1);
  const int n = std::clamp(count, 0, kRows * kCols - first);
  blank(activeRef().cells.data() + first, n, attr());
  ++version_;
}

void Console::scrollRows(int top, int bottom, int lines) {
  if (top < 1 || bottom > kRows || top > bottom) illegal("rows off the screen");
  const int height = bottom - top + 1;
  const int n = std::min(std::abs(lines), height);
  if (n == 0) return;
  Cell* band = &activeRef().at(top, 1);
  const size_t kept = static_cast<size_t>(kCols) * (height - n);
  if (lines > 0) {
    std::memmove(band, band + kCols * n, sizeof(Cell) * kept);
    blank(band + kept, kCols * n, attr());
  } else {
    std::memmove(band + kCols * n, band, sizeof(Cell) * kept);
    blank(band, kCols * n, attr());
  }
  ++version_;
}

void Console::scrollOffTop(int bottom, int lines) {
  if (bottom < 1 || bottom > kRows) illegal("rows off the screen");
  const int kept = std::min(lines, bottom);
  const Cell* cells = activeRef().cells.data();
  for (int r = 0; r < kept; ++r) scrollback_.push(cells + kCols * r);
  scrollRows(1, bottom, lines);
}

void Console::setReviewRow(int row, const Cell* cells) {
  if (row < 1 || row > kRows) illegal("screen row off the screen");
  std::copy(cells, cells + kCols, &review_.at(row, 1));
  ++version_;
}

void Console::placeReviewCursor(int row, int col, bool visible) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) illegal("cursor position off the screen");
  reviewCursor_.row = row;
  reviewCursor_.col = col;
  reviewCursor_.visible = visible;
  ++version_;
}

void Console::shiftCells(int row, int col, int count) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) illegal("screen position off the screen");
  const int width = kCols - col + 1;
  const int n = std::min(std::abs(count), width);
  if (n == 0) return;
  Cell* cells = &activeRef().at(row, col);
  const size_t kept = static_cast<size_t>(width - n);
  if (count > 0) {
    std::memmove(cells + n, cells, sizeof(Cell) * kept);
    blank(cells, n, attr());
  } else {
    std::memmove(cells, cells + n, sizeof(Cell) * kept);
    blank(cells + kept, n, attr());
  }
  ++version_;
}

Cell Console::cellAt(int row, int col) const {
  if (row < 1 || row > kRows || col < 1 || col > kCols) illegal("screen position off the screen");
  return pages_[active_].at(row, col);
}

std::string Console::rowText(int row) const {
  if (row < 1 || row > kRows) illegal("screen row off the screen");
  std::string s(kCols, ' ');
  const Page& p = pages_[active_];
  for (int c = 1; c <= kCols; ++c) s[c - 1] = static_cast<char>(p.at(row, c).ch);
  return s;
}

void Console::write(std::string_view text) {
  size_t i = 0;
  size_t planned = 0;  // the text up to here has had its scrolls done in advance
  while (i < text.size()) {
    // On row 24, text that only shows glyphs and starts new lines scrolls
    // the window once for all its new lines (up to 23): the rows it then
    // writes are the ones the scrolls one by one would have left.
    if (i >= planned && row_ == kWindowRows) {
      int lines = 0;
      planned = plainLinesEnd(text, i, col_, kWindowRows - 1, lines);
      if (lines > 1) {
        scrollWindow(lines);
        row_ -= lines;
      }
    }
    const auto c = static_cast<uint8_t>(text[i]);
    if (kActions[c] != CharAction::kGlyph) {
      put(c);
      ++i;
      continue;
    }
    // A run of glyphs is laid into the cursor's row in one go, up to column
    // 80; the glyph written there moves the cursor on as a single one would.
    const size_t end = glyphRunEnd(text, i, col_);
    const int n = static_cast<int>(end - i);
    const uint8_t a = attr();
    Cell* cell = &activeRef().at(row_, col_);
    for (int k = 0; k < n; ++k) cell[k] = Cell{static_cast<uint8_t>(text[i + static_cast<size_t>(k)]), a};
    i = end;
    ++version_;
    if (col_ + n > kCols) {
      newLine();
    } else {
      col_ += n;
    }
  }
}

// Applies the character rules to one code.
void Console::put(uint8_t c) {
  switch (kActions[c]) {
    case CharAction::kGlyph:
      putGlyph(c);
      return;
    case CharAction::kBell:
      // The beep is the speaker's business; nothing changes on the screen.
      if (bell_) bell_();
      return;
    case CharAction::kNewLine:
      newLine();
      break;
    case CharAction::kFormFeed:
      clear();
      return;
    case CharAction::kRight:
      advance();
      break;
    case CharAction::kLeft:
      if (col_ > 1) {
        --col_;
      } else if (row_ > 1) {
        --row_;
        col_ = kCols;
      }
      break;
    case CharAction::kTab:
      do {
        putGlyph(' ');
      } while ((col_ - 1) % kTabWidth != 0);
      return;
  }
  ++version_;
}

// Shows one glyph at the cursor in the current colours and advances.
void Console::putGlyph(uint8_t c) {
  activeRef().at(row_, col_) = Cell{c, attr()};
  advance();
  ++version_;
}

// Moves the cursor one column on, to the next row after column 80.
void Console::advance() {
  if (col_ < kCols) {
    ++col_;
  } else {
    newLine();
  }
}

// Column 1 of the next row; row 24 scrolls the window, row 25 stays put.
void Console::newLine() {
  col_ = 1;
  if (row_ < kWindowRows) {
    ++row_;
  } else if (row_ == kWindowRows) {
    scrollWindow(1);
  }
}

// Moves rows 1-24 up by `lines` rows (1-23), keeping the rows that leave
// in the scrollback; the rows left at the bottom become blank in the current
// colours.
void Console::scrollWindow(int lines) {
  Cell* cells = activeRef().cells.data();
  for (int r = 0; r < lines; ++r) scrollback_.push(cells + kCols * r);
  std::memmove(cells, cells + kCols * lines, sizeof(Cell) * kCols * (kWindowRows - lines));
  blank(cells + kCols * (kWindowRows - lines), kCols * lines, attr());
}

}  // namespace platform
