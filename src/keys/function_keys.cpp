// The function keys: the code-to-index table, the start-up load and the
// directory window with its revise dialogue.
#include "keys/function_keys.h"

#include "core/line_input.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "errors/place_guard.h"
#include "keys/key_file.h"
#include "platform/error.h"
#include "platform/keyboard/scan_codes.h"
#include "transfer/capture.h"

namespace keys {

namespace {

using core::kSettingsFileName;
using core::Session;
using core::TerminalState;

// One group of ten keys: its extended codes and the index of its first key.
struct KeyGroup {
  int firstCode;
  int firstIndex;
};
constexpr std::array<KeyGroup, 4> kGroups{{{platform::scan::kF1, 1},
                                           {platform::scan::kAltF1, 11},
                                           {platform::scan::kShiftF1, 21},
                                           {platform::scan::kCtrlF1, 31}}};

constexpr int kWindowCol = 39;
constexpr int kShownChars = 33;  // characters of a string shown in the window
constexpr int kPlainFirst = platform::scan::kF1;
constexpr int kPlainLast = platform::scan::kF10;
constexpr int kNoteRow = 21;  // a note about the key file, below the window

constexpr char kHLine = static_cast<char>(205);
constexpr char kVLine = core::kFrameGlyph;  // 179
constexpr char kPrompt = 16;                // the right-pointing triangle before the answer

std::string repeat(int n, char c) { return std::string(static_cast<size_t>(n), c); }

// Writes text at the cursor in the normal colours.
void put(Session& s, std::string_view text) {
  core::setNormalColours(s);
  s.console().write(text);
}

// One stored character by the display rule: itself from code 32 on; a CR as
// the substitute; any other control character as code + 64 highlighted.
void showKeyChar(Session& s, unsigned char c) {
  if (c == core::CR && s.applied.crSubstitute) c = static_cast<unsigned char>(*s.applied.crSubstitute);
  if (c > 31) {
    core::setNormalColours(s);
    s.console().put(c);
  } else {
    core::setHighlightColours(s);
    s.console().put(static_cast<uint8_t>(c + 64));
    core::setNormalColours(s);
  }
}

// Rows 16-18 (frame and blanks) and row 19 (the bottom edge) of the window.
// The blanks after the frame stop at column 80: one more would wrap and wipe
// column 1 of the next row.
void drawEmptyCommandRows(Session& s) {
  for (int row = 16; row <= 18; ++row) {
    s.console().locate(row, kWindowCol);
    put(s, kVLine + repeat(38, ' ') + kVLine + "  ");
  }
  s.console().locate(19, kWindowCol);
  put(s, '\xD4' + repeat(38, kHLine) + '\xBE' + "  ");
}

// Blanks the lower screen: row 15 and rows 16-23 with 80 blanks, row 24 with 79.
void blankLowerScreen(Session& s) {
  for (int row = 15; row <= 23; ++row) core::writeAt(s, row, 1, std::string(80, ' '));
  core::writeAt(s, 24, 1, core::kBlankLine);
}

// The revise dialogue's lower screen for the key labelled `label`.
void drawReviseScreen(Session& s, const std::string& label) {
  core::setNormalColours(s);
  s.console().showCursor(false);
  core::writeAt(s, 15, 1, repeat(80, kHLine));
  for (int row = 16; row <= 23; ++row) core::writeAt(s, row, 1, std::string(80, ' '));
  core::writeAt(s, 24, 1, core::kBlankLine);
  s.console().showCursor(true);
  core::writeAt(s, 16, 1, "New input string for " + label + ":");
  core::writeAt(s, 20, 1, repeat(80, '\xC4'));
  // Without a substitute there is nothing to announce.
  if (s.applied.crSubstitute)
    core::writeAt(s, 21, 1,
                  "Use " + std::string(1, *s.applied.crSubstitute) + " as substitute for carriage returns");
  core::writeAt(s, 22, 8, std::string(core::kEnterGlyph) + " to leave key unchanged");
  core::writeAt(s, 23, 1, "<space>" + std::string(core::kEnterGlyph) + " to clear key");
  core::writeAt(s, 17, 1, std::string(1, kPrompt));
}

// Waits for a key at row, col; a one-character key comes back folded to capitals.
std::string keyAt(Session& s, int row, int col) {
  s.console().locate(row, col);
  std::string key = s.platform.waitKey();
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] & 95);
  return key;
}

// The key file while the directory is shown: its image once "R" has opened
// it, and the capture slot it borrowed.
struct Visit {
  std::optional<std::string> image;
  std::optional<transfer::CaptureSlotLoan> loan;

  // Closes a running capture's file: the key file takes its slot.
  void borrowSlot(Session& s) { loan.emplace(s); }
  // Gives the slot back: the capture file is reopened for appending (on a
  // failure's way out the loan gives it back by itself).
  void returnSlot() {
    if (loan) loan->giveBack();
  }
};

// The revise dialogue.  Returns false when the user chose to exit.
bool reviseKey(Session& s, Visit& visit) {
  drawEmptyCommandRows(s);
  if (!visit.image) {
    visit.borrowSlot(s);
    visit.image = openKeyFile(s.platform.files()).image;
  }
  core::writeAt(s, 16, 40, "Press Func. key to revise:");
  core::writeAt(s, 18, 43, "or X to exit to terminal");

  int index = 0;
  while (index == 0) {
    const std::string key = keyAt(s, 16, 66);
    if (key.size() == 1 && key[0] == 'X') return false;
    const int code = key.size() == 2 && key[0] == 0 ? static_cast<unsigned char>(key[1]) : -1;
    if (code >= kPlainFirst && code <= kPlainLast) {
      index = 10 * s.macros.keyPage + code - kPlainLast;  // the F-key of the page shown
    } else if (auto i = functionKeyIndex(code)) {
      index = *i;
    } else {
      core::beep(s);
    }
  }

  drawReviseScreen(s, keyLabel(index));
  const std::string answer = core::lineInput(s, kMaxKeyLength);
  if (!answer.empty()) {
    const std::string text = answer == " " ? std::string() : answer;
    std::string changed = withKey(*visit.image, index, text);
    std::string note, more;
    try {
      writeKeyFile(s.platform.files(), changed);
    } catch (const platform::PlatformError& e) {
      // A full disk has its own rule; any other refusal (a read-only file or
      // directory, a name that is not a file) keeps the new string for this
      // run and says so: no restart, the call stays up.
      if (e.code() == platform::err::kDiskFull) throw;
      note = "*** quendix.key could not be written (" + std::string(platform::errorText(e.code())) + ");";
      more = "    " + keyLabel(index) + " is changed until the program ends.";
    }
    visit.image = std::move(changed);
    s.macros.functionKeys[static_cast<size_t>(index - 1)] = text;
    blankLowerScreen(s);
    // Below the window, which the directory's pages never cover.
    if (!note.empty()) {
      core::writeAt(s, kNoteRow, 1, note.substr(0, 79));
      core::writeAt(s, kNoteRow + 1, 1, more);
    }
    return true;
  }
  blankLowerScreen(s);
  return true;
}

}  // namespace

std::optional<int> functionKeyIndex(int code) {
  for (const KeyGroup& g : kGroups)
    if (code >= g.firstCode && code < g.firstCode + 10) return g.firstIndex + code - g.firstCode;
  return std::nullopt;
}

std::string keyLabel(int index) {
  const auto page = static_cast<size_t>((index - 1) / 10);
  return std::string(kPageNames[page]) + "-F " + std::to_string((index - 1) % 10 + 1);
}

void drawKeyDirectory(Session& s) {
  const int page = s.macros.keyPage;
  const std::string_view name = kPageNames[static_cast<size_t>(page - 1)];
  auto at = [&](int row) { s.console().locate(row, kWindowCol); };

  at(1);
  put(s, '\xD5' + repeat(38, kHLine) + '\xB8');
  at(2);
  put(s, kVLine + std::string("     ===FUNCTION KEY DIRECTORY===     ") + kVLine);
  at(3);
  put(s, kVLine + repeat(15, ' '));
  core::setHighlightColours(s);
  s.console().write(name);
  put(s, " F1-10" + repeat(13, ' ') + kVLine);
  at(4);
  put(s, std::string(1, kVLine));
  core::setReverseColours(s);
  s.console().write("F-   Input String" + repeat(21, ' '));
  put(s, std::string(1, kVLine));
  for (int n = 1; n <= 10; ++n) {
    at(n + 4);
    const std::string number = n < 10 ? " " + std::to_string(n) : std::to_string(n);
    put(s, kVLine + number + " = ");
    const std::string& key = s.macros.functionKeys[static_cast<size_t>(10 * page + n - 11)];
    const size_t shown = std::min(key.size(), static_cast<size_t>(kShownChars));
    for (size_t i = 0; i < shown; ++i) showKeyChar(s, static_cast<unsigned char>(key[i]));
    put(s, repeat(kShownChars - static_cast<int>(shown), ' ') + kVLine + "  ");
  }
  at(15);
  put(s, '\xC6' + repeat(38, kHLine) + '\xB5');
  drawEmptyCommandRows(s);

  core::writeAt(s, 16, 40, "Press:  R to revise " + std::string(name) + "-F assignments");
  core::writeAt(s, 17, 44, "F / B to page through directory");
  core::writeAt(s, 18, 48, "X to exit to terminal");
}

void showFunctionKeyDirectory(Session& s) {
  errors::PlaceGuard guard(errors::Place::command);
  core::beep(s);
  if (s.macros.keyPage < 1 || s.macros.keyPage > 4) s.macros.keyPage = 1;
  // A failure goes to the error rules; the capture gets its file back first
  // (the loan gives it back as the failure leaves).
  Visit visit;
  bool draw = true;
  for (;;) {
    if (draw) drawKeyDirectory(s);
    draw = true;
    const std::string key = keyAt(s, 16, 46);
    const char c = key.size() == 1 ? key[0] : 0;
    if (c == 'X') break;
    if (c == 'R') {
      if (!reviseKey(s, visit)) break;
    } else if (c == 'F') {
      s.macros.keyPage = s.macros.keyPage % 4 + 1;
    } else if (c == 'B') {
      s.macros.keyPage = (s.macros.keyPage + 2) % 4 + 1;
    } else {
      core::beep(s);
      draw = false;
    }
  }
  visit.returnSlot();
  drawEmptyCommandRows(s);
  core::writeAt(s, 16, 40, core::kProceedText);
  core::restoreCursor(s);
}

// Start-up's load of the forty strings: the file is created or initialised
// when it must be; keys whose record holds no string keep what memory holds.
void loadFunctionKeys(Session& s) {
  platform::FileSystem& fs = s.platform.files();
  // A disk error the user can correct (write protect, not ready, too many
  // files) asks for a key and tries again once; the second time (or at once
  // when the settings file could not be written either) the program goes on
  // without the file, so the question is never asked for ever.
  const auto askAgain = [&](int code) {
    const bool correctable = code == platform::err::kWriteProtected || code == platform::err::kDiskNotReady ||
                             code == platform::err::kTooManyFiles;
    return correctable && ++s.keyFileRefusals < 2 && fs.exists(kSettingsFileName);
  };
  keys::KeyFileState file;
  try {
    file = keys::openKeyFile(fs);
  } catch (const platform::PlatformError& e) {
    if (askAgain(e.code())) throw;
    file.image = keys::blankKeyFile();
    s.startUpNotes.push_back("*** quendix.key could not be read (" +
                             std::string(platform::errorText(e.code())) +
                             "); it was left as it is and the function keys are empty for this run.");
  }
  if (file.keptDamaged) s.startUpNotes.emplace_back("*** Your old quendix.key was kept as quendix.kbk");
  if (file.notWritten != 0) {
    if (askAgain(file.notWritten)) throw platform::PlatformError(file.notWritten, "cannot write quendix.key");
    s.startUpNotes.push_back("*** quendix.key could not be written (" +
                             std::string(platform::errorText(file.notWritten)) +
                             "); the function keys are empty for this run.");
  }
  const std::string& image = file.image;
  for (int n = 1; n <= keys::kKeyCount; ++n) {
    std::string text = keys::keyOfRecord(keys::recordOf(image, n + 1));
    if (!text.empty()) s.macros.functionKeys[static_cast<size_t>(n - 1)] = std::move(text);
  }
}

}  // namespace keys
