// Start-up: from an empty screen to the first pass of the terminal loop.
//
// Steps: console; the start-up notice (left); close all files; start-up
// values; the settings (quendix.def); the colour state; the title (right);
// the function keys; blanking the notice; opening the port and sending the
// modem initialisation; row 25 and "===Proceed ...".
//
// Opening the port at start-up is retried in bounded rounds, and a valid
// settings file is never thrown away because a modem does not answer:
//   - device unavailable (68): "*** This program requires that you have a
//     serial port." and the program ends;
//   - invalid parameters (64): the settings file is re-initialised once per
//     start-up (the old one is kept as quendix.bak) and the title, keys and
//     port steps run again with the built-in values;
//   - any other failure (a CS/DS wait running out, an I/O error): the port is
//     tried once more after 2 seconds with the file kept;
//   - a failure that remains: start-up goes on with the port closed and says
//     so under "===Proceed ...".
// The retry is announced on row 25 while it waits.  Messages about the
// settings file and the port keep to columns 1-38 (the title holds 39-78)
// and, because the notice area they appear in is blanked, are said again
// under "===Proceed ..." (Session::startUpNotes), where they stay readable.
// A settings file that cannot be written: the disk-error message and a key,
// three tries in all, then the built-in values without a file.
#pragma once

#include <array>
#include <string_view>

#include "core/session.h"

namespace terminal {

using core::Session;
using core::StartStep;

// The start-up notice: 17 lines inside the box (each at most 36 characters).
extern const std::array<std::string_view, 17> kNoticeLines;
// Rows 4-9 and 11-22 of the title box (padded to 38 characters when drawn).
extern const std::array<std::string_view, 6> kTitleHead;
extern const std::array<std::string_view, 12> kTitleBody;

// Runs start-up from `from` to the end (the cursor home under "===Proceed ..."); throws what the error rules
// decide (ProgramExit, RestartStartUp, RestartLoop).
void startUp(Session& s, StartStep from);

}  // namespace terminal
