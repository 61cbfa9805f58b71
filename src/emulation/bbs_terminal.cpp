// The ANSI-BBS screen: the escape-sequence state machine and the meanings of
// the sequences on the console model.  See bbs_terminal.h for the model.
#include "emulation/bbs_terminal.h"

#include <algorithm>
#include <string>

namespace emulation {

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
  return {fg | (blink ? 16 : 0), bg};
}

void BbsTerminal::receive(platform::Console& console, std::string_view bytes, const BbsHooks& hooks) {
  con_ = &console;
  hooks_ = &hooks;
  // Row 25 belongs to the program: a cursor left there comes back into the window.
  if (console.row() > kLastRow) console.locate(kLastRow, console.col());
  for (char ch : bytes) step(static_cast<uint8_t>(ch));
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
      } else if (c == '[') {
        beginSequence(State::csiEntry);
      } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
        beginSequence(State::controlString);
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
      return true;  // padding
    case BEL:
      if (hooks_->bell) hooks_->bell();
      return true;
    case BS:
      moveTo(row(), col() - 1);
      return true;
    case TAB:
      if (wrapHeld()) return true;  // at the end of the row already: the wrap stays held
      moveTo(row(), std::min(kCols, ((col() - 1) / kTabWidth + 1) * kTabWidth + 1));
      return true;
    case LF:
      lineFeed();
      return true;
    case FF:
      erase(1, 1, kLastRow * kCols);
      moveTo(1, 1);
      return true;
    case CR:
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
  if (k < kCols) {
    con_->locate(r, k + 1);
  } else {
    wrapPending_ = true;
    wrapRow_ = r;
  }
}

void BbsTerminal::escDispatch(uint8_t final) {
  switch (final) {
    case '7':
      saveCursor();
      break;
    case '8':
      restoreCursor();
      break;
    case 'c':  // reset: default pen, empty window, cursor home
      pen_ = {};
      erase(1, 1, kLastRow * kCols);
      moveTo(1, 1);
      savedRow_ = savedCol_ = 1;
      savedWrap_ = false;
      break;
    case 'D':
      lineFeed();
      break;
    case 'E':
      moveTo(row(), 1);
      lineFeed();
      break;
    case 'M':
      moveTo(row() - 1, col());  // reverse index: up, without scrolling back at the top
      break;
    default:
      break;  // unknown: ignored
  }
}

void BbsTerminal::csiDispatch(uint8_t final) {
  if (intermediates_ > 0 || privateMarker_ != 0) return;  // private and extended forms: ignored
  const int n = param(0, 1);
  switch (final) {
    case 'A':
      moveTo(row() - n, col());
      break;
    case 'B':
      moveTo(row() + n, col());
      break;
    case 'C':
      moveTo(row(), col() + n);
      break;
    case 'D':
      moveTo(row(), col() - n);
      break;
    case 'E':
      moveTo(row() + n, 1);
      break;
    case 'F':
      moveTo(row() - n, 1);
      break;
    case 'G':
      moveTo(row(), n);
      break;
    case 'd':
      moveTo(n, col());
      break;
    case 'H':
    case 'f':
      moveTo(n, param(1, 1));
      break;
    case 'J': {
      const int r = row(), k = col();
      const int mode = paramCount_ > 0 ? params_[0] : 0;
      if (mode == 0) erase(r, k, (kLastRow - r) * kCols + kCols - k + 1);
      if (mode == 1) erase(1, 1, (r - 1) * kCols + k);
      if (mode == 2) {
        // ANSI.SYS homes the cursor too, and BBS screens count on it.
        erase(1, 1, kLastRow * kCols);
        moveTo(1, 1);
      }
      break;
    }
    case 'K': {
      const int r = row(), k = col();
      const int mode = paramCount_ > 0 ? params_[0] : 0;
      if (mode == 0) erase(r, k, kCols - k + 1);
      if (mode == 1) erase(r, 1, k);
      if (mode == 2) erase(r, 1, kCols);
      break;
    }
    case 's':
      saveCursor();
      break;
    case 'u':
      restoreCursor();
      break;
    case 'm':
      selectGraphicRendition();
      break;
    case 'n':
      if (!hooks_->reply) break;
      if (paramCount_ > 0 && params_[0] == 6)
        hooks_->reply("\x1b[" + std::to_string(row()) + ";" + std::to_string(col()) + "R");
      else if (paramCount_ > 0 && params_[0] == 5)
        hooks_->reply("\x1b[0n");
      break;
    case 'M':
      // ANSI music: ESC [ M, then the music string up to code 14.  With a
      // parameter it is the delete-line sequence, which is not supported.
      if (paramCount_ == 0) {
        music_.clear();
        state_ = State::music;
      }
      break;
    default:
      break;  // unknown: ignored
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

// One byte of a music string: code 14 plays it; a byte no music string holds
// means it was no music after all, and what was collected is shown as text.
void BbsTerminal::musicStep(uint8_t c) {
  if (c == SO) {
    state_ = State::ground;
    size_t first = music_.find_first_not_of(' ');
    std::string text = first == std::string::npos ? std::string() : music_.substr(first);
    // ESC [ M F ... is the MF command with the M of the introducer; so are MB, MN, ML, MS.
    if (!text.empty() && std::string_view("FBNLSfbnls").find(text[0]) != std::string_view::npos)
      text.insert(0, 1, 'M');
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

int BbsTerminal::row() const { return std::min(con_->row(), kLastRow); }
int BbsTerminal::col() const { return con_->col(); }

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

// Down one row keeping the column (a held wrap is dropped); from the last row the window scrolls up.
void BbsTerminal::lineFeed() {
  const int r = row(), k = col();
  wrapPending_ = false;
  if (r < kLastRow) {
    con_->locate(r + 1, k);
  } else {
    applyPen();
    con_->locate(kLastRow, 1);
    con_->put(LF);  // the console's newline on the last window row scrolls rows 1-24
    con_->locate(kLastRow, k);
  }
}

void BbsTerminal::erase(int r, int k, int count) {
  applyPen();
  // Never past row 24: the status row is the program's.
  const int first = (r - 1) * kCols + (k - 1);
  con_->eraseCells(r, k, std::min(count, kLastRow * kCols - first));
}

void BbsTerminal::applyPen() {
  auto [fg, bg] = penColours();
  if (con_->fg() != fg || con_->bg() != bg) con_->setColours(fg, bg);
}

int BbsTerminal::param(int i, int fallback) const {
  if (i >= std::min(paramCount_, kMaxParams) || params_[i] == 0) return fallback;
  return params_[i];
}

}  // namespace emulation
