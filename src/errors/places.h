// The places of the program where a failure can happen, as the error rules
// name them, plus a few general places so that every failure has a number.
//
// A place is set by a PlaceGuard around the operation that can fail there
// (place_guard.h); the catch site hands it to handleError.  The number of a
// place is the "line" written in the non-recoverable notice.
#pragma once

#include <cstdint>
#include <string_view>

namespace errors {

enum class Place : uint8_t {
  none = 0,                  // no place named: the catch site's own
  freeSpaceProbe = 1,        // drive check and free-space query
  settingsOpen = 2,          // opening quendix.def at start-up
  settingsRead = 3,          // reading its 29 pairs
  printerWidth = 4,          // applying the printer settings
  startUpPortOpen = 5,       // opening the port at start-up and sending the modem initialisation
  printoutSwitchOn = 6,      // opening the printer when printout is switched on
  printerOutput = 7,         // writing buffered text to the printer
  defaultsReopen = 8,        // reopening the port in the defaults editor
  entryPortOpen = 9,         // opening the port with a directory entry's parameters
  entryStripSetup = 10,      // turning an entry's strip codes into characters
  redialRead = 11,           // reading the port in a redial step
  printerBufferAppend = 12,  // adding text to the printer buffer
  fileListing = 13,          // listing the files that match a file pattern
  filePromptOpen = 14,       // opening the file named at the file prompt
  screendumpOpen = 15,       // opening the screendump file for appending
  viewRead = 16,             // reading the next line of a viewed file
  altKeyLoadOpen = 17,       // opening the file of Alt-I
  altKeySaveOpen = 18,       // creating the file of Alt-U
  earlyStartUp = 19,         // start-up before the function keys are loaded
  // General places, named by no rule.
  startUp = 20,          // start-up from the function-key load on
  terminalSend = 21,     // sending typed text on the line
  terminalReceive = 22,  // reading the line in the terminal loop
  screen = 23,           // drawing on the screen
  exitPath = 24,         // the exit path
  command = 25,          // a command's own operation
  fileDelete = 26,       // deleting the file of Alt-Y
  any = 255,             // used by the rule table only: matches every place
};

// The number written for a place in the non-recoverable notice.
constexpr int placeNumber(Place p) { return static_cast<int>(p); }

// A short name of a place, for the failure report.
std::string_view placeName(Place p);

}  // namespace errors
