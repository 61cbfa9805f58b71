// The file prompt shared by receive, transmit, view and delete, the transfer
// options after its "=" sign, the "?" listing, and the free-space line.
//
// The prompt reads a file specification (recall with a leading blank, key macros
// as its start), puts the logged drive in front of a name without one,
// splits off and applies the option (B binary, X XMODEM, P paced with its
// prompt text or seconds), opens the file on the command's slot and hands
// the final name over.  Failures to open show their reason and ask again.
// While it waits for keys the serial line is not read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/transfer_state.h"
#include "platform/files/file_system.h"

namespace core {
struct Session;
}

namespace transfer {

using core::FileCommand;
using core::TransferKind;

// Runs the prompt for `command`.  True when the file is open (receive: the
// capture slot, appending; the others: the work slot, reading) and its name
// is set (captureFileName, transmitFileName, viewFileName, or workingSpec
// for delete); false when the user cancelled ("===CANCELLED===" shown).
bool promptFileSpec(core::Session& s, FileCommand command);

// Shows "B: Drive Free Space =  179200 " for freeSpaceDrive, or
// "DISK NOT READY!" when the drive is not ready.  The variant edition shows
// nothing (it has no free-space display).
void showFreeSpace(core::Session& s);

// ---- pure pieces ----

// What an "=" option does.
struct TransferOption {
  std::string name;                                    // the file name before the "="
  core::TransferKind kind = core::TransferKind::text;  // text when the option names no kind
  std::string pacingText;
  double pacingSeconds = 0;
  bool operator==(const TransferOption&) const = default;
};

// Splits `spec` at its first "=" and reads the option; nullopt-like `hasOption`
// false when there is no "=".
struct ParsedSpec {
  bool hasOption = false;
  TransferOption option;
  bool operator==(const ParsedSpec&) const = default;
};
ParsedSpec parseOption(std::string_view spec);

// The listing pattern of a "?" file specification with the logged drive.
std::string listingPattern(std::string_view spec, std::string_view loggedDrive);

// The listing's lines: six 8.3 names to a line, each 13 columns wide; a
// longer host name is shown whole and takes as many 13-column fields as it
// needs, starting a new line when it would not fit.
std::vector<std::string> listingLines(const std::vector<platform::DirEntry>& entries);

// The drive letter whose free space a drive text stands for: A, C-F as
// themselves, anything else B.
char freeSpaceLetter(std::string_view drive);

}  // namespace transfer
