// The set-new-defaults editor (see defaults_editor.h).
//
// The editor runs in steps: display, editing pass, acceptance (with the
// permanence question), display again, reopening; a failed reopening starts a
// new editing pass with the accepted values, and "N" to the question whether
// the new values are ok leaves with nothing changed.
#include "menus/defaults_editor.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "core/error_handler.h"
#include "core/line_input.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "core/text.h"
#include "editions/edition.h"
#include "errors/place_guard.h"
#include "platform/error.h"
#include "settings/comm_params.h"
#include "settings/defaults.h"
#include "settings/text.h"

namespace menus {

namespace {

constexpr int kSettings = settings::kSettingCount;
constexpr int kLeftColumnSettings = 15;
constexpr int kLabelWidth = 16;  // label column to value column
constexpr int kPromptRow = 21;
constexpr int kAnswerRow = 22;
constexpr int kNoteRow = 23;
constexpr int kShortAnswer = 4;          // settings 1-15
constexpr int kLongAnswer = 16;          // settings 16-29
constexpr unsigned char kCutMark = 175;  // "»": the value goes on beyond its column

// A double quote would end the value early in the settings file.
constexpr std::string_view kRefusedInValues = "\"";

const std::string kEnterSymbol = core::kEnterGlyph;
const std::string kTitleBar = " Present program defaults:" + std::string(53, ' ');
const std::string kEnterPrompt = " Enter " + kEnterSymbol + " to leave unchanged - <space>" + kEnterSymbol +
                                 " for 'null' value - <ESC>" + kEnterSymbol + " to quit ";

// Cells of a text: control characters as the character 64 codes higher,
// highlighted; at most `width` cells, the last one the cut mark when cut.
ShownValue safeCells(std::string_view text, int width) {
  ShownValue v;
  const size_t limit = static_cast<size_t>(std::max(width, 1));
  const bool cut = text.size() > limit;
  const size_t kept = cut ? limit - 1 : text.size();
  for (size_t k = 0; k < kept; ++k) {
    const auto c = static_cast<unsigned char>(text[k]);
    v.cells.push_back(static_cast<char>(c < 32 ? c + 64 : c));
    v.highlighted.push_back(c < 32);
  }
  if (cut) {
    v.cells.push_back(static_cast<char>(kCutMark));
    v.highlighted.push_back(true);
  }
  v.length = static_cast<int>(v.cells.size());
  return v;
}

void putCells(core::Session& s, const ShownValue& v) {
  for (size_t k = 0; k < v.cells.size(); ++k) {
    if (v.highlighted[k]) core::setHighlightColours(s);
    s.console().put(static_cast<uint8_t>(v.cells[k]));
    if (v.highlighted[k]) core::setNormalColours(s);
  }
}

// Clears a row of the prompt area (79 blanks) and puts the cursor at its start.
void clearRow(core::Session& s, int row) {
  core::writeAt(s, row, 1, core::kBlankLine);
  s.console().locate(row, 1);
}

// Shows a key read without echo: a character as itself, anything else not at all.
void showKey(core::Session& s, const std::string& key) {
  if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32)
    s.console().put(static_cast<uint8_t>(key[0]));
}

settings::SettingsContext settingsContext(core::Session& s) {
  settings::SettingsContext ctx{
      s.defaults, s.applied, s.switchTargets(), s.platform.files(), s.platform.printer(), &s.serial(), {}};
  ctx.ui.beep = [&s] { core::beep(s); };
  ctx.ui.showLine = [&s](std::string_view text) { core::showLine(s, text); };
  return ctx;
}

// The bytes of the settings file as it is now, or nothing when it cannot be read.
std::optional<std::string> readSettingsFileBytes(platform::FileSystem& files) {
  try {
    if (!files.exists(core::kSettingsFileName)) return std::nullopt;
    auto in = files.openInput(core::kSettingsFileName);
    std::string all;
    for (std::string chunk; !(chunk = in->readBytes(4096)).empty();) all += chunk;
    in->close();
    return all;
  } catch (const platform::PlatformError&) {
    return std::nullopt;
  }
}

class Editor {
 public:
  explicit Editor(core::Session& s) : s_(s) {}

  void run() {
    drawHeading();
    for (;;) {
      display();
      if (accepted_) {
        if (reopen()) break;
        continue;
      }
      if (!editingPass()) break;
      accept();
    }
    leave();
  }

 private:
  // The heading and the bar of row 3.
  void drawHeading() {
    s_.console().clear();
    core::beep(s_);
    core::showLine(s_, "===SET NEW DEFAULTS===");
    core::newLine(s_);
    core::setReverseColours(s_);
    s_.console().write(kTitleBar);
    core::setNormalColours(s_);
    accepted_ = false;
  }

  // Every label and value, with the cursor hidden.  A label fills at most its
  // 16 columns up to the value column: a longer one from an edited file is
  // cut there with the mark, so it never runs over the value or the next
  // setting.
  void display() {
    s_.console().showCursor(false);
    for (int i = 1; i <= kSettings; ++i) {
      const SettingPosition p = settingPosition(i);
      s_.console().locate(p.row, p.labelCol);
      putCells(s_, safeCells(s_.defaults.label[static_cast<size_t>(i - 1)], kLabelWidth));
      s_.console().locate(p.row, p.valueCol);
      const ShownValue v = shownValue(value(i), valueWidth(i));
      putCells(s_, v);
      const int rawLength = static_cast<int>(std::min(value(i).size(), static_cast<size_t>(valueWidth(i))));
      s_.console().write(std::string(static_cast<size_t>(std::max(0, valueWidth(i) - rawLength)), ' '));
    }
    s_.console().showCursor(true);
  }

  // One answer per setting into pending; false when the user said "N".
  bool editingPass() {
    pending_ = s_.defaults.value;
    s_.console().locate(kPromptRow, 1);
    core::setReverseColours(s_);
    s_.console().write(kEnterPrompt);
    core::setNormalColours(s_);
    core::writeAt(s_, kAnswerRow, 1, "*** Enter new values");
    bool quit = false;
    for (int i = 1; i <= kSettings && !quit; ++i) {
      const SettingPosition p = settingPosition(i);
      const int shown = value(i).empty() ? 2 : shownValue(value(i), valueWidth(i)).length;
      s_.console().locate(p.row, p.valueCol + 1 + shown);
      const std::string answer =
          core::lineInput(s_, i <= kLeftColumnSettings ? kShortAnswer : kLongAnswer, {}, kRefusedInValues);
      if (answer == std::string(1, core::ESC)) {
        core::eraseLeft(s_);
        core::eraseLeft(s_);
        quit = true;
      } else if (answer == " ") {
        pending_[static_cast<size_t>(i - 1)].clear();
      } else if (!answer.empty()) {
        pending_[static_cast<size_t>(i - 1)] = answer;
      }
    }
    clearRow(s_, kAnswerRow);
    s_.console().write("*** New values ok (y/n)?");
    const std::string key = s_.platform.waitKey();
    showKey(s_, key);
    core::newLine(s_);
    if (settings::toCapitals(key) == "N") {
      clearRow(s_, kAnswerRow);
      clearRow(s_, kPromptRow);
      core::showLine(s_, editions::kVariant ? "(default routine cancelled)" : "(Default Routine Cancelled)");
      return false;
    }
    s_.defaults.value = pending_;
    return true;
  }

  // The values are put in force, and written when the user asks.
  void accept() {
    accepted_ = true;
    clearRow(s_, kAnswerRow);
    s_.console().write("*** Make these changes permanent (y/n)?");
    const std::string key = s_.platform.waitKey();
    showKey(s_, key);
    s_.console().write(" ...wait");
    settings::SettingsContext ctx = settingsContext(s_);
    if (settings::toCapitals(key) == "Y") {
      // The file as it was before this run's first write, for quendix.bak.
      if (!wrotePermanent_) earlierFile_ = readSettingsFileBytes(s_.platform.files());
      wrotePermanent_ = true;
      try {
        errors::PlaceGuard guard(errors::Place::command);
        settings::writeSettingsFile(ctx);
      } catch (const platform::PlatformError& e) {
        // A full disk has its own rule.  Any other refusal (a read-only file
        // or directory, a name taken by a directory, a FIFO or a device) is
        // said, and the new values are put in force for this run.
        if (e.code() == platform::err::kDiskFull) throw;
        errors::takeFailurePlace();
        settings::applyDefaults(ctx);
        notWritten_ = "*** quendix.def could not be written (" + std::string(platform::errorText(e.code())) +
                      "); the new values hold until the program ends.";
      }
    } else {
      settings::applyDefaults(ctx);
    }
  }

  // The line opened with the default parameters; false when it failed.
  bool reopen() {
    settings::activateDefaults(s_.applied, s_.switchTargets());
    try {
      errors::PlaceGuard guard(errors::Place::defaultsReopen);
      settings::openSerialLine(s_.serial(), s_.applied.portOpenString);
    } catch (const platform::PlatformError& e) {
      errors::takeFailurePlace();
      core::handleError(s_, e.code(), errors::Place::defaultsReopen);
      accepted_ = false;
      keepEarlierFile();
      return false;
    }
    clearRow(s_, kAnswerRow);
    clearRow(s_, kPromptRow);
    return true;
  }

  // After a permanent write whose values the port refused: the user's
  // earlier file is kept as quendix.bak, so it can be put back.
  void keepEarlierFile() {
    if (!wrotePermanent_ || !earlierFile_ || backupKept_) return;
    std::string bytes = *earlierFile_;
    if (readSettingsFileBytes(s_.platform.files()) == bytes) return;
    // Closing the backup writes the end-of-file mark again.
    if (!bytes.empty() && bytes.back() == core::EOF_MARK) bytes.pop_back();
    const int col = s_.console().col();
    const int row = s_.console().row();
    // Always quendix.bak: start-up never replaces it (it keeps a refused file
    // as quendix.ba1 then), so these last good settings stay.
    std::string note = settings::kKeptMessage;
    try {
      auto out = s_.platform.files().openOutput(settings::kBackupFileName, /*atomic=*/true);
      out->write(bytes);
      out->close();
      backupKept_ = true;
    } catch (const platform::PlatformError&) {
      note = settings::kNotKeptMessage;
    }
    core::writeAt(s_, kNoteRow, 1, note);
    s_.console().locate(row, col);
  }

  // The new colours, "===Proceed ..." and row 25 (after the note that the
  // settings file was not written, when it was not).
  void leave() {
    if (!notWritten_.empty()) {
      core::setNormalColours(s_);
      core::showLine(s_, notWritten_);
    }
    core::setNormalColours(s_);
    core::showLine(s_, core::kProceedText);
    core::drawStatusRow(s_);
  }

  const std::string& value(int i) const { return s_.defaults.value[static_cast<size_t>(i - 1)]; }

  core::Session& s_;
  std::array<std::string, kSettings> pending_{};
  bool accepted_ = false;
  bool wrotePermanent_ = false;
  bool backupKept_ = false;
  std::optional<std::string> earlierFile_;
  std::string notWritten_;  // the note when a permanent write was refused
};

}  // namespace

SettingPosition settingPosition(int i) {
  if (i <= kLeftColumnSettings) return {i + 4, 1, 1 + kLabelWidth};
  return {i - 11, 32, 32 + kLabelWidth};
}

int valueWidth(int i) { return i < kLeftColumnSettings ? 12 : 30; }

ShownValue shownValue(std::string_view value, int width) {
  if (value.empty()) return {"''", {false, false}, 0};
  if (value == std::string_view("\0", 1)) return {"0", {false}, 1};
  return safeCells(value, width);
}

void showDefaultsEditor(core::Session& s) { Editor(s).run(); }

}  // namespace menus
