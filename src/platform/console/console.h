// The screen: an in-memory model of the PC's 80x25 colour text screen.
//
// The model is the truth for both the real program and the tests: 4 pages of
// 80x25 cells, each a code page 437 character code and a PC attribute, the
// cursor, the current colours, the border colour, and the active page (the
// one written to) and visual page (the one shown).  The screen character
// rules (CR/LF, scrolling of rows 1-24 with row 25 fixed, FF, BEL, 28, 29,
// TAB, wrap at column 80) are applied by `write`.  The real front end renders
// the visual page to the host terminal; the model has no I/O of its own.
//
// Cursor rules at the edges (the choices the character rules leave open):
// - Writing a character at column 80 moves the cursor at once to column 1 of
//   the next row (scrolling rows 1-24 from row 24), so the cursor is always a
//   real position that can be read, saved and placed again.  On row 25, which
//   never scrolls, it goes to column 1 of row 25.
// - CR and LF on row 25 put the cursor at column 1 of row 25.
// - 28 (right) at column 80 moves on like a written character; 29 (left) at
//   column 1 goes to column 80 of the row above, and stays at row 1, column 1.
// - TAB writes at least one blank and stops at the next of columns 1, 9, 17,
//   ... 73; from column 73 on it fills the row and wraps like a character.
// Each page keeps its own cursor (as the PC does): `row`/`col` are the active
// page's, `visualRow`/`visualCol` the cursor shown on the visual page.
//
// Every line that leaves the top of rows 1-24 as the window scrolls (and,
// through scrollOffTop, as the ANSI-BBS screen's region from row 1 scrolls
// up) is kept in the scrollback, when it has a capacity.  Its review draws on
// a page of its own, the review page: while that is shown the front end shows
// it in place of the visual page, and everything else goes on writing to the
// pages as ever, unseen until the review page is taken away.
//
// Attribute byte (PC layout): bits 0-3 foreground 0-15, bits 4-6 background
// 0-7, bit 7 blink.  A background colour of 8-15 is shown as colour bg-8
// (the attribute has only three background bits).  Like the VGA's
// blink-disable mode, the screen can show bit 7 as a bright background
// instead of blinking (iCE colours, which the ANSI-BBS screen turns on for
// the remote); it is off at start.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/console/cell.h"
#include "platform/console/scrollback.h"

namespace platform {

// One page of 80x25 cells; rows and columns count from 1.
struct Page {
  std::array<Cell, kRows * kCols> cells{};
  Cell& at(int row, int col) { return cells[(row - 1) * kCols + (col - 1)]; }
  const Cell& at(int row, int col) const { return cells[(row - 1) * kCols + (col - 1)]; }
  bool operator==(const Page&) const = default;
};

// The screen model with the program's character rules.
//
// Every operation given a value it cannot use (a position off the screen, a
// page other than 0-3, an unsupported mode, a colour out of range) throws
// PlatformError(5, illegal function call) and changes nothing.
class Console {
 public:
  Console();

  // Selects the screen mode; only 0 (80x25 text) is supported.
  void setMode(int mode);
  // Selects the page written to and the page shown (0-3 each).
  void setPages(int activePage, int visualPage);
  int activePage() const { return active_; }
  int visualPage() const { return visual_; }

  // Current colours: foreground 0-31 (16 and up blink), background 0-15.
  void setColours(int fg, int bg);
  void setBorder(int colour);  // 0-15
  int fg() const { return fg_; }
  int bg() const { return bg_; }
  int border() const { return border_; }
  uint8_t attr() const { return makeAttr(fg_, bg_); }

  // Clears the active page with blanks in the current colours; cursor to 1,1.
  void clear();

  // Cursor of the active page, rows 1-25, columns 1-80.
  void locate(int row, int col);
  int row() const { return row_; }
  int col() const { return col_; }
  // The cursor of the visual page (the one the front end shows).
  int visualRow() const {
    if (reviewShown_) return reviewCursor_.row;
    return visual_ == active_ ? row_ : cursors_[visual_].row;
  }
  int visualCol() const {
    if (reviewShown_) return reviewCursor_.col;
    return visual_ == active_ ? col_ : cursors_[visual_].col;
  }
  // Shows bit 7 of every attribute as a bright background instead of blinking (iCE colours).
  void setBlinkAsBrightBackground(bool on) {
    if (blinkAsBright_ != on) ++version_;
    blinkAsBright_ = on;
  }
  bool blinkAsBrightBackground() const { return blinkAsBright_; }
  void showCursor(bool visible) {
    if (cursorVisible_ != visible) ++version_;
    cursorVisible_ = visible;
  }
  bool cursorVisible() const { return cursorVisible_; }

  // Writes text at the cursor with the screen character rules.
  void write(std::string_view text);
  // Writes one character with the screen character rules.
  void put(uint8_t c);
  // Shows the glyph of code c at a position in the current colours; no
  // character rule applies and the cursor stays where it is.
  void setCell(int row, int col, uint8_t c);
  // Shows the glyphs of `codes` from a position on along its row, as
  // setCell would one by one; the run must end by column 80.
  void setCells(int row, int col, std::string_view codes);
  // Blanks `count` cells in the current colours, from a position on through
  // the following rows (cut at the end of the page); the cursor stays.
  void eraseCells(int row, int col, int count);
  // Moves rows `top` to `bottom` up by `lines` rows, or down when `lines` is
  // negative; rows moved off the band are lost and the rows left open become
  // blank in the current colours.  The cursor stays.
  void scrollRows(int top, int bottom, int lines);
  // Moves rows 1 to `bottom` up by `lines` rows as scrollRows does, keeping
  // the rows that leave row 1 in the scrollback.
  void scrollOffTop(int bottom, int lines);
  // Moves the cells of a row from a column on right by `count` cells, or
  // pulls the cells after them left over them when `count` is negative; cells
  // pushed past column 80 are lost and the cells left open become blank in
  // the current colours.  The cursor stays.
  void shiftCells(int row, int col, int count);

  // The cell at a position of the active page (screendump reads this).
  Cell cellAt(int row, int col) const;
  // Text of one row of the active page (80 characters, trailing blanks kept).
  std::string rowText(int row) const;

  const Page& page(int n) const { return pages_.at(n); }
  // The page the front end shows: the visual page, or the review page while it is shown.
  const Page& visible() const { return reviewShown_ ? review_ : pages_[visual_]; }

  // The lines that left the top of the window.
  Scrollback& scrollback() { return scrollback_; }
  const Scrollback& scrollback() const { return scrollback_; }

  // The review page: shown in place of the visual page while `showReview`
  // is on; only these calls change it.
  void showReview(bool on) {
    if (reviewShown_ != on) ++version_;
    reviewShown_ = on;
  }
  bool reviewShown() const { return reviewShown_; }
  // Puts 80 cells on a row (1-25) of the review page.
  void setReviewRow(int row, const Cell* cells);
  // The cursor shown on the review page.
  void placeReviewCursor(int row, int col, bool visible);
  const Page& reviewPage() const { return review_; }
  // Whether the front end shows a cursor (the review page's own while it is shown).
  bool cursorShown() const { return reviewShown_ ? reviewCursor_.visible : cursorVisible_; }

  // Called when a BEL (7) is written; the platform connects it to the speaker.
  void setBellHandler(std::function<void()> handler) { bell_ = std::move(handler); }

  // Counts every change of the model; the front end redraws when it moves.
  uint64_t version() const { return version_; }

 private:
  struct CursorPos {
    int row = 1;
    int col = 1;
  };

  void newLine();
  void advance();
  void scrollWindow(int lines);
  void putGlyph(uint8_t c);
  Page& activeRef() { return pages_[active_]; }

  std::array<Page, kPages> pages_{};
  int active_ = 0;
  int visual_ = 0;
  int fg_ = 7;
  int bg_ = 0;
  int border_ = 0;
  int row_ = 1;
  int col_ = 1;
  bool cursorVisible_ = true;
  bool blinkAsBright_ = false;
  std::array<CursorPos, kPages> cursors_{};  // saved cursors of the pages not active
  std::function<void()> bell_;
  uint64_t version_ = 0;
  Scrollback scrollback_;
  Page review_{};
  bool reviewShown_ = false;
  struct {
    int row = 25;
    int col = 1;
    bool visible = false;
  } reviewCursor_;
};

}  // namespace platform
