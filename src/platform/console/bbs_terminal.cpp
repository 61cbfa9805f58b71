// The ANSI-BBS screen: the escape-sequence state machine and the meanings of
// the sequences on the console model.  See bbs_terminal.h for the model.
#include "platform/console/bbs_terminal.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace platform {

namespace {

using platform::kCols;

constexpr uint8_t BEL = 7, BS = 8, TAB = 9, LF = 10, FF = 12, CR = 13, SO = 14, CAN = 24, SUB = 26, ESC = 27,
                  DEL = 127;
constexpr int kTabWidth = 8;

// SGR colour 0-7 (black, red, green, yellow, blue, magenta, cyan, white) to the PC colour number.
constexpr std::array<int, 8> kPcColour{0, 4, 2, 6, 1, 5, 3, 7};

// The characters a music string of the PC music language can hold.
bool isMusicChar(uint8_t c) {
  if (c >= '0' && c <= '9') return true;
  if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
  switch (c) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'G':
    case 'L':
    case 'M':
    case 'N':
    case 'O':
    case 'P':
    case 'S':
    case 'T':
    case '#':
    case '+':
    case '-':
    case '.':
    case '<':
    case '>':
    case ' ':
      return true;
    default:
      return false;
  }
}

bool isFinal(uint8_t c) { return c >= 0x40 && c <= 0x7E; }
// A character the ground state shows as its glyph: printable ASCII and the
// upper half of code page 437 (DEL is dropped, controls act).
bool isShown(uint8_t c) { return (c >= 0x20 && c < 0x7F) || c >= 0x80; }
bool isIntermediate(uint8_t c) { return c >= 0x20 && c <= 0x2F; }

}  // namespace

void BbsTerminal::setDefaultColours(int fg, int bg) {
  defaultFg_ = std::clamp(fg, 0, 31);
  defaultBg_ = std::clamp(bg, 0, 15) & 7;
}

std::pair<int, int> BbsTerminal::penColours() const {
  int fg = pen_.fg < 0 ? (defaultFg_ & 15) : pen_.fg;
  int bg = pen_.bg < 0 ? defaultBg_ : pen_.bg;
  const bool blink = pen_.blink || (pen_.fg < 0 && (defaultFg_ & 16) != 0);
  if (pen_.reverse) {
    const int t = fg & 7;
    fg = bg;
    bg = t;
  }
  if (pen_.bold) fg |= 8;
  if (pen_.conceal) fg = bg;
  return {fg | (blink ? 16 : 0), bg};
}

void BbsTerminal::receive(platform::Console& console, std::string_view bytes, const BbsHooks& hooks) {
  con_ = &console;
  hooks_ = &hooks;
  // Row 25 belongs to the program: a cursor left there comes back into the window.
  if (console.row() > kLastRow) console.locate(kLastRow, console.col());
  // Runs of characters that are shown as they are take the row-at-a-time
  // path; everything else goes through the state machine byte by byte.
  size_t i = 0;
  while (i < bytes.size()) {
    if (state_ == State::ground && isShown(static_cast<uint8_t>(bytes[i]))) {
      size_t j = i + 1;
      while (j < bytes.size() && isShown(static_cast<uint8_t>(bytes[j]))) ++j;
      printRun(bytes.substr(i, j - i));
      i = j;
      continue;
    }
    step(static_cast<uint8_t>(bytes[i++]));
  }
  con_ = nullptr;
  hooks_ = nullptr;
}

// ---- the state machine ----

// Starts collecting a sequence in state `s`, forgetting any sequence before it.
void BbsTerminal::beginSequence(State s) {
  state_ = s;
  paramCount_ = 0;
  paramStarted_ = false;
  privateMarker_ = 0;
  intermediates_ = 0;
  stringLength_ = 0;
}

// One received byte through the current state.
void BbsTerminal::step(uint8_t c) {
  if (state_ == State::music) {
    musicStep(c);
    return;
  }
  if (c == DEL) return;
  if (c == ESC) {
    beginSequence(State::escape);
    return;
  }
  if (c == CAN || c == SUB) {
    state_ = State::ground;  // cancels a sequence; nothing shown
    return;
  }
  if (state_ == State::controlString) {
    // OSC, DCS, SOS, PM, APC: read to BEL or ESC \ (the ESC starts the escape state above).
    if (c == BEL || ++stringLength_ > kMaxControlString) state_ = State::ground;
    return;
  }
  if (c < 0x20) {
    lastChar_ = -1;  // REP repeats only a character that came last
    if (!execute(c) && state_ == State::ground) print(c);
    return;
  }
  if (c >= 0x80) {
    // No sequence holds these: an open one ends and the character is shown.
    state_ = State::ground;
    print(c);
    return;
  }
  switch (state_) {
    case State::ground:
      print(c);
      return;
    case State::escape:
      if (isIntermediate(c)) {
        ++intermediates_;
        state_ = State::escapeIntermediate;
      } else if (c == '[') {  // CSI
        beginSequence(State::csiEntry);
      } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {  // OSC, DCS, SOS, PM, APC
        beginSequence(State::controlString);
        lastChar_ = -1;
      } else {
        state_ = State::ground;
        escDispatch(c);
      }
      return;
    case State::escapeIntermediate:
      if (!isIntermediate(c)) state_ = State::ground;  // ESC ( B and the like: ignored
      return;
    case State::csiEntry:
    case State::csiParam:
      if (c >= '0' && c <= '9') {
        if (!paramStarted_) {
          paramStarted_ = true;
          if (paramCount_ < kMaxParams) params_[paramCount_] = 0;
          ++paramCount_;
        }
        if (paramCount_ <= kMaxParams) {
          int& v = params_[paramCount_ - 1];
          v = std::min(v * 10 + (c - '0'), kMaxParamValue);
        }
        state_ = State::csiParam;
      } else if (c == ';') {
        if (!paramStarted_) {
          if (paramCount_ < kMaxParams) params_[paramCount_] = 0;
          ++paramCount_;
        }
        paramStarted_ = false;
        state_ = State::csiParam;
      } else if (c >= '<' && c <= '?' && state_ == State::csiEntry) {
        privateMarker_ = c;
        state_ = State::csiParam;
      } else if (c == ':' || (c >= '<' && c <= '?')) {
        state_ = State::csiIgnore;
      } else if (isIntermediate(c)) {
        ++intermediates_;
        intermediate_ = c;
        state_ = State::csiIntermediate;
      } else if (isFinal(c)) {
        // A ';' at the very end gives one more (missing) parameter.
        if (paramCount_ > 0 && !paramStarted_ && paramCount_ < kMaxParams) params_[paramCount_++] = 0;
        state_ = State::ground;
        csiDispatch(c);
      }
      return;
    case State::csiIntermediate:
      if (isIntermediate(c)) {
        ++intermediates_;
        intermediate_ = c;
      } else if (isFinal(c)) {
        state_ = State::ground;
        csiDispatch(c);
      } else {
        state_ = State::csiIgnore;
      }
      return;
    case State::csiIgnore:
      if (isFinal(c)) state_ = State::ground;
      return;
    case State::controlString:
    case State::music:
      return;  // handled above
  }
}

// Acts on a control code; false for one the screen shows as its glyph.
bool BbsTerminal::execute(uint8_t c) {
  switch (c) {
    case 0:
      return true;  // NUL: padding
    case BEL:       // BEL: the beep
      if (hooks_->bell) hooks_->bell();
      return true;
    case BS:  // BS: one column left, without erasing (from a held wrap, back to column 80)
      moveTo(row(), columnOrPast() - 1);
      return true;
    case TAB:  // HT: to the next tab stop
      tab(1);
      return true;
    case LF:  // LF: one row down, the region scrolling at its bottom
      lineFeed();
      return true;
    case FF:  // FF: form feed clears the window
      erase(1, 1, kLastRow * kCols);
      moveTo(1, 1);
      return true;
    case CR:  // CR: to column 1
      moveTo(row(), 1);
      return true;
    default:
      return false;
  }
}

// Shows one character at the cursor; after column 80 the wrap waits for the next one.
void BbsTerminal::print(uint8_t c) {
  if (wrapHeld()) {
    moveTo(row(), 1);
    lineFeed();
  }
  applyPen();
  const int r = row(), k = col();
  con_->setCell(r, k, c);
  lastChar_ = c;
  if (k < kCols) {
    con_->locate(r, k + 1);
  } else {
    wrapPending_ = true;
    wrapRow_ = r;
  }
}

// Shows a run of characters as print() would one by one, a row's piece at
// a time: the wrap held after column 80 moves to the next row before the
// next character, and the last character of the run is the one REP repeats.
void BbsTerminal::printRun(std::string_view run) {
  size_t i = 0;
  while (i < run.size()) {
    if (wrapHeld()) {
      moveTo(row(), 1);
      lineFeed();
    }
    applyPen();
    const int r = row(), k = col();
    const size_t n = std::min(static_cast<size_t>(kCols - k + 1), run.size() - i);
    con_->setCells(r, k, run.substr(i, n));
    i += n;
    lastChar_ = static_cast<uint8_t>(run[i - 1]);
    const int last = k + static_cast<int>(n) - 1;
    if (last < kCols) {
      con_->locate(r, last + 1);
    } else {
      con_->locate(r, kCols);
      wrapPending_ = true;
      wrapRow_ = r;
    }
  }
}

// ESC and one final byte.
void BbsTerminal::escDispatch(uint8_t final) {
  lastChar_ = -1;
  switch (final) {
    case '7':  // DECSC: save the cursor
      saveCursor();
      break;
    case '8':  // DECRC: restore the cursor
      restoreCursor();
      break;
    case 'c':  // RIS: default pen, region, tab stops, music mode and blink, empty window, cursor home
      reset();
      break;
    case 'D':  // IND: index, down one row or scroll the region
      lineFeed();
      break;
    case 'E':  // NEL: next line
      moveTo(row(), 1);
      lineFeed();
      break;
    case 'H':  // HTS: set a tab stop at the cursor
      if (!wrapHeld()) tabStops_[col()] = true;
      break;
    case 'M':  // RI: reverse index, up one row without scrolling back at the top
      moveTo(row() - 1, col());
      break;
    default:
      break;  // unknown: ignored
  }
}

// ESC [ Ps1 ; Ps2 * r: the speed text is shown at, by CTerm's index (0 or missing: no limit).
void BbsTerminal::setDisplaySpeed() {
  static constexpr std::array<int, 12> kSpeeds{0,    300,   600,   1200,  2400,  4800,
                                               9600, 19200, 38400, 57600, 76800, 115200};
  const int line = paramCount_ > 0 ? params_[0] : 0;
  if (line > 1) return;  // another communication line than the host's
  const int index = paramCount_ > 1 ? params_[1] : 0;
  if (index >= static_cast<int>(kSpeeds.size())) return;
  if (hooks_->displaySpeed) hooks_->displaySpeed(kSpeeds[static_cast<size_t>(index)]);
}

// CSI with parameters and a final byte; a private marker (< = > ?) goes to privateDispatch.
void BbsTerminal::csiDispatch(uint8_t final) {
  if (intermediates_ > 0) {
    // CTerm's display speed (ESC [ Ps1 ; Ps2 * r); other extended forms (cursor style, fonts): ignored.
    if (intermediates_ == 1 && intermediate_ == '*' && final == 'r' && privateMarker_ == 0) setDisplaySpeed();
    return;
  }
  if (privateMarker_ != 0) {
    privateDispatch(final);
    lastChar_ = -1;
    return;
  }
  const int n = param(0, 1);
  const int mode = paramCount_ > 0 ? params_[0] : 0;
  const int r = row(), k = columnOrPast();
  switch (final) {
    case 'A':  // CUU: cursor up
      moveVertically(-n);
      break;
    case 'B':  // CUD: cursor down
      moveVertically(n);
      break;
    case 'C':  // CUF: cursor forward
      moveTo(r, col() + n);
      break;
    case 'D':  // CUB: cursor back (from a held wrap, column 80 is the first step)
      moveTo(r, k - n);
      break;
    case 'E':  // CNL: cursor next line
      moveVertically(n);
      moveTo(row(), 1);
      break;
    case 'F':  // CPL: cursor preceding line
      moveVertically(-n);
      moveTo(row(), 1);
      break;
    case 'G':  // CHA: cursor character absolute
    case '`':  // HPA: character position absolute
      moveTo(r, n);
      break;
    case 'd':  // VPA: line position absolute
      moveTo(n, col());
      break;
    case 'H':  // CUP: cursor position
    case 'f':  // HVP: character and line position
      moveTo(n, param(1, 1));
      break;
    case 'I':  // CHT: cursor forward tabulation
      tab(n);
      break;
    case 'Z':  // CBT: cursor backward tabulation
      tab(-n);
      break;
    case 'J':  // ED: erase in display
      if (mode == 0) erase(r, k, (kLastRow - r) * kCols + kCols - k + 1);
      if (mode == 1) erase(1, 1, (r - 1) * kCols + std::min(k, kCols));
      if (mode == 2) {
        // ANSI.SYS homes the cursor too, and BBS screens count on it.
        erase(1, 1, kLastRow * kCols);
        moveTo(1, 1);
      }
      break;
    case 'K':  // EL: erase in line
      if (mode == 0) erase(r, k, kCols - k + 1);
      if (mode == 1) erase(r, 1, std::min(k, kCols));
      if (mode == 2) erase(r, 1, kCols);
      break;
    case 'X':  // ECH: erase characters, never past the end of the row
      erase(r, k, std::min(n, kCols - k + 1));
      break;
    case '@':  // ICH: insert blank characters, the rest of the row moves right (inside the region)
      if (k <= kCols && r >= top_ && r <= bottom_) {
        applyPen();
        con_->shiftCells(r, k, n);
      }
      break;
    case 'P':  // DCH: delete characters, the rest of the row moves left (inside the region)
      if (k <= kCols && r >= top_ && r <= bottom_) {
        applyPen();
        con_->shiftCells(r, k, -n);
      }
      break;
    case 'L':  // IL: insert lines at the cursor's row, inside the scrolling region only
      if (r >= top_ && r <= bottom_) scroll(r, -n);
      break;
    case 'M':
      // DL: delete lines, inside the scrolling region only; but ANSI music
      // (a BBS private sequence) when CTerm's music mode 2 is set and no
      // parameter came.
      if (musicMode_ == MusicMode::all && paramCount_ == 0) {
        startMusic(true);
      } else if (r >= top_ && r <= bottom_) {
        scroll(r, n);
      }
      break;
    case 'N':  // BBS private: BananaCom's ANSI music, in music modes 1 and 2
      if (musicMode_ != MusicMode::barOnly) startMusic(false);
      break;
    case '|':  // CTerm private: the ANSI music introducer, in every music mode
      startMusic(false);
      break;
    case 'S':  // SU: scroll the region up
      scrollUp(n);
      break;
    case 'T':  // SD: scroll the region down
      if (paramCount_ <= 1) scroll(top_, -n);
      break;
    case 'b':  // REP: the last character again, never past the end of the row
      if (lastChar_ >= 0) {
        const uint8_t c = static_cast<uint8_t>(lastChar_);
        for (int i = std::min(n, kCols + 1 - k); i > 0; --i) print(c);
      }
      break;
    case 'g':  // TBC: clear the tab stop at the cursor (0) or all of them (3, 5)
      if (mode == 0 && k <= kCols) tabStops_[k] = false;
      if (mode == 3 || mode == 5) tabStops_.fill(false);
      break;
    case 'r': {  // DECSTBM: the scrolling region; the cursor goes home
      const int top = n, bottom = std::min(param(1, kLastRow), kLastRow);
      if (top < bottom) {
        top_ = top;
        bottom_ = bottom;
        moveTo(1, 1);
      }
      break;
    }
    case 's':  // SCOSC: save the cursor position (ANSI.SYS calls it SCP)
      saveCursor();
      break;
    case 'u':  // SCORC: restore the cursor position (ANSI.SYS: RCP)
      restoreCursor();
      break;
    case 'm':  // SGR: select graphic rendition
      selectGraphicRendition();
      break;
    case 'n':  // DSR: status report (5) and cursor position report CPR (6)
      if (!hooks_->reply) break;
      if (mode == 6)
        hooks_->reply("\x1b[" + std::to_string(r) + ";" + std::to_string(col()) + "R");
      else if (mode == 5)
        hooks_->reply("\x1b[0n");
      break;
    default:
      break;  // unknown: ignored
  }
  lastChar_ = -1;
}

// CSI with a private marker: CTerm's private music mode (ESC [ = n M) and, among
// the DEC modes (DECSET ESC [ ? n h, DECRST ESC [ ? n l), iCE colours (33:
// blink shows as a bright background); the rest are ignored.
void BbsTerminal::privateDispatch(uint8_t final) {
  if (privateMarker_ == '=' && final == 'M') {
    const int mode = paramCount_ > 0 ? params_[0] : 0;
    if (mode <= 2) musicMode_ = static_cast<MusicMode>(mode);
  }
  if (privateMarker_ == '?' && (final == 'h' || final == 'l')) {
    for (int i = 0; i < std::min(paramCount_, kMaxParams); ++i)
      if (params_[i] == 33) con_->setBlinkAsBrightBackground(final == 'h');
  }
}

// SGR: each parameter in order; no parameter is 0.
void BbsTerminal::selectGraphicRendition() {
  const int count = std::min(std::max(paramCount_, 1), kMaxParams);
  if (paramCount_ == 0) params_[0] = 0;
  for (int i = 0; i < count; ++i) {
    const int p = params_[i];
    if (p == 0) {
      pen_ = {};
    } else if (p == 1) {
      pen_.bold = true;
    } else if (p == 2) {
      pen_.bold = false;  // dim: a PC text screen has only normal and bright, as in CTerm
    } else if (p == 8) {
      pen_.conceal = true;
    } else if (p == 28) {
      pen_.conceal = false;
    } else if (p == 5 || p == 6) {
      pen_.blink = true;
    } else if (p == 7) {
      pen_.reverse = true;
    } else if (p == 22) {
      pen_.bold = false;
    } else if (p == 25) {
      pen_.blink = false;
    } else if (p == 27) {
      pen_.reverse = false;
    } else if (p >= 30 && p <= 37) {
      pen_.fg = kPcColour[p - 30];
    } else if (p == 39) {
      pen_.fg = -1;
    } else if (p >= 40 && p <= 47) {
      pen_.bg = kPcColour[p - 40];
    } else if (p == 49) {
      pen_.bg = -1;
    } else if (p >= 90 && p <= 97) {
      pen_.fg = kPcColour[p - 90] + 8;
    } else if (p >= 100 && p <= 107) {
      pen_.bg = kPcColour[p - 100];
    } else if ((p == 38 || p == 48) && i + 1 < count) {
      // Extended colours: 5;n takes the 16 standard colours, anything else is skipped.
      if (params_[i + 1] == 5 && i + 2 < count) {
        const int idx = params_[i + 2];
        if (idx < 16) {
          const int pc = kPcColour[idx & 7] + (idx >= 8 ? 8 : 0);
          if (p == 38)
            pen_.fg = pc;
          else
            pen_.bg = pc & 7;
        }
        i += 2;
      } else if (params_[i + 1] == 2) {
        i += 4;
      }
    }
  }
}

// Collects a music string after its introducer; `afterM` when it was ESC [ M.
void BbsTerminal::startMusic(bool afterM) {
  music_.clear();
  musicAfterM_ = afterM;
  state_ = State::music;
}

// One byte of a music string: code 14 plays it; a byte no music string holds
// means it was no music after all, and what was collected is shown as text.
void BbsTerminal::musicStep(uint8_t c) {
  if (c == SO) {
    state_ = State::ground;
    size_t first = music_.find_first_not_of(' ');
    std::string text = first == std::string::npos ? std::string() : music_.substr(first);
    // ESC [ M F ... is the MF command with the M of the introducer; so are
    // MB, ML, MS and MN (an N with no digit after it: N5 is a note number).
    if (musicAfterM_ && !text.empty()) {
      const char m = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      const bool digitNext = text.size() > 1 && std::isdigit(static_cast<unsigned char>(text[1]));
      if (std::string_view("FBLS").find(m) != std::string_view::npos || (m == 'N' && !digitNext))
        text.insert(0, 1, 'M');
    }
    if (!text.empty() && hooks_->music) hooks_->music(text);
    music_.clear();
    return;
  }
  if (isMusicChar(c) && music_.size() < kMaxMusic) {
    music_.push_back(static_cast<char>(c));
    return;
  }
  state_ = State::ground;
  std::string text;
  text.swap(music_);
  for (char ch : text) print(static_cast<uint8_t>(ch));
  step(c);
}

// ---- the screen ----

std::array<bool, kCols + 1> BbsTerminal::defaultTabStops() {
  std::array<bool, kCols + 1> stops{};
  for (int k = 1 + kTabWidth; k <= kCols; k += kTabWidth) stops[k] = true;
  return stops;
}

// Back to the state after start, with the window cleared.
void BbsTerminal::reset() {
  pen_ = {};
  top_ = 1;
  bottom_ = kLastRow;
  tabStops_ = defaultTabStops();
  musicMode_ = MusicMode::bananaCom;
  con_->setBlinkAsBrightBackground(false);
  erase(1, 1, kLastRow * kCols);
  moveTo(1, 1);
  savedRow_ = savedCol_ = 1;
  savedWrap_ = false;
}

int BbsTerminal::row() const { return std::min(con_->row(), kLastRow); }
int BbsTerminal::col() const { return con_->col(); }
int BbsTerminal::columnOrPast() const { return wrapHeld() ? kCols + 1 : col(); }

// The saved cursor keeps a held wrap, as DEC's cursor save does: art drawn
// for an immediate wrap after column 80 ends each full row with
// ESC[s LF ESC[u, which must then go on at the start of the next row.
void BbsTerminal::saveCursor() {
  savedRow_ = row();
  savedCol_ = col();
  savedWrap_ = wrapHeld();
}

void BbsTerminal::restoreCursor() {
  moveTo(savedRow_, savedCol_);
  if (savedWrap_ && savedCol_ == kCols) {
    wrapPending_ = true;
    wrapRow_ = row();
  }
}

bool BbsTerminal::wrapHeld() const { return wrapPending_ && con_->row() == wrapRow_ && con_->col() == kCols; }

void BbsTerminal::moveTo(int r, int k) {
  wrapPending_ = false;
  con_->locate(std::clamp(r, 1, kLastRow), std::clamp(k, 1, kCols));
}

// A cursor inside the scrolling region stops at its edges; one outside it at the window's.
void BbsTerminal::moveVertically(int rows) {
  const int r = row();
  const int upper = r >= top_ ? top_ : 1;
  const int lower = r <= bottom_ ? bottom_ : kLastRow;
  moveTo(std::clamp(r + rows, upper, lower), col());
}

// Down one row keeping the column (a held wrap is dropped); from the
// region's last row the region scrolls up, and on row 24 below the region
// the cursor stays.
void BbsTerminal::lineFeed() {
  const int r = row(), k = col();
  if (r == bottom_) {
    scrollUp(1);
    moveTo(r, k);
  } else {
    moveTo(r + 1, k);
  }
}

// Over `stops` tab stops forward (column 80 when none is left; a held wrap
// stays) or back (column 1 when none is left).
void BbsTerminal::tab(int stops) {
  int k = columnOrPast();
  if (stops > 0) {
    if (k > kCols) return;
    for (; stops > 0 && k < kCols; --stops) {
      do ++k;
      while (k < kCols && !tabStops_[k]);
    }
  } else {
    for (; stops < 0 && k > 1; ++stops) {
      do --k;
      while (k > 1 && !tabStops_[k]);
    }
  }
  moveTo(row(), k);
}

// Blanks `count` cells from a position on (column 81 is the start of the next row), never past row 24.
void BbsTerminal::erase(int r, int k, int count) {
  const int first = (r - 1) * kCols + (k - 1);
  const int n = std::min(count, kLastRow * kCols - first);
  if (n <= 0) return;
  applyPen();
  con_->eraseCells(first / kCols + 1, first % kCols + 1, n);
}

// Moves rows `top` to the region's bottom up by `lines` (down when negative), opening blank rows in the pen's
// colours.
void BbsTerminal::scroll(int top, int lines) {
  applyPen();
  con_->scrollRows(top, bottom_, lines);
}

// The region up by `lines`; from row 1, the rows that leave the window go to the scrollback.
void BbsTerminal::scrollUp(int lines) {
  if (top_ != 1) {
    scroll(top_, lines);
    return;
  }
  applyPen();
  con_->scrollOffTop(bottom_, lines);
}

void BbsTerminal::applyPen() {
  auto [fg, bg] = penColours();
  if (con_->fg() != fg || con_->bg() != bg) con_->setColours(fg, bg);
}

int BbsTerminal::param(int i, int fallback) const {
  if (i >= std::min(paramCount_, kMaxParams) || params_[i] == 0) return fallback;
  return params_[i];
}

}  // namespace platform
