// The extras menu and its entries.
#include "menus/extras_menu.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/line_input.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/session_log.h"
#include "core/sound.h"
#include "core/state.h"
#include "core/status_row.h"
#include "core/text.h"
#include "emulation/reading.h"
#include "errors/place_guard.h"
#include "menus/scrollback_review.h"
#include "platform/display_speed.h"
#include "platform/keyboard/scan_codes.h"

namespace menus {

namespace {

using core::Session;

// Gives the name of the reading that the platform's ANSI mode has in force, so the menu row and
// the row-25 notice use the same words.
std::string_view readingValue(const Session& s) { return emulation::readingName(s.platform.ansiMode()); }

std::string_view sessionLogValue(const Session& s) {
  // While the log runs, the view points into s.sessionLog.name, so it is valid only until that
  // name changes; drawWindow pads it into a string at once.
  return core::sessionLogOn(s) ? std::string_view(s.sessionLog.name) : "off";
}

// Finds the current speed in kDisplaySpeeds and returns the name at the same index plus one; slot
// 0 holds the name for speed 0 and is returned when no listed speed matches.
std::string_view displaySpeedValue(const Session& s) {
  // The names live as long as the program: one per speed, made once.
  static const std::array<std::string, platform::kDisplaySpeeds.size() + 1> kNames = [] {
    std::array<std::string, platform::kDisplaySpeeds.size() + 1> names;
    names[0] = platform::displaySpeedName(0);
    for (size_t i = 0; i < platform::kDisplaySpeeds.size(); ++i)
      names[i + 1] = platform::displaySpeedName(platform::kDisplaySpeeds[i]);
    return names;
  }();
  // For example, if the current speed equals kDisplaySpeeds[2], the loop returns kNames[3].
  for (size_t i = 0; i < platform::kDisplaySpeeds.size(); ++i)
    if (platform::kDisplaySpeeds[i] == s.platform.displaySpeed()) return kNames[i + 1];
  return kNames[0];
}

std::string_view autoStartValue(const Session& s) { return s.platform.zmodemAutoStart() ? "on" : "off"; }

// Each transfer entry has no state, so its value column is only highlighted blanks.
std::string_view noValue(const Session&) { return ""; }

// The transfers live in a layer above the menus: the session's link runs them.
template <core::ExtraTransfer which>
void startTransfer(Session& s) {
  // If no link is set, the entry does nothing and gives no notice.
  if (s.links.extraTransfer) s.links.extraTransfer(s, which);
}

// drawWindow shows the entries in this order, one per row from row 4, and entryOf finds them by
// their key character.
constexpr std::array<ExtraEntry, 9> kEntries{{
    {'1', "Screen reading", readingValue, switchReading},
    {'2', "Session log", sessionLogValue, switchSessionLog},
    {'3', "Display speed", displaySpeedValue, nextDisplaySpeed},
    {'4', "Scrollback review", scrollbackValue, reviewScrollback},
    {'5', "YMODEM receive", noValue, startTransfer<core::ExtraTransfer::ymodemReceive>},
    {'6', "YMODEM send", noValue, startTransfer<core::ExtraTransfer::ymodemSend>},
    {'7', "XMODEM-CRC receive", noValue, startTransfer<core::ExtraTransfer::xmodemCrcReceive>},
    {'8', "XMODEM-1K send", noValue, startTransfer<core::ExtraTransfer::xmodem1kSend>},
    {'9', "ZMODEM auto-start", autoStartValue, switchZmodemAutoStart},
}};

// The longest file name the session log's question takes.
constexpr int kMaxLogName = 64;

// The window: columns 39-78 from row 1, as the program's other small windows.
constexpr int kLeft = 39;
constexpr int kWidth = 40;
constexpr int kInner = kWidth - 2;
constexpr int kNameWidth = 20;
constexpr std::string_view kTitle = "===EXTRAS===";
constexpr std::string_view kFooter = " Press its number; Esc returns ";
// The rows: frame, title, rule, the entry area (one row per entry, at least
// two: a blank row under a lone entry), the footer, frame.
constexpr int kEntryRows = std::max(2, static_cast<int>(kEntries.size()));
// With nine entries this gives 3 + 9 + 2 = 14 rows, so the window covers rows 1-14.
constexpr int kRows = 3 + kEntryRows + 2;

std::string repeat(int n, char c) { return std::string(static_cast<size_t>(n), c); }
std::string ch(int code) { return std::string(1, static_cast<char>(code)); }
// The text is cut to width and then padded with blanks, so padded("abcdef", 3) gives "abc" and
// padded("abc", 5) gives "abc  ".
std::string padded(std::string_view text, int width) {
  std::string out(text.substr(0, static_cast<size_t>(width)));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

// What the window covers, given back when it closes.
class CoveredArea {
 public:
  // The constructor saves the cursor, the colours and every cell in row-major order, so it must
  // run before drawWindow changes anything.
  explicit CoveredArea(platform::Console& con)
      : con_(con), row_(con.row()), col_(con.col()), fg_(con.fg()), bg_(con.bg()) {
    for (int r = 1; r <= kRows; ++r)
      for (int c = kLeft; c < kLeft + kWidth; ++c) cells_.push_back(con.cellAt(r, c));
  }

  // Puts back the cells, the colours and the cursor.
  void giveBack() {
    // The index walks the cells in the same row-major order in which the constructor stored them.
    size_t i = 0;
    for (int r = 1; r <= kRows; ++r) {
      for (int c = kLeft; c < kLeft + kWidth; ++c) {
        const platform::Cell cell = cells_[i++];
        // The saved attribute is split into colours: the low nibble gives the foreground, bit 7
        // adds 16, and bits 4-6 give the background. For example, 0x9E gives foreground 30 and
        // background 1.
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
  // With a 12-character title and kInner of 38, the title starts (38 - 12) / 2 = 13 blanks in.
  const int titleAt = (kInner - static_cast<int>(kTitle.size())) / 2;
  core::writeAt(s, 2, kLeft, bar + padded(repeat(titleAt, ' ') + std::string(kTitle), kInner) + bar);
  core::writeAt(s, 3, kLeft, ch(195) + repeat(kInner, '\xC4') + ch(180));
  int row = 4;
  for (const ExtraEntry& e : kEntries) {
    const std::string lead = bar + " " + e.key + "  " + padded(e.name, kNameWidth);
    core::writeAt(s, row, kLeft, lead);
    // The lead is 1 + 1 + 1 + 2 + 20 = 25 characters including the left bar, so the value gets 38
    // - 25 + 1 = 14 columns and the right bar lands on column 78.
    const int valueWidth = kInner - static_cast<int>(lead.size()) + 1;
    core::setHighlightColours(s);
    s.console().write(padded(e.value(s), valueWidth));
    core::setNormalColours(s);
    s.console().write(bar);
    ++row;
  }
  // This loop writes blank rows only when there are fewer entries than kEntryRows; with nine
  // entries it writes none.
  for (; row < 4 + kEntryRows; ++row) core::writeAt(s, row, kLeft, bar + repeat(kInner, ' ') + bar);
  core::writeAt(s, row++, kLeft, bar + padded(kFooter, kInner) + bar);
  core::writeAt(s, row, kLeft, ch(212) + repeat(kInner, '\xCD') + ch(190));
  // The cursor rests on the footer row just after its 31 characters, at column 39 + 1 + 31 = 71.
  s.console().locate(row - 1, kLeft + 1 + static_cast<int>(kFooter.size()));
}

// The entry a key chooses, or nullptr.
const ExtraEntry* entryOf(const std::string& key) {
  // Extended keys arrive as two characters, so they never match an entry.
  if (key.size() != 1) return nullptr;
  for (const ExtraEntry& e : kEntries)
    if (e.key == key[0]) return &e;
  return nullptr;
}

bool closesTheMenu(const std::string& key) {
  // F12 is recognised as the two-character form, a NUL followed by its scan code.
  return key == std::string(1, core::ESC) || key == std::string(1, core::CR) ||
         key == std::string(1, '\0') + static_cast<char>(platform::scan::kF12);
}

}  // namespace

std::span<const ExtraEntry> extraEntries() { return kEntries; }

std::string readingNotice(const Session& s) {
  return "Screen reading now " + std::string(readingValue(s)) + "  (F12 then 1 switches it back)";
}

void switchReading(Session& s) {
  // Only bbs switches to classic; any other mode switches to bbs.
  const bool bbs = s.platform.ansiMode() == platform::AnsiMode::bbs;
  emulation::setReading(s, bbs ? platform::AnsiMode::classic : platform::AnsiMode::bbs);
  core::showStatusNotice(s, readingNotice(s));
}

void switchSessionLog(Session& s) {
  if (core::sessionLogOn(s)) {
    // The name is copied before the log is stopped, so the notice can still name the file whatever
    // stopSessionLog does to the field.
    const std::string name = s.sessionLog.name;
    core::stopSessionLog(s);
    core::showStatusNotice(s, "Session log " + name + " closed  (F12 then 2 starts it again)");
    return;
  }
  const std::string offered =
      s.sessionLog.name.empty() ? std::string(core::sessionlog::kDefaultName) : s.sessionLog.name;
  core::beep(s);
  core::newLine(s);
  core::showLine(s, "===SESSION LOG===");
  core::showLine(s, "Received text is appended to the file, each line with its time");
  core::showText(s, "Log file: " + offered);
  // The prompt starts with the offered name already filled in and takes at most 64 characters.
  const std::string name = core::lineInput(s, kMaxLogName, offered);
  core::newLine(s);
  if (name.empty()) {
    core::showLine(s, "(no file: the session log stays off)");
  } else if (const std::string why = core::startSessionLog(s, name); !why.empty()) {
    core::beep(s);
    core::showLine(s, "Cannot open " + name + ": " + why + " (the session log stays off)");
  } else {
    core::showLine(s, "Session log on: appending to " + name);
  }
  // The proceed line follows all three outcomes.
  core::showLine(s, core::kProceedText);
}

std::string displaySpeedNotice(const Session& s) {
  return "Display speed now " + std::string(displaySpeedValue(s)) + "  (F12 then 3 changes it)";
}

std::string autoStartNotice(const Session& s) {
  return "ZMODEM auto-start now " + std::string(autoStartValue(s)) + "  (F12 then 9 switches it)";
}

void switchZmodemAutoStart(Session& s) {
  s.platform.setZmodemAutoStart(!s.platform.zmodemAutoStart());
  core::showStatusNotice(s, autoStartNotice(s));
}

void nextDisplaySpeed(Session& s) {
  s.platform.setDisplaySpeed(platform::nextDisplaySpeed(s.platform.displaySpeed()));
  core::showStatusNotice(s, displaySpeedNotice(s));
}

}  // namespace menus

// F12: shows the menu, runs the entry chosen; returns to the terminal loop.
void menus::showExtrasMenu(Session& s) {
  errors::PlaceGuard guard(errors::Place::command);
  // The area under the window is saved before drawWindow, so closing the window can put the host's
  // screen back exactly.
  menus::CoveredArea covered(s.console());
  menus::drawWindow(s);
  const menus::ExtraEntry* chosen = nullptr;
  for (;;) {
    const std::string key = s.platform.waitKey();
    chosen = menus::entryOf(key);
    // A chosen entry or a closing key ends the loop; any other key beeps and the next key is read.
    if (chosen != nullptr || menus::closesTheMenu(key)) break;
    core::beep(s);
  }
  // The screen is restored before the entry runs, so the entry's notice or dialogue is drawn on
  // the restored screen and is not painted over afterwards.
  covered.giveBack();
  if (chosen != nullptr) chosen->run(s);
}
