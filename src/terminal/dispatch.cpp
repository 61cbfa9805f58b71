// The dispatcher and its general key table.
#include "terminal/dispatch.h"

#include <array>
#include <span>

#include "core/exit.h"
#include "core/flow_control.h"
#include "core/line_control.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/split_screen.h"
#include "core/status_row.h"
#include "dialing/closed_line.h"
#include "dialing/directory.h"
#include "dialing/redial.h"
#include "disk/disk_commands.h"
#include "editions/edition.h"
#include "emulation/bbs_keys.h"
#include "emulation/ibm3101.h"
#include "emulation/ibm3101_keys.h"
#include "errors/place_guard.h"
#include "keys/alt_keys.h"
#include "keys/function_keys.h"
#include "menus/commands.h"
#include "menus/defaults_editor.h"
#include "menus/extras_menu.h"
#include "terminal/command_keys.h"
#include "transfer/capture.h"
#include "transfer/transmit.h"

namespace terminal {

using namespace core;

namespace {

using K = KeyActionKind;
using disk::deleteFile;
using disk::screenDump;
using disk::specifyDirectory;
using disk::viewFile;
using transfer::startReceive;
using transfer::startTransmit;

// keyCode of the two keys of each transfer.
constexpr int kReceiveCode = 19;   // Alt-R, PgDn
constexpr int kTransmitCode = 20;  // Alt-T, PgUp

// The commands that write to the line start only when it can be opened: on
// a line left closed with parameters the port refuses they say so instead.
// Ending a running receive or transmit is always possible.
void receiveCommand(Session& s) {
  if (!s.state.captureOn && dialing::refuseOnUnusableLine(s)) return;
  startReceive(s);
}
void transmitCommand(Session& s) {
  if (!s.state.transmitOn && dialing::refuseOnUnusableLine(s)) return;
  startTransmit(s);
}
void breakCommand(Session& s) {
  if (dialing::refuseOnUnusableLine(s)) return;
  sendBreak(s);
}

// The general table, in the order it is searched (scan codes of the PC keyboard).
constexpr std::array<KeyAction, 39> kGeneralTable{{
    {75, 75, K::character, 29, nullptr},                      // Left
    {77, 77, K::character, 28, nullptr},                      // Right
    {59, 68, K::functionKey, 0, nullptr},                     // F1-F10
    {104, 113, K::functionKey, 10, nullptr},                  // Alt-F1..Alt-F10
    {84, 93, K::functionKey, 20, nullptr},                    // Shift-F1..Shift-F10
    {94, 103, K::functionKey, 30, nullptr},                   // Ctrl-F1..Ctrl-F10
    {120, 129, K::altKey, 0, nullptr},                        // Alt-1..Alt-9, Alt-0
    {35, 35, K::command, 0, dialing::hangUpCommand},          // Alt-H
    {71, 71, K::command, 0, showCommandSummary},              // Home
    {19, 19, K::command, kReceiveCode, receiveCommand},       // Alt-R: receive / end the capture
    {81, 81, K::command, kReceiveCode, receiveCommand},       // PgDn
    {47, 47, K::command, 0, viewFile},                        // Alt-V: view a file
    {20, 20, K::command, kTransmitCode, transmitCommand},     // Alt-T: transmit / end the transmit
    {73, 73, K::command, kTransmitCode, transmitCommand},     // PgUp
    {25, 25, K::command, 0, menus::parametersCommand},        // Alt-P: parameters
    {32, 32, K::command, 0, dialing::showDirectory},          // Alt-D: dialing directory
    {36, 37, K::command, 0, keys::showFunctionKeyDirectory},  // Alt-J, Alt-K: function-key directory
    {15, 15, K::command, 0, keys::beginAltKeyEdit},           // Shift-Tab: set an Alt key
    {18, 18, K::command, 0, toggleEcho},                      // Alt-E
    {50, 50, K::command, 0, toggleMessages},                  // Alt-M
    {114, 114, K::command, 0, togglePrintout},                // Ctrl-PrtSc
    {132, 132, K::command, 0, togglePrintout},                // Ctrl-PgUp
    {44, 44, K::command, 0, dialing::showCallTime},           // Alt-Z: time
    {16, 16, K::command, 0, redialCommand},                   // Alt-Q
    {31, 31, K::command, 0, screenDump},                      // Alt-S: screendump
    {33, 33, K::command, 0, menus::showDefaultsEditor},       // Alt-F: set new defaults
    {45, 45, K::command, 0, exitQuestion},                    // Alt-X
    {38, 38, K::command, 0, loggedDriveCommand},              // Alt-L
    {21, 21, K::command, 0, deleteFile},                      // Alt-Y: delete a file
    {46, 46, K::command, 0, clearScreenCommand},              // Alt-C
    {17, 17, K::command, 0, marginWidthCommand},              // Alt-W
    {117, 117, K::command, 0, breakCommand},                  // Ctrl-End
    {119, 119, K::command, 0, toggleSplitScreen},             // Ctrl-Home
    {34, 34, K::command, 0, specifyDirectory},                // Alt-G: new subdirectory
    {23, 23, K::command, 0, keys::loadAltKeys},               // Alt-I: load Alt keys
    {22, 22, K::command, 0, keys::saveAltKeys},               // Alt-U: save Alt keys
    {24, 24, K::command, 0, emulation::toggleIbm3101},        // Alt-O
    {48, 48, K::command, 0, toggleSilent},                    // Alt-B
    {30, 30, K::command, 0, noCommand},                       // Alt-A
}};

// The variant edition's table: the same actions without hang-up, split
// screen, IBM 3101 mode, silent mode, Alt-G and the Alt-key files; Alt-=
// sets an Alt key (Shift-Tab means nothing there).
constexpr std::array<KeyAction, 31> kVariantTable{{
    {75, 75, K::character, 29, nullptr},                      // Left
    {77, 77, K::character, 28, nullptr},                      // Right
    {59, 68, K::functionKey, 0, nullptr},                     // F1-F10
    {104, 113, K::functionKey, 10, nullptr},                  // Alt-F1..Alt-F10
    {84, 93, K::functionKey, 20, nullptr},                    // Shift-F1..Shift-F10
    {94, 103, K::functionKey, 30, nullptr},                   // Ctrl-F1..Ctrl-F10
    {120, 129, K::altKey, 0, nullptr},                        // Alt-1..Alt-9, Alt-0
    {71, 71, K::command, 0, showCommandSummary},              // Home
    {19, 19, K::command, kReceiveCode, receiveCommand},       // Alt-R: receive / end the capture
    {81, 81, K::command, kReceiveCode, receiveCommand},       // PgDn
    {47, 47, K::command, 0, viewFile},                        // Alt-V: view a file
    {20, 20, K::command, kTransmitCode, transmitCommand},     // Alt-T: transmit / end the transmit
    {73, 73, K::command, kTransmitCode, transmitCommand},     // PgUp
    {25, 25, K::command, 0, menus::parametersCommand},        // Alt-P: parameters
    {32, 32, K::command, 0, dialing::showDirectory},          // Alt-D: dialing directory
    {36, 37, K::command, 0, keys::showFunctionKeyDirectory},  // Alt-J, Alt-K: function-key directory
    {131, 131, K::command, 0, keys::beginAltKeyEdit},         // Alt-=: set an Alt key
    {18, 18, K::command, 0, toggleEcho},                      // Alt-E
    {50, 50, K::command, 0, toggleMessages},                  // Alt-M
    {114, 114, K::command, 0, togglePrintout},                // Ctrl-PrtSc
    {132, 132, K::command, 0, togglePrintout},                // Ctrl-PgUp
    {44, 44, K::command, 0, dialing::showCallTime},           // Alt-Z: time
    {16, 16, K::command, 0, redialCommand},                   // Alt-Q
    {31, 31, K::command, 0, screenDump},                      // Alt-S: screendump
    {33, 33, K::command, 0, menus::showDefaultsEditor},       // Alt-F: set new defaults
    {45, 45, K::command, 0, exitQuestion},                    // Alt-X
    {38, 38, K::command, 0, loggedDriveCommand},              // Alt-L
    {21, 21, K::command, 0, deleteFile},                      // Alt-Y: delete a file
    {46, 46, K::command, 0, clearScreenCommand},              // Alt-C
    {17, 17, K::command, 0, marginWidthCommand},              // Alt-W
    {117, 117, K::command, 0, breakCommand},                  // Ctrl-End
}};

// The table of the edition being built.
constexpr std::span<const KeyAction> keyTable() {
  if constexpr (editions::kVariant)
    return kVariantTable;
  else
    return kGeneralTable;
}

// Runs a command.  In split-screen mode the cursor waits on row 25 while the
// terminal window's position is kept in savedRow, savedCol: the command
// writes in the window from there, and afterwards the window position is
// kept again and the cursor goes back to the input line, so neither the
// command's lines nor later received text land on row 25.
void runCommand(Session& s, void (*command)(Session&)) {
  TerminalState& st = s.state;
  const bool split = st.splitScreenOn && command != toggleSplitScreen;
  if (split) restoreCursor(s);
  // A failure no step of the command names is reported as the command's.
  errors::PlaceGuard guard(errors::Place::command);
  command(s);
  if (split && st.splitScreenOn) {
    rememberCursor(s);
    s.console().locate(25, st.splitInputCol);
    s.console().showCursor(true);
  }
}

}  // namespace

const KeyAction* findKeyAction(int code) {
  for (const KeyAction& a : keyTable())
    if (code >= a.first && code <= a.last) return &a;
  return nullptr;
}

bool macroKeyText(const Session& s, int code, std::string& text) {
  const KeyAction* a = findKeyAction(code);
  if (a == nullptr || (a->kind != K::functionKey && a->kind != K::altKey)) return false;
  return keyText(s, code, text, false);
}

bool keyText(const Session& s, int code, std::string& text, bool with3101) {
  const TerminalState& st = s.state;
  if (!editions::kVariant && with3101 && st.ibm3101On) {
    if (auto t = emulation::ibm3101KeyText(code)) {
      text = std::string(*t);
      return true;
    }
  }
  if (!editions::kVariant && !st.ibm3101On && s.platform.ansiMode() == platform::AnsiMode::bbs) {
    if (auto t = emulation::bbsKeyText(code)) {
      text = std::string(*t);
      return true;
    }
  }
  const KeyAction* a = findKeyAction(code);
  if (a == nullptr) return false;
  switch (a->kind) {
    case K::character:
      text = std::string(1, static_cast<char>(a->arg));
      return true;
    case K::functionKey:
      text = st.functionKeys[static_cast<size_t>(*keys::functionKeyIndex(code) - 1)];
      return true;
    case K::altKey:
      text = st.altKeys[static_cast<size_t>(code - a->first)];
      return true;
    case K::command:
      break;
  }
  return false;
}

namespace {

// A command never starts with a network line held by not reading: while it
// does not read the port the connection holds the remote by itself, and what
// the command waits for (the modem's answer, XMODEM blocks) is not kept back.
// A serial line keeps its XOFF until the loop's XON.
void releaseNetworkHold(Session& s) {
  if (s.serial().hasOwnFlowControl()) releaseRemote(s);
}

}  // namespace

DispatchResult dispatchExtendedKey(Session& s) {
  TerminalState& st = s.state;
  st.keyCode = 0;
  // In split-screen mode savedRow, savedCol already hold the window position.
  if (!st.splitScreenOn) rememberCursor(s);
  if (st.typedKeys.size() == 2) st.keyCode = static_cast<unsigned char>(st.typedKeys[1]);

  std::string text;
  if (keyText(s, st.keyCode, text)) {
    // An empty function-key or Alt-key string sends nothing.
    if (text.empty()) return DispatchResult::restart;
    st.typedKeys = std::move(text);
    return DispatchResult::text;
  }
  // The extras key is outside the table: the program's own additions.
  if (!editions::kVariant && st.typedKeys.size() == 2 && st.keyCode == menus::kExtrasKey) {
    runCommand(s, menus::showExtrasMenu);
    return DispatchResult::restart;
  }
  const KeyAction* a = st.typedKeys.size() == 2 ? findKeyAction(st.keyCode) : nullptr;
  if (a == nullptr || a->kind != K::command) return DispatchResult::restart;
  if (a->arg != 0) st.keyCode = a->arg;
  releaseNetworkHold(s);
  runCommand(s, a->command);
  return DispatchResult::restart;
}

}  // namespace terminal
