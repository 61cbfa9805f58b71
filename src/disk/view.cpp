// Viewing and deleting a file.
#include "core/error_handler.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "core/text.h"
#include "disk/disk_commands.h"
#include "editions/edition.h"
#include "errors/place_guard.h"
#include "platform/error.h"
#include "platform/keyboard/scan_codes.h"
#include "transfer/file_prompt.h"
#include "transfer/transmit.h"

namespace disk {

namespace {

// The number of counted lines shown before the view waits for a key.
constexpr int kPageLines = 20;
// The width used to count how many screen rows a long line takes.
constexpr size_t kScreenWidth = 80;
using platform::scan::kAltV;

// Copies a viewed line to the printer while printout is on; a printer
// failure goes through the error rules and the view goes on.  The variant
// edition prints no viewed lines.
void printLine(core::Session& s, const std::string& line) {
  // Nothing is printed unless all of these hold: not the variant edition, printout on, and the
  // printer open.
  if (editions::kVariant || !s.switches.printoutOn || !s.platform.printer().isOpen()) return;
  try {
    errors::PlaceGuard guard(errors::Place::printerOutput);
    s.platform.printer().write(line + "\r\n");
  } catch (const platform::PlatformError& e) {
    core::handleCaught(s, e, errors::Place::printerOutput, {errors::Continuation::returnToCaller});
  }
}

// One page: up to 20 lines, long lines counting for each 80 columns they fill.
void showPage(core::Session& s, platform::InputFile& file) {
  for (int n = 1; n <= kPageLines; ++n) {
    std::string line;
    try {
      errors::PlaceGuard guard(errors::Place::viewRead);
      // End of file is checked before each read and turned into an input-past-end error. The error
      // goes through handleCaught with the view's end-of-file continuation, and the page stops
      // early.
      if (file.eof()) throw platform::PlatformError(platform::err::kInputPastEnd, "end of the viewed file");
      line = file.readLine();
    } catch (const platform::PlatformError& e) {
      core::handleCaught(s, e, errors::Place::viewRead, {errors::Continuation::viewEndOfFile});
      return;
    }
    // Short lines get a line end. A line of 80 or more characters is written with showText and no
    // line end added.
    if (line.size() < kScreenWidth) {
      core::showLine(s, line);
    } else {
      core::showText(s, line);
      // Long lines use up more of the page's count. A 170-character line adds 170 / 80 = 2, so it
      // counts as 3 lines. A line of exactly 80 counts as one.
      if (line.size() > kScreenWidth) n += static_cast<int>(line.size() / kScreenWidth);
    }
    printLine(s, line);
  }
}

}  // namespace

void viewFile(core::Session& s) {
  core::TransferState& t = s.transfer;
  t.freeSpaceDrive = s.applied.loggedDrive;
  transfer::showFreeSpace(s);
  core::beep(s);
  core::newLine(s);
  core::showLine(s, "===VIEW A FILE===");
  if (!transfer::promptFileSpec(s, core::FileCommand::view)) return;
  core::showStatusNotice(s, " Viewing " + t.lastViewSpec +
                                (editions::kVariant ? "  Hit <space> to continue  (Alt-V to terminate)"
                                                    : "  Press <space> to continue  (Alt-V to terminate)"));
  for (int i = 0; i < 3; ++i) core::newLine(s);
  platform::InputFile& file = *s.workFile;
  bool terminated = false;
  while (!file.eof()) {
    showPage(s, file);
    for (;;) {
      const std::string key = s.platform.waitKey();
      if (key == " ") break;
      // Alt-V arrives as two characters: a NUL, then its scan code.
      if (key.size() == 2 && key[0] == '\0' && key[1] == kAltV) {
        terminated = true;
        break;
      }
      // Any other key beeps and the view keeps waiting for the same page.
      core::beep(s);
    }
    if (terminated) break;
  }
  core::beep(s);
  core::newLine(s);
  if (terminated)
    core::showLine(s, "===VIEWING OF FILE " + t.viewFileName + " TERMINATED===");
  else
    core::showLine(s, "===END OF FILE " + t.viewFileName + " ===");
  // Both the terminated and the end-of-file paths give the work slot back here.
  transfer::restoreWorkFile(s);
  core::drawStatusRow(s);
}

void deleteFile(core::Session& s) {
  core::TransferState& t = s.transfer;
  core::beep(s);
  core::newLine(s);
  core::showLine(s, "===DELETE A FILE===");
  if (!transfer::promptFileSpec(s, core::FileCommand::remove)) return;
  core::showLine(s, "***The first 5 lines are:");
  for (int i = 0; i < 5; ++i) {
    // The work file may be missing or shorter than five lines; the preview stops at either.
    if (!s.workFile || s.workFile->eof()) break;
    core::showLine(s, s.workFile->readLine());
  }
  s.console().write("***ARE YOU SURE (y/n)?");
  const std::string key = s.platform.waitKey();
  // Only single-character keys are echoed. Extended keys count as "no".
  if (key.size() == 1) core::showText(s, key);
  core::newLine(s);
  if (key.size() == 1 && core::toCapitals(key) == "Y") {
    if (s.workFile) {
      // The file is taken out of the work slot and closed before the remove is tried.
      auto f = std::move(s.workFile);
      f->close();
    }
    bool deleted = true;
    try {
      errors::PlaceGuard guard(errors::Place::fileDelete);
      s.platform.files().remove(t.workingSpec);
    } catch (const platform::PlatformError& e) {
      // Refused (a read-only directory, a file of another user): said, and the delete ends as usual.
      core::handleCaught(s, e, errors::Place::fileDelete, {errors::Continuation::deleteEnding});
      // After a refused remove, the error rules' message stands alone: "(deleted)" is not shown.
      deleted = false;
    }
    if (deleted) {
      core::beep(s);
      core::showLine(s, " (deleted)");
    }
  } else {
    core::showLine(s, " (not deleted)");
  }
  transfer::restoreWorkFile(s);
  core::showLine(s, core::kProceedText);
}

}  // namespace disk
