// The scrollback's review (see scrollback_review.h).
#include "menus/scrollback_review.h"

#include <algorithm>
#include <array>
#include <memory>

#include "core/links.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "platform/console/cp437.h"
#include "platform/error.h"
#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/scan_codes.h"

namespace menus {

namespace {

using core::Session;
using platform::Cell;
using platform::kCols;
using namespace platform::scan;

constexpr int kViewRows = 24;
constexpr char kEsc = 27;
constexpr char kEnter = 13;
constexpr char kBackspace = 8;
constexpr std::string_view kKeysHelp = "PgUp PgDn  / search  S save  U UTF-8  Esc returns";
constexpr std::string_view kOffNotice = "Scrollback off: start with --scrollback LINES to keep lines";

// What row 25 asks for while the user types an answer.
enum class Question { none, search, saveName, overwrite };

bool isExtended(const std::string& key, int code) {
  return key.size() == 2 && key[0] == '\0' && static_cast<unsigned char>(key[1]) == code;
}

char lower(uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// True when the 80 cells hold `text`, letters in either case; `at` gets its column (0-based).
bool lineHolds(const Cell* cells, std::string_view text, int& at) {
  const int n = static_cast<int>(text.size());
  for (int c = 0; c + n <= kCols; ++c) {
    int k = 0;
    while (k < n && lower(cells[c + k].ch) == lower(static_cast<uint8_t>(text[static_cast<size_t>(k)]))) ++k;
    if (k == n) {
      at = c;
      return true;
    }
  }
  return false;
}

class Review {
 public:
  explicit Review(Session& s) : s_(s), con_(s.console()), lines_(con_.scrollback()) {
    top_ = lines_.total() - static_cast<uint64_t>(std::min(kViewRows, lines_.size()));
    follow_ = top_ == lines_.total();
    con_.showReview(true);
  }
  // The live screen is seen again, on every way out.
  ~Review() {
    con_.showReview(false);
    // In split-screen mode the receive step leaves the cursor on the input
    // line; the command's ending keeps the window's position from here.
    if (s_.switches.splitScreenOn) core::restoreCursor(s_);
  }
  Review(const Review&) = delete;
  Review& operator=(const Review&) = delete;

  void run();

 private:
  uint64_t oldest() const { return lines_.total() - static_cast<uint64_t>(lines_.size()); }
  uint64_t linesBack() const { return lines_.total() - top_; }
  void keepInRange();
  void moveTo(uint64_t top);
  void moveBy(long lines);
  const Cell* cellsOf(uint64_t line) const;
  void draw();
  void drawRow25();
  bool takeKey(const std::string& key);  // false: the review ends
  void takeAnswerKey(const std::string& key);
  void answered();
  void search(const std::string& text);
  void save(const std::string& name);

  Session& s_;
  platform::Console& con_;
  const platform::Scrollback& lines_;
  uint64_t top_ = 0;     // the number of the view's top line
  bool follow_ = false;  // at the bottom: the view follows the live screen
  bool found_ = false;   // a line was found: `foundLine_` and `foundAt_` mark it
  uint64_t foundLine_ = 0;
  int foundAt_ = 0;
  std::string lastSearch_;
  std::string message_;  // said on row 25 until the next key
  Question question_ = Question::none;
  std::string answer_;
  std::string saveName_;
  bool utf8_ = false;
};

// Lines that left the scrollback (past its capacity) take the view's top to the oldest kept.
void Review::keepInRange() {
  if (follow_) top_ = lines_.total();
  top_ = std::clamp(top_, oldest(), lines_.total());
}

void Review::moveTo(uint64_t top) {
  top_ = top;
  follow_ = false;
  keepInRange();
  follow_ = top_ == lines_.total();
}

void Review::moveBy(long lines) {
  keepInRange();
  const long target = static_cast<long>(top_ - oldest()) + lines;
  moveTo(oldest() + static_cast<uint64_t>(std::max(0L, target)));
}

// The cells of a line: from the scrollback, or a row of the page shown live.
const Cell* Review::cellsOf(uint64_t line) const {
  if (line < lines_.total())
    return lines_.line(lines_.size() - static_cast<int>(lines_.total() - line)).data();
  const int row = static_cast<int>(line - lines_.total()) + 1;
  return &con_.page(con_.visualPage()).at(row, 1);
}

void Review::draw() {
  keepInRange();
  for (int r = 1; r <= kViewRows; ++r) {
    const uint64_t line = top_ + static_cast<uint64_t>(r - 1);
    const Cell* cells = cellsOf(line);
    if (found_ && line == foundLine_) {
      std::array<Cell, kCols> marked;
      std::copy(cells, cells + kCols, marked.begin());
      for (size_t k = 0; k < lastSearch_.size(); ++k) marked[static_cast<size_t>(foundAt_) + k].attr = 0x70;
      con_.setReviewRow(r, marked.data());
    } else {
      con_.setReviewRow(r, cells);
    }
  }
  drawRow25();
}

// Row 25 in reverse video: the review's state and keys, or the question asked.
void Review::drawRow25() {
  std::string text;
  switch (question_) {
    case Question::none:
      text = "REVIEW  " + std::to_string(linesBack()) + " lines back   " +
             (message_.empty() ? std::string(kKeysHelp) : message_);
      break;
    case Question::search:
      text = "Search back for: " + answer_;
      break;
    case Question::saveName:
      text = std::string(utf8_ ? "Save in UTF-8 to file: " : "Save to file: ") + answer_;
      break;
    case Question::overwrite:
      text = saveName_ + " exists: replace it (Y/N)? ";
      break;
  }
  const int cursorCol = std::min(static_cast<int>(text.size()) + 1, kCols);
  text.resize(kCols, ' ');
  const uint8_t attr = platform::makeAttr(s_.applied.bgColour & 15, s_.applied.fgColour & 7);
  std::array<Cell, kCols> row;
  for (int c = 0; c < kCols; ++c)
    row[static_cast<size_t>(c)] = Cell{static_cast<uint8_t>(text[static_cast<size_t>(c)]), attr};
  con_.setReviewRow(25, row.data());
  con_.placeReviewCursor(25, cursorCol, question_ != Question::none);
}

void Review::run() {
  draw();
  for (;;) {
    const std::string key = core::pollKey(s_);
    if (!key.empty()) {
      if (!takeKey(key)) return;
      draw();
      continue;
    }
    // No key: what the line brought goes to the live page (and the scrollback).
    const uint64_t version = con_.version();
    s_.links.pass(s_, core::LoopStep::receiveWaiting);
    if (!con_.reviewShown()) return;  // the remote asked for a line from the user
    if (con_.version() != version) draw();
    const bool waiting = s_.serial().isOpen() && s_.serial().waiting() > 0;
    if (!waiting && s_.keyAfterMusic.empty()) s_.platform.idle(platform::kForever);
  }
}

bool Review::takeKey(const std::string& key) {
  if (question_ != Question::none) {
    takeAnswerKey(key);
    return true;
  }
  message_.clear();
  if (key.size() == 1) {
    switch (key[0]) {
      case kEsc:
        return false;
      case '/':
        question_ = Question::search;
        answer_.clear();
        return true;
      case 'S':
      case 's':
      case 'U':
      case 'u':
        utf8_ = key[0] == 'U' || key[0] == 'u';
        question_ = Question::saveName;
        answer_.clear();
        return true;
      default:
        break;
    }
  } else if (isExtended(key, kF12)) {
    return false;
  } else if (isExtended(key, kPgUp) || isExtended(key, kShiftPgUp)) {
    moveBy(-kViewRows);
    return true;
  } else if (isExtended(key, kPgDn)) {
    moveBy(kViewRows);
    return true;
  } else if (isExtended(key, kUp)) {
    moveBy(-1);
    return true;
  } else if (isExtended(key, kDown)) {
    moveBy(1);
    return true;
  } else if (isExtended(key, kHome)) {
    moveTo(oldest());
    return true;
  } else if (isExtended(key, kEnd)) {
    moveTo(lines_.total());
    return true;
  }
  core::beep(s_);
  return true;
}

// A key while row 25 asks: the answer is typed there (Backspace, Enter, Esc).
void Review::takeAnswerKey(const std::string& key) {
  if (question_ == Question::overwrite) {
    const char c = key.size() == 1 ? lower(static_cast<uint8_t>(key[0])) : 0;
    question_ = Question::none;
    if (c == 'y') {
      save(saveName_);
    } else {
      message_ = saveName_ + " kept; nothing saved";
    }
    return;
  }
  if (key.size() != 1) return;
  const char c = key[0];
  if (c == kEsc) {
    question_ = Question::none;
  } else if (c == kEnter) {
    answered();
  } else if (c == kBackspace) {
    if (!answer_.empty()) answer_.pop_back();
  } else if (static_cast<uint8_t>(c) >= 32 && answer_.size() < 60) {
    answer_.push_back(c);
  }
}

void Review::answered() {
  const Question q = question_;
  question_ = Question::none;
  if (q == Question::search) {
    const bool again = answer_.empty();
    if (again && lastSearch_.empty()) return;
    if (!again) {
      lastSearch_ = answer_;
      found_ = false;
    }
    search(lastSearch_);
    return;
  }
  if (answer_.empty()) return;
  saveName_ = answer_;
  platform::PathKind kind = platform::PathKind::missing;
  try {
    kind = s_.platform.files().kind(saveName_);
  } catch (const platform::PlatformError& e) {
    message_ = "Not saved: " + std::string(platform::errorText(e.code()));
    return;
  }
  if (kind == platform::PathKind::regular) {
    question_ = Question::overwrite;
  } else if (kind != platform::PathKind::missing) {
    message_ = "Not saved: " + saveName_ + " is not a file";
  } else {
    save(saveName_);
  }
}

// Finds the nearest line above the last one found (the first time: from the view's bottom row up).
void Review::search(const std::string& text) {
  keepInRange();
  uint64_t line = found_ && foundLine_ >= oldest() ? foundLine_ : top_ + kViewRows;
  while (line > oldest()) {
    --line;
    int at = 0;
    if (lineHolds(cellsOf(line), text, at)) {
      found_ = true;
      foundLine_ = line;
      foundAt_ = at;
      moveTo(line);
      return;
    }
  }
  message_ = "\"" + text + "\" not found";
}

// Writes every line kept and the live screen's rows (its blank rows at the end left out).
void Review::save(const std::string& name) {
  keepInRange();
  const uint64_t last = lines_.total() + kViewRows;
  uint64_t end = last;
  auto blankRow = [&](uint64_t line) {
    const Cell* cells = cellsOf(line);
    return std::all_of(cells, cells + kCols, [](const Cell& c) { return c.ch == ' ' || c.ch == 0; });
  };
  while (end > lines_.total() && blankRow(end - 1)) --end;
  std::string text;
  text.reserve(static_cast<size_t>(end - oldest()) * (kCols + 2));
  std::string chars(kCols, ' ');
  for (uint64_t line = oldest(); line < end; ++line) {
    const Cell* cells = cellsOf(line);
    for (int c = 0; c < kCols; ++c) chars[static_cast<size_t>(c)] = static_cast<char>(cells[c].ch);
    text += savedLine(chars, utf8_);
  }
  try {
    std::unique_ptr<platform::OutputFile> out = s_.platform.files().openOutput(name, true);
    out->write(text);
    out->closeWithoutMark();
  } catch (const platform::PlatformError& e) {
    message_ = "Not saved: " + std::string(platform::errorText(e.code()));
    return;
  }
  message_ = "Saved " + std::to_string(end - oldest()) + " lines to " + name;
}

}  // namespace

std::string savedLine(std::string_view chars, bool utf8) {
  std::string out;
  size_t end = chars.size();
  while (end > 0 && (chars[end - 1] == ' ' || chars[end - 1] == '\0')) --end;
  for (size_t i = 0; i < end; ++i) {
    const auto c = static_cast<uint8_t>(chars[i] == '\0' ? ' ' : chars[i]);
    if (utf8) {
      platform::appendCp437(out, c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\r\n";
}

std::string_view scrollbackValue(const Session& s) {
  static std::string value;
  const platform::Scrollback& lines = s.platform.console().scrollback();
  value = lines.capacity() == 0 ? "off" : std::to_string(lines.size()) + " kept";
  return value;
}

void reviewScrollback(Session& s) {
  if (s.console().scrollback().capacity() == 0) {
    core::showStatusNotice(s, kOffNotice);
    return;
  }
  Review review(s);
  review.run();
}

}  // namespace menus
