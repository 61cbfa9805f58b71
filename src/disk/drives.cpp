// Alt-G: the current directory of the logged drive, with the return codes
// of the directory services shown as the program always showed them.
#include "core/line_control.h"
#include "core/line_input.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "disk/disk_commands.h"

namespace disk {

namespace {

// The longest answer the directory prompt's line input accepts.
constexpr int kMaxDirectory = 63;
// The change-directory return code that gets the plain not-found message; any other nonzero code
// is shown as a number.
constexpr int kPathNotFound = 3;

}  // namespace

std::string currentDirectoryLine(std::string_view loggedDrive, std::string_view changedDirectory) {
  // The path starts at the first backslash, so the drive letter is dropped. For example,
  // "B:\LETTERS" plus NUL gives "\LETTERS" plus NUL, which is shown as "\LETTERS ". With no
  // backslash, find gives npos, min clamps it to the size, and the path is empty.
  std::string path(changedDirectory.substr(std::min(changedDirectory.find('\\'), changedDirectory.size())));
  for (char& c : path)
    if (c == '\0') c = ' ';
  return "Current Directory is: [" + std::string(loggedDrive) + "]" + path;
}

void specifyDirectory(core::Session& s) {
  std::string& changed = s.transfer.changedDirectory;
  core::beep(s);
  core::showLine(s, "=== SPECIFY DIRECTORY ===");
  changed.clear();
  std::string current;
  const char drive = s.applied.loggedDrive.empty() ? '@' : s.applied.loggedDrive[0];
  const int getdir = s.platform.files().currentDirectory(drive, current);
  if (getdir != 0) core::showLine(s, "Return Code from GETDIR = " + core::numberText(getdir));
  core::programLineControl(s);
  for (;;) {
    s.console().write("New  Directory  Name:");
    const std::string answer = core::lineInput(s, kMaxDirectory);
    core::newLine(s);
    // An empty answer cancels the command.
    if (answer.empty()) break;
    if (answer[0] != '\\') {
      core::showLine(s, "Directory Name must begin with \\");
      continue;
    }
    // The stored path keeps a trailing NUL, which currentDirectoryLine shows as a blank. The
    // change-directory call gets the path without it.
    const std::string path = s.applied.loggedDrive + answer + '\0';
    const int rc = s.platform.files().changeDirectory(s.applied.loggedDrive + answer);
    if (rc == 0) {
      changed = path;
      core::newLine(s);
      core::showLine(s, currentDirectoryLine(s.applied.loggedDrive, changed));
      return;
    }
    if (rc == kPathNotFound) {
      core::beep(s);
      core::showLine(s, "PATH/DIRECTORY NOT FOUND");
    } else {
      core::showLine(s, "Invalid Return Code from CHDIR = " + core::numberText(rc));
    }
    // Every failed change ends the loop and falls through to the cancel message. Only an answer
    // without a leading backslash asks again.
    break;
  }
  core::beep(s);
  core::showLine(s, "===CANCELLED===");
}

}  // namespace disk
