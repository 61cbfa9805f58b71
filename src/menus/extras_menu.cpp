// The extras menu and its entries.
#include "menus/extras_menu.h"

#include <array>
#include <vector>

#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/state.h"
#include "core/status_row.h"
#include "emulation/reading.h"
#include "errors/place_guard.h"
#include "menus/scrollback_review.h"
#include "platform/keyboard/scan_codes.h"

namespace menus {

namespace {

using core::Session;

std::string_view readingValue(const Session& s) { return emulation::readingName(s.platform.ansiMode()); }

constexpr std::array<ExtraEntry, 2> kEntries{{
    {'1', "Screen reading", readingValue, switchReading},
    {'2', "Scrollback review", scrollbackValue, reviewScrollback},
}};

// The window: columns 39-78 from row 1, as the program's other small windows.
constexpr int kLeft = 39;
constexpr int kWidth = 40;
constexpr int kInner = kWidth - 2;
constexpr int kNameWidth = 20;
constexpr std::string_view kTitle = "===EXTRAS===";
constexpr std::string_view kFooter = " Press its number; Esc returns ";
// The rows: frame, title, rule, one per entry, a blank row, the footer, frame.
constexpr int kRows = 3 + static_cast<int>(kEntries.size()) + 3;

std::string repeat(int n, char c) { return std::string(static_cast<size_t>(n), c); }
std::string ch(int code) { return std::string(1, static_cast<char>(code)); }
std::string padded(std::string_view text, int width) {
  std::string out(text.substr(0, static_cast<size_t>(width)));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

// What the window covers, given back when it closes.
class CoveredArea {
 public:
  explicit CoveredArea(platform::Console& con)
      : con_(con), row_(con.row()), col_(con.col()), fg_(con.fg()), bg_(con.bg()) {
    for (int r = 1; r <= kRows; ++r)
      for (int c = kLeft; c < kLeft + kWidth; ++c) cells_.push_back(con.cellAt(r, c));
  }

  // Puts back the cells, the colours and the cursor.
  void giveBack() {
    size_t i = 0;
    for (int r = 1; r <= kRows; ++r) {
      for (int c = kLeft; c < kLeft + kWidth; ++c) {
        const platform::Cell cell = cells_[i++];
        con_.setColours((cell.attr & 0x0F) | (cell.attr & 0x80 ? 16 : 0), (cell.attr >> 4) & 7);
        con_.setCell(r, c, cell.ch);
      }
    }
    con_.setColours(fg_, bg_);
    con_.locate(row_, col_);
  }

 private:
  platform::Console& con_;
  int row_, col_, fg_, bg_;
  std::vector<platform::Cell> cells_;
};

void drawWindow(Session& s) {
  const std::string bar = ch(179);
  core::setNormalColours(s);
  core::writeAt(s, 1, kLeft, ch(213) + repeat(kInner, '\xCD') + ch(184));
  const int titleAt = (kInner - static_cast<int>(kTitle.size())) / 2;
  core::writeAt(s, 2, kLeft, bar + padded(repeat(titleAt, ' ') + std::string(kTitle), kInner) + bar);
  core::writeAt(s, 3, kLeft, ch(195) + repeat(kInner, '\xC4') + ch(180));
  int row = 4;
  for (const ExtraEntry& e : kEntries) {
    const std::string lead = bar + " " + e.key + "  " + padded(e.name, kNameWidth);
    core::writeAt(s, row, kLeft, lead);
    const int valueWidth = kInner - static_cast<int>(lead.size()) + 1;
    core::setHighlightColours(s);
    s.console().write(padded(e.value(s), valueWidth));
    core::setNormalColours(s);
    s.console().write(bar);
    ++row;
  }
  core::writeAt(s, row++, kLeft, bar + repeat(kInner, ' ') + bar);
  core::writeAt(s, row++, kLeft, bar + padded(kFooter, kInner) + bar);
  core::writeAt(s, row, kLeft, ch(212) + repeat(kInner, '\xCD') + ch(190));
  s.console().locate(row - 1, kLeft + 1 + static_cast<int>(kFooter.size()));
}

// The entry a key chooses, or nullptr.
const ExtraEntry* entryOf(const std::string& key) {
  if (key.size() != 1) return nullptr;
  for (const ExtraEntry& e : kEntries)
    if (e.key == key[0]) return &e;
  return nullptr;
}

bool closesTheMenu(const std::string& key) {
  return key == std::string(1, core::ESC) || key == std::string(1, core::CR) ||
         key == std::string(1, '\0') + static_cast<char>(platform::scan::kF12);
}

}  // namespace

std::span<const ExtraEntry> extraEntries() { return kEntries; }

std::string readingNotice(const Session& s) {
  return "Screen reading now " + std::string(readingValue(s)) + "  (F12 then 1 switches it back)";
}

void switchReading(Session& s) {
  const bool bbs = s.platform.ansiMode() == platform::AnsiMode::bbs;
  emulation::setReading(s, bbs ? platform::AnsiMode::classic : platform::AnsiMode::bbs);
  core::showStatusNotice(s, readingNotice(s));
}

}  // namespace menus

// F12: shows the menu, runs the entry chosen; returns to the terminal loop.
void menus::showExtrasMenu(Session& s) {
  errors::PlaceGuard guard(errors::Place::command);
  menus::CoveredArea covered(s.console());
  menus::drawWindow(s);
  const menus::ExtraEntry* chosen = nullptr;
  for (;;) {
    const std::string key = s.platform.waitKey();
    chosen = menus::entryOf(key);
    if (chosen != nullptr || menus::closesTheMenu(key)) break;
    core::beep(s);
  }
  covered.giveBack();
  if (chosen != nullptr) chosen->run(s);
}
