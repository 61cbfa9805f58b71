// The directory screen, its prompt and the revise dialogue.
#include "dialing/directory.h"

#include <optional>

#include "core/line_input.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "core/text.h"
#include "dialing/dial.h"
#include "dialing/directory_file.h"
#include "editions/edition.h"
#include "errors/place_guard.h"
#include "settings/text.h"
#include "transfer/capture.h"

namespace dialing {

namespace {

using core::Session;

constexpr int kEntriesPerPage = 15;
constexpr int kNoteRow = 20;  // under the list: a note about the file
constexpr int kPages = 4;

// What follows a screen of the directory.
enum class Next { page, revise, leave };

// Blanks from column `from` to the end of row `row` (column 79 on rows 1-24,
// so the window never scrolls; column 80 on row 25).
void clearRow(Session& s, int row, int from = 1) {
  const int last = row == 25 ? 80 : 79;
  if (from <= last) core::writeAt(s, row, from, std::string(static_cast<size_t>(last - from + 1), ' '));
}

// Clears row 21 from column 27 and rows 22-25: the prompt area below the list.
void clearPromptArea(Session& s) {
  clearRow(s, 21, 27);
  for (int r = 22; r <= 25; ++r) clearRow(s, r);
}

// Asks at (row, col) with the cursor visible.
std::string askAt(Session& s, int row, int col, int maxLength) {
  s.console().locate(row, col);
  s.console().showCursor(true);
  return core::lineInput(s, maxLength);
}

// A one-character answer made capitals.
std::string askLetter(Session& s, int row, int col) { return core::toCapitals(askAt(s, row, col, 1)); }

// Clears row 22 and asks there after `prompt`.
std::string askOnRow22(Session& s, std::string_view prompt, int maxLength) {
  clearRow(s, 22);
  core::writeAt(s, 22, 1, prompt);
  return askAt(s, 22, 1 + static_cast<int>(prompt.size()), maxLength);
}

// "Y" or Enter keep; anything else is "N"; the shown letter goes to (row, col).
std::string yesNo(Session& s, std::string_view prompt, const std::string& stored, int row, int col) {
  const std::string a = core::toCapitals(askOnRow22(s, prompt, 1));
  const std::string v = a.empty() ? stored : (a == "Y" ? "Y" : "N");
  core::writeAt(s, row, col, v);
  return v;
}

// Text from the file at (row, col) as glyphs: a control character in a
// record is shown, never acted on (no bell, no line feed).
void writeGlyphs(Session& s, int row, int col, std::string_view text) {
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) <= 80; ++i)
    s.console().setCell(row, col + static_cast<int>(i), static_cast<uint8_t>(text[i]));
}

std::string stripColumn(int count) { return count == 0 ? " N " : core::numberText(count); }

// One line of the list.
std::string entryLine(int n, const DirectoryEntry& e) {
  std::string line = rightIn(std::to_string(n), 2) + "-" + leftIn(e.name, 24) + "  ";
  line += rightIn(e.phone, 14) + "   ";
  line += rightIn(e.baud, 4) + "-" + leftIn(e.parity, 1) + "-" + leftIn(e.dataBits, 1) + "-" +
          leftIn(e.stopBits, 1) + "    ";
  line += leftIn(e.echo, 1) + "    " + leftIn(e.messages, 1) + "   ";
  line += stripColumn(e.stripPairCount) + "  ";
  line += e.pacingLength == 0 ? std::string("  N") : "p=" + leftIn(e.pacing, 3);
  return line;
}

class Directory {
 public:
  explicit Directory(Session& s) : s_(s) {}

  void run() {
    open();
    Next next = Next::page;
    while (next != Next::leave) next = next == Next::page ? pagePrompt() : revise();
  }

 private:
  int first() const { return kEntriesPerPage * s_.directoryPage - (kEntriesPerPage - 1); }
  int last() const { return kEntriesPerPage * s_.directoryPage; }

  // Writes the image whole (a place of its own so disk errors name the
  // command); a file that cannot be written is said on row 20.
  void save() {
    errors::PlaceGuard guard(errors::Place::command);
    note_ = file_.trySave(s_.platform.files());
    if (!note_.empty()) core::writeAt(s_, kNoteRow, 1, note_.substr(0, 79));
  }

  // The capture slot is borrowed; a foreign file is kept and initialised.
  void open() {
    core::beep(s_);
    loan_.emplace(s_);
    errors::PlaceGuard guard(errors::Place::command);
    if (s_.directoryPage == 0) s_.directoryPage = 1;
    platform::FileSystem& files = s_.platform.files();
    file_.load(files);
    if (!file_.valid()) {
      const bool kept = file_.keepDamaged(files);
      initialise(1, kEntryCount);
      if (kept && note_.empty()) note_ = "*** Your old quendix.dir was kept as quendix.dbk";
    }
  }

  // Marker, header strings and empty entries first..last, written at once.
  void initialise(int from, int to) {
    settings::AppliedSettings& a = s_.applied;
    if (a.dialCommand.empty()) a.dialCommand = kDefaultDialCommand;
    file_.initialise(a.dialCommand, a.longDistancePlus, a.longDistanceMinus, from, to);
    save();
  }

  // Gives the slot back to a running capture (the loan gives it back on
  // every other way out too).
  void close() {
    if (loan_) loan_->giveBack();
  }

  void drawPage() {
    platform::Console& con = s_.console();
    settings::AppliedSettings& a = s_.applied;
    core::setNormalColours(s_);
    con.clear();
    con.showCursor(false);
    core::writeAt(s_, 1, 1, "===DIALING DIRECTORY " + core::numberText(s_.directoryPage) + "===");
    a.dialCommand = file_.headerText(kDialCommandRecord);
    core::writeAt(s_, 1, 30, " Modem dialing command = ");
    writeGlyphs(s_, 1, 55, a.dialCommand);
    a.longDistancePlus = file_.headerText(kPlusRecord);
    core::writeAt(s_, 2, 28, "Long distance service +# = ");
    writeGlyphs(s_, 2, 55, a.longDistancePlus.substr(0, 24));
    a.longDistanceMinus = file_.headerText(kMinusRecord);
    core::writeAt(s_, 3, 50, "-# = ");
    writeGlyphs(s_, 3, 55, a.longDistanceMinus.substr(0, 24));
    core::setReverseColours(s_);
    core::writeAt(s_, 4, 1, "   Name" + std::string(29, ' ') + "Phone #   Comm Param  Echo Mesg Strip Pace ");
    core::setNormalColours(s_);
    for (int n = first(); n <= last(); ++n) writeGlyphs(s_, n - first() + 5, 1, entryLine(n, file_.entry(n)));
    if (!note_.empty()) core::writeAt(s_, kNoteRow, 1, note_.substr(0, 79));
    core::writeAt(
        s_, 21, 1,
        editions::kVariant ? "Dial entry #:             | or..." : "Enter Dir. #:             | or...");
    core::writeAt(s_, 21, 39, "Enter: R to revise or add to directory");
    core::writeAt(s_, 22, 46, "M for manual dialing");
    core::writeAt(s_, 23, 42, "F / B to page through directory");
    core::writeAt(s_, 24, 46, "X to exit to terminal");
    core::writeAt(s_, 25, 27, "| For long distance service, precede entry # with +/-");
  }

  // The page and its prompt, until the user revises, leaves or dials.
  Next pagePrompt() {
    drawPage();
    for (;;) {
      std::string answer = core::toCapitals(askAt(s_, 21, 14, 3));
      bool plus = false, minus = false;
      if (!answer.empty() && answer[0] == '+') {
        plus = true;
        answer.erase(0, 1);
      }
      if (!answer.empty() && answer[0] == '-') {
        minus = true;
        answer.erase(0, 1);
      }
      if (answer == "R") return Next::revise;
      if (answer == "F" || answer == "B") {
        s_.directoryPage =
            answer == "F" ? s_.directoryPage % kPages + 1 : (s_.directoryPage + 2) % kPages + 1;
        return Next::page;
      }
      if (answer == "X" || answer == "M") {
        close();
        s_.console().clear();
        if (answer == "X") {
          core::showLine(s_, core::kProceedText);
        } else {
          manualDial(s_);
        }
        core::drawStatusRow(s_);
        return Next::leave;
      }
      const int n = settings::readInteger(answer);
      if (n < 1 || n > kEntryCount) {
        core::beep(s_);
        core::writeAt(s_, 21, 14, std::string(answer.size(), ' '));
        continue;
      }
      if (dialEntry(s_, file_, n, answer, plus, minus) == DialOutcome::revise) return Next::revise;
      close();
      core::drawStatusRow(s_);
      return Next::leave;
    }
  }

  // The revise prompt and its sub-commands; always back to the page.
  Next revise() {
    clearPromptArea(s_);
    core::writeAt(s_, 21, 1, "Revise/add entry #:       | or...");
    core::writeAt(s_, 21, 39, "Enter:  M to change modem command");
    core::writeAt(s_, 22, 43, "+ / - to change long distance #s");
    core::writeAt(s_, 23, 47, "C to clear directory entries");
    core::writeAt(s_, 24, 47, "X to exit to dialing prompt");
    for (;;) {
      const std::string typed = askAt(s_, 21, 20, 2);
      const std::string answer = core::toCapitals(typed);
      if (answer == "M") return editHeader(kDialCommandRecord, "Modem dialing command:");
      if (answer == "+") return editHeader(kPlusRecord, "Long distance +#:");
      if (answer == "-") return editHeader(kMinusRecord, "Long distance -#:");
      if (answer == "C") return clearEntries();
      if (answer == "X") return Next::page;
      const int n = settings::readInteger(answer);
      if (n < first() || n > last()) {
        core::beep(s_);
        core::writeAt(s_, 21, 20, std::string(typed.size(), ' '));
        continue;
      }
      return editEntry(n, typed);
    }
  }

  // The dialing command or a long-distance string: the answer, also an empty one, replaces it.
  Next editHeader(int record, std::string_view label) {
    clearPromptArea(s_);
    core::writeAt(s_, 21, 1, leftIn(label, 79));
    const std::string answer = askAt(s_, 21, static_cast<int>(label.size()) + 2, 36);
    DirectoryEntry e = file_.record(record);
    e.setNumber(answer);
    file_.setRecord(record, e);
    save();
    return Next::page;
  }

  Next clearEntries() {
    clearPromptArea(s_);
    const std::string label = "Clear directory from entry #:";
    core::writeAt(s_, 21, 1, label);
    const std::string fromText = askAt(s_, 21, static_cast<int>(label.size()) + 1, 2);
    int from = settings::readInteger(fromText);
    if (from < 1) from = kEntryCount + 1;
    const std::string throughLabel = " ... through entry #:";
    core::writeAt(s_, 21, static_cast<int>(label.size() + fromText.size()) + 1, throughLabel);
    int to = settings::readInteger(
        askAt(s_, 21, static_cast<int>(label.size() + fromText.size() + throughLabel.size()) + 1, 2));
    if (to > kEntryCount) to = kEntryCount;
    const std::string sure = "-- Are you sure (y/n)? ";
    core::writeAt(s_, 22, 1, sure);
    if (askLetter(s_, 22, static_cast<int>(sure.size()) + 1) != "Y") return Next::page;
    initialise(from, to);
    return Next::page;
  }

  // The strip/convert question and its sub-dialogue; the strip column is
  // redrawn when "0", "N" or a new string with pairs was given.
  void editStrip(DirectoryEntry& e, int row) {
    for (;;) {
      clearRow(s_, 22);
      const std::string q = "Strip/convert characters (y/n)? ";
      core::writeAt(s_, 22, 1, q);
      const std::string a = askLetter(s_, 22, static_cast<int>(q.size()) + 1);
      if (a.empty()) return;
      if (a == "0" || a == "N") {
        e.stripPairCount = 0;
        e.stripString = std::string(26, '/');
        break;
      }
      if (a != "Y") {
        core::beep(s_);
        continue;
      }
      if (newStripString(e)) break;
      return;
    }
    clearPromptArea(s_);
    core::writeAt(s_, row, 71, e.stripPairCount == 0 ? "N" : std::to_string(e.stripPairCount));
  }

  // The new strip/convert string; true when the count column is to be redrawn.
  bool newStripString(DirectoryEntry& e) {
    for (;;) {  // showing the old string
      clearPromptArea(s_);
      core::writeAt(s_, 22, 1, "old strip/cnvt string: " + leftIn(e.stripString, 26, '/'));
      const std::string change = "change this (y/n)? ";
      core::writeAt(s_, 23, 1, change);
      if (askLetter(s_, 23, static_cast<int>(change.size()) + 1) != "Y") {
        core::writeAt(s_, 23, 1, std::string(20, ' '));
        return false;
      }
      for (;;) {  // asking for the new one
        core::writeAt(s_, 24, 1, "(please refer to instructions in the documentation)");
        const std::string prompt = "new strip/cnvt string: ";
        core::writeAt(s_, 23, 1, prompt);
        const std::string text = askAt(s_, 23, static_cast<int>(prompt.size()) + 1, 24);
        core::writeAt(s_, 21, 40, "new string ok (y/n)?" + std::string(20, ' '));
        if (askLetter(s_, 21, 61) == "N") {
          clearRow(s_, 23);
          continue;
        }
        const std::optional<core::StripConvert> parsed = core::parseStripConvert(text);
        if (!parsed) {
          core::beep(s_);
          break;  // back to showing the old string
        }
        e.stripString = leftIn(text, 26, '/');
        e.stripPairCount = parsed->count;
        return parsed->count != 0;
      }
    }
  }

  // The pacing question.
  void editPacing(DirectoryEntry& e, int row) {
    const std::string a = askOnRow22(s_, "Pacing? p=", 3);
    if (a.empty()) return;
    if (a == "0" || a == "N" || a == "n") {
      e.pacing = "N";
      e.pacingLength = 0;
      core::writeAt(s_, row, 75, "  N  ");
      return;
    }
    e.pacing = a;
    e.pacingLength = static_cast<int>(a.size());
    core::writeAt(s_, row, 75, "p=" + leftIn(a, 3));
  }

  Next editEntry(int n, const std::string& typed) {
    const int row = n - first() + 5;
    DirectoryEntry e = file_.entry(n);
    for (;;) {
      clearPromptArea(s_);
      clearRow(s_, 22);
      core::writeAt(s_, 22, 1, "Name: ");
      if (std::string a = askAt(s_, 22, 7, 24); !a.empty()) e.name = leftIn(a, 24);
      core::writeAt(s_, row, 4, leftIn(e.name, 25));

      if (std::string a = askOnRow22(s_, "Phone number: ", 36); !a.empty()) e.setNumber(a);
      core::writeAt(s_, row, 30, rightIn(e.number(), 14));

      std::string ok = core::toCapitals(askOnRow22(s_, "Communications parameters ok (y/n)? ", 1));
      if (!ok.empty() && ok != "Y") {
        if (std::string a = askOnRow22(s_, "Baud rate: ", 4); !a.empty()) e.baud = rightIn(a, 4);
        core::writeAt(s_, row, 47, rightIn(e.baud, 4));
        if (std::string a = core::toCapitals(askOnRow22(s_, "Parity: ", 1)); !a.empty()) e.parity = a;
        core::writeAt(s_, row, 52, leftIn(e.parity, 1));
        if (std::string a = askOnRow22(s_, "# data bits: ", 1); !a.empty()) e.dataBits = a;
        core::writeAt(s_, row, 54, leftIn(e.dataBits, 1));
        if (std::string a = askOnRow22(s_, "# stop bits: ", 1); !a.empty()) e.stopBits = a;
        core::writeAt(s_, row, 56, leftIn(e.stopBits, 1));
      }

      // The variant asks the remaining questions directly.
      if constexpr (!editions::kVariant)
        ok = core::toCapitals(askOnRow22(s_, "Are the remaining parameters ok (y/n)? ", 1));
      if (editions::kVariant || (!ok.empty() && ok != "Y")) {
        e.echo = yesNo(s_, "Echo on (y/n)? ", e.echo, row, 61);
        e.messages = yesNo(s_, "Messages on (y/n)? ", e.messages, row, 66);
        editStrip(e, row);
        editPacing(e, row);
      }

      clearPromptArea(s_);
      const std::string confirm = "Is entry #" + typed + " ok (y/n)? ";
      core::writeAt(s_, 22, 1, confirm);
      const std::string a = askLetter(s_, 22, static_cast<int>(confirm.size()) + 1);
      if (a.empty() || a == "Y") {
        file_.setRecord(n + kHeaderRecords, e);
        save();
        return Next::page;
      }
      core::writeAt(s_, 22, 1, std::string(35, ' '));
    }
  }

  Session& s_;
  std::optional<transfer::CaptureSlotLoan> loan_;
  DirectoryFile file_;
  std::string note_;  // what became of the file, shown under the list
};

}  // namespace

void showDirectory(Session& s) { Directory(s).run(); }

}  // namespace dialing
