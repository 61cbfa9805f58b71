// The file commands that do not talk to the remote: view (Alt-V), delete
// (Alt-Y), screendump (Alt-S) and the current directory of the logged
// drive (Alt-G).
//
// View and delete get their file through the file prompt on the work slot
// and give the slot back with restoreWorkFile; the screendump borrows the
// capture slot and gives it back with reopenCaptureFile.  None of them
// reads the serial line: what arrives meanwhile waits in the port's buffer.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace core {
struct Session;
}

namespace disk {

// Alt-V: shows a text file 20 lines a page; blank for the next page, Alt-V to stop.
void viewFile(core::Session& s);

// Alt-Y: shows the first 5 lines of a file and deletes it when the answer is "y".
void deleteFile(core::Session& s);

// Alt-S: appends the 27-line copy of the screen to the screendump file.
void screenDump(core::Session& s);

// Alt-G: changes the current directory of the logged drive.
void specifyDirectory(core::Session& s);

// ---- pure pieces ----

// One screendump record: rows 1-24 (79 characters each, the screen's
// character codes unchanged), a line of "-", the title line with the date
// and time, a line of "="; every line ends with CR LF.
std::string screendumpRecord(const std::array<std::string, 24>& rows, std::string_view date,
                             std::string_view time);

// "Current Directory is: [B:]\LETTERS " for a changed directory (drive,
// path and its NUL, shown as a blank).
std::string currentDirectoryLine(std::string_view loggedDrive, std::string_view changedDirectory);

}  // namespace disk
