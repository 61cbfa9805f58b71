// The session: everything the program holds for its whole run, handed to
// start-up, the terminal loop and every command.
//
// Data model: the platform; the links the composing layer lends the
// features; the parts of the run-time state (core/state.h: switches, Alt-key
// editor, split screen, key macros, flow control, line, the loop's buffers);
// the settings records and the values in force (applied); the colour state of the ANSI sequences and the
// escape state of IBM 3101 mode; the three file slots (1 the serial port, owned by the platform; 2 the
// capture file; 3 the work slot, which holds the printer while printout is on or the file being transmitted,
// viewed or deleted).
//
// The program's ways out of the ordinary flow are three small signal types,
// thrown and caught by the program itself (none derives from std::exception):
// ProgramExit ends runProgram with a status, RestartStartUp repeats start-up
// from a step, RestartLoop goes back to the terminal loop's first step.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/links.h"
#include "core/session_log.h"
#include "core/state.h"
#include "core/transfer_state.h"
#include "platform/console/bbs_terminal.h"
#include "platform/platform.h"
#include "settings/records.h"

namespace core {

// Where start-up begins when it is repeated.
enum class StartStep {
  notice,        // from the beginning
  settings,      // from loading the settings
  functionKeys,  // from loading the function keys
};

// The program ends with this status; `report` is set when it ends through a failure.
struct ProgramExit {
  int status = 0;
  std::string report;
};

// Start-up is repeated from `from` (the disk-error rule).
struct RestartStartUp {
  StartStep from = StartStep::functionKeys;
};

// The terminal loop restarts at its first step.
struct RestartLoop {};

struct Session {
  // `links` are the composing layer's (terminal::sessionLinks()).
  Session(platform::Platform& p, const TerminalLinks& l) : platform(p), links(l) {}
  // Ends the session log when it runs.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  platform::Platform& platform;
  // What the composing layer lends the features (core/links.h).
  const TerminalLinks links;
  // The terminal loop's buffers.
  TerminalState state;
  SessionSwitches switches;
  AltKeyEditor altKeyEdit;
  SplitScreen split;
  // The strings of the function keys and the Alt keys.
  KeyStrings macros;
  FlowControl flow;
  DisplayPacing pacing;
  LineState line;
  settings::ProgramDefaults defaults;
  settings::AppliedSettings applied;
  AnsiState ansi;
  Ibm3101State ibm3101;
  // The ANSI-BBS screen's reader, used when the platform's mode is AnsiMode::bbs.
  platform::BbsTerminal bbs;
  // File slot 2: the capture file while a capture runs.
  std::unique_ptr<platform::OutputFile> captureFile;
  // File slot 3 when it holds a file (the printer is the platform's device).
  std::unique_ptr<platform::InputFile> workFile;
  // The dialing directory's page shown (1-4; 0 before the first visit).
  int directoryPage = 0;
  // What start-up has to tell the user about the settings file and the port;
  // shown under "===Proceed ..." when start-up ends, where nothing draws over it.
  std::vector<std::string> startUpNotes;
  // Times start-up found the function-key file could not be created.
  int keyFileRefusals = 0;
  // Slot 2 holding an XMODEM receive's file (128-byte records).
  std::unique_ptr<platform::RandomFile> captureRecords;
  // Slot 3 holding the file of a running transmission (128-byte records).
  std::unique_ptr<platform::RandomFile> transmitRecords;
  // The file prompt's values and the running transmission's counters.
  TransferState transfer;
  // The session log (core/session_log.h): its file while it runs, the name it last had.
  sessionlog::LogState sessionLog;
  // A key that ended received music, handed to the terminal loop next (core::pollKey).
  std::string keyAfterMusic;

  // The echo and messages switches, for the settings to put in force.
  settings::SwitchTargets switchTargets() { return {switches.echoOn, switches.messagesOn}; }

  platform::Console& console() { return platform.console(); }
  platform::SerialPort& serial() { return platform.serial(); }

  // Closes every file slot: the port (dropping DTR and RTS), the capture file,
  // the work slot and the printer.  Failures while closing are ignored.
  void closeAllFiles();
  // Closes the printer when it is open; failures are ignored.
  void closePrinter();
};

// Takes the file out of its slot and closes it; a failure of the closing is
// passed over (the slot is empty either way).
template <typename File>
void closeQuietly(std::unique_ptr<File>& slot) {
  if (!slot) return;
  const std::unique_ptr<File> file = std::move(slot);
  try {
    file->close();
  } catch (const platform::PlatformError&) {
  }
}

}  // namespace core
