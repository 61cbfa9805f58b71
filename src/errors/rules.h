// The error rules: one ordered table that maps a failure (its code, its
// place and a few switches of the moment) to the rule that handles it and
// the point where the program goes on.
//
// The table is pure data and the lookup is a pure function;
// core/error_handler.cpp carries out each rule's messages and tidying.
#pragma once

#include <cstdint>
#include <string_view>

#include "errors/places.h"

namespace errors {

// Where the program goes on after a rule has run.
enum class Continuation {
  terminalLoop,             // the first step of the terminal loop
  returnToCaller,           // the failed operation returns to its caller (printer output, listing)
  freeSpaceEnd,             // the end of the free-space display
  freeSpaceQuery,           // the free-space query, as if the drive check had passed
  loadBuiltInDefaults,      // built-in settings, written and applied; start-up goes on
  reinitializeSettings,     // the settings file's re-initialisation
  restOfApplyDefaults,      // applyDefaults after the printer settings
  reinitializeAndRepeat,    // re-initialise the settings, then repeat start-up from its title
  defaultsEditorPrompt,     // the defaults editor starts over
  reviseEntry,              // the directory's revise dialogue
  xmodemAwaitBlock,         // the XMODEM receive's wait for the next block
  redialEchoCheck,          // the redial step's check for the dial command's echo
  xmodemCancel,             // the XMODEM receive's cancellation by the receiver
  captureEnding,            // the receive command's ending of the capture
  fileCommandEnding,        // the common ending of file commands
  filePromptAgain,          // the file prompt asks again
  exitProgram,              // the exit path
  restartFromSettings,      // start-up again from opening the settings file
  restartFromFunctionKeys,  // start-up again from loading the function keys
  viewEndOfFile,            // the view's handling of the end of the file
  altKeyLoadAgain,          // Alt-I from its first step
  altKeySaveAgain,          // Alt-U from its first step
  deleteEnding,             // the delete command's ending: the file kept, "===Proceed ..."
  nonRecoverable,           // the program ends with the non-recoverable notice
};

// The rules, listed in the order the table tries them; each name says what failed.
enum class Rule : uint8_t {
  freeSpaceDiskNotReady,        // the free-space probe finds the drive not ready: "DISK NOT READY!"
  freeSpaceProbeFailed,         // any other failure of the probe: the query goes on
  settingsOpenFailed,           // quendix.def cannot be opened: the built-in settings
  settingsReadFailed,           // quendix.def cannot be read: it is re-initialised
  printerWidthRefused,          // the printer refuses its width: the other settings go on
  noSerialPortAtStartUp,        // start-up finds no serial port: the program ends
  startUpPortRefused,           // the port or modem refuses the start-up settings
  printerOutOfPaper,            // "CHECK PRINTER", printout off
  defaultsPortRefused,          // the port refuses the defaults editor's parameters
  entryParametersInvalid,       // the port refuses a directory entry's parameters
  entryStrippingInvalid,        // a directory entry's strip codes are not characters
  deviceTimeout,                // "TIMEOUT": the printer or the modem does not answer
  deviceIoError,                // a reception error on the line
  receiveBufferOverflow,        // "OVERFLOW": the far end is held with XOFF
  printerBufferOverflow,        // "OVERFLOW--PRINTOUT OFF"
  noFilesListed,                // "File(s) not found" at the file listing
  diskFullDuringXmodemReceive,  // "*** DISK IS FULL": the XMODEM receive is cancelled
  diskFull,                     // "===DISK IS FULL===": the capture or the file command ends
  screendumpOpenFailed,         // "***CAN'T OPEN" the screendump file
  filePromptTooManyFiles,       // "Either too many files, or" the reason; the prompt asks again
  filePromptOpenFailed,         // the reason; the file prompt asks again
  deleteRefused,                // "Could not delete": the file is kept, the delete ends as usual
  noSerialPort,                 // no serial port: the program ends
  defaultDriveFailed,           // "Can't read/write file in the default drive.": start-up again
  viewEndOfFile,                // the viewed file has no more lines
  altKeyLoadNotFound,           // Alt-I: "===File NOT FOUND===", asks again
  altKeySaveNotFound,           // Alt-U: "===File NOT FOUND===", asks again
  altKeyLoadBadName,            // Alt-I: a malformed name, its reason, asks again
  altKeySaveBadName,            // Alt-U: a malformed name, its reason, asks again
  lineClosed,                   // a write to the closed serial port: "LINE CLOSED"
  nonRecoverable,               // anything else: the program ends with the non-recoverable notice
};

// The switches of the moment that some rules look at.
struct Switches {
  bool printoutOn = false;
  bool captureOn = false;
  bool xmodemReceive = false;  // the running receive is an XMODEM one
  bool portClosed = false;     // the serial port is closed (a reopening failed)
  bool operator==(const Switches&) const = default;
};

// The rule that matched and where the program goes on.
struct Decision {
  Rule rule = Rule::nonRecoverable;
  Continuation continuation = Continuation::nonRecoverable;
  bool operator==(const Decision&) const = default;
};

// Tries the rules in order and returns the first that matches.  Among them
// the program's own: a delete the disk refuses, whatever its code, says the
// file could not be deleted and the delete ends as usual (a refusal is no
// reason to restart and hang up the call); and, before the last rule, a
// malformed name typed at Alt-I or Alt-U is reported with its reason and the
// command asks again, as the file prompt does, and a write to the serial port
// while it is closed shows "LINE CLOSED" and the terminal loop goes on.
Decision decide(int code, Place place, const Switches& switches);

// The reason text of a code at the file prompt ("" for codes without one).
std::string_view reasonText(int code);

}  // namespace errors
