// The dispatcher and its key table.
#include "terminal/dispatch.h"

#include <array>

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
#include "menus/scrollback_review.h"
#include "platform/keyboard/scan_codes.h"
#include "terminal/command_keys.h"
#include "transfer/capture.h"
#include "transfer/transmit.h"

namespace terminal {

using namespace core;

namespace {

using namespace platform::scan;
using disk::deleteFile;
using disk::screenDump;
using disk::specifyDirectory;
using disk::viewFile;
using transfer::startReceive;
using transfer::startTransmit;

// What the table does with a key.
enum class KeyActionKind {
  character,    // text: one character
  functionKey,  // text: the string of keys::functionKeyIndex(code)
  altKey,       // text: altKeys[code - first]
  command,      // runs `command`
};
using K = KeyActionKind;

// The editions that have a key.
enum class Editions { both, fullOnly, variantOnly };

// One row of the key table: a range of extended codes and its action.
struct KeyAction {
  int first;
  int last;
  KeyActionKind kind;
  char character;  // what a character key sends
  void (*command)(Session&);
  Editions editions;
};

// The rows of each kind: a key that sends a character, a range of function
// keys or Alt keys that send their strings, keys that run a command.
constexpr KeyAction sends(int code, char character) {
  return {code, code, K::character, character, nullptr, Editions::both};
}
constexpr KeyAction functionKeys(int first, int last) {
  return {first, last, K::functionKey, 0, nullptr, Editions::both};
}
constexpr KeyAction altKeys(int first, int last) {
  return {first, last, K::altKey, 0, nullptr, Editions::both};
}
constexpr KeyAction runs(int first, int last, void (*command)(Session&), Editions editions = Editions::both) {
  return {first, last, K::command, 0, command, editions};
}
constexpr KeyAction runs(int code, void (*command)(Session&), Editions editions = Editions::both) {
  return runs(code, code, command, editions);
}

// The commands that write to the line start only when it can be opened: on
// a line left closed with parameters the port refuses they say so instead.
// Ending a running receive or transmit is always possible.
void receiveCommand(Session& s) {
  if (!s.switches.captureOn && dialing::refuseOnUnusableLine(s)) return;
  startReceive(s);
}
void transmitCommand(Session& s) {
  if (!s.switches.transmitOn && dialing::refuseOnUnusableLine(s)) return;
  startTransmit(s);
}
void breakCommand(Session& s) {
  if (dialing::refuseOnUnusableLine(s)) return;
  sendBreak(s);
}

constexpr Editions kOtherEdition = editions::kVariant ? Editions::fullOnly : Editions::variantOnly;

// The key table, in the order it is searched.  The variant edition has no
// hang-up, split screen, IBM 3101 mode, silent mode, Alt-G or Alt-key files,
// and sets an Alt key with Alt-= (Shift-Tab means nothing there).
constexpr std::array kKeyTable{
    sends(kLeft, 29),
    sends(kRight, 28),
    functionKeys(kF1, kF10),
    functionKeys(kAltF1, kAltF10),
    functionKeys(kShiftF1, kShiftF10),
    functionKeys(kCtrlF1, kCtrlF10),
    altKeys(kAlt1, kAlt0),
    runs(kAltH, dialing::hangUpCommand, Editions::fullOnly),
    runs(kHome, showCommandSummary),
    runs(kAltR, receiveCommand),  // receive / end the capture
    runs(kPgDn, receiveCommand),
    runs(kAltV, viewFile),
    runs(kAltT, transmitCommand),  // transmit / end the transmit
    runs(kPgUp, transmitCommand),
    runs(kAltP, menus::parametersCommand),
    runs(kAltD, dialing::showDirectory),
    runs(kAltJ, kAltK, keys::showFunctionKeyDirectory),
    runs(kShiftTab, keys::beginAltKeyEdit, Editions::fullOnly),
    runs(kAltEquals, keys::beginAltKeyEdit, Editions::variantOnly),
    runs(kAltE, toggleEcho),
    runs(kAltM, toggleMessages),
    runs(kCtrlPrtSc, togglePrintout),
    runs(kCtrlPgUp, togglePrintout),
    runs(kAltZ, dialing::showCallTime),
    runs(kAltQ, redialCommand),
    runs(kAltS, screenDump),
    runs(kAltF, menus::showDefaultsEditor),
    runs(kAltX, exitQuestion),
    runs(kAltL, loggedDriveCommand),
    runs(kAltY, deleteFile),
    runs(kAltC, clearScreenCommand),
    runs(kAltW, marginWidthCommand),
    runs(kCtrlEnd, breakCommand),
    runs(kCtrlHome, toggleSplitScreen, Editions::fullOnly),
    runs(kAltG, specifyDirectory, Editions::fullOnly),
    runs(kAltI, keys::loadAltKeys, Editions::fullOnly),
    runs(kAltU, keys::saveAltKeys, Editions::fullOnly),
    runs(kAltO, emulation::toggleIbm3101, Editions::fullOnly),
    runs(kAltB, toggleSilent, Editions::fullOnly),
    runs(kAltA, noCommand, Editions::fullOnly),
};

// The table's row for a code in the edition being built, or nullptr when
// the key has no meaning.
const KeyAction* findKeyAction(int code) {
  for (const KeyAction& a : kKeyTable)
    if (a.editions != kOtherEdition && code >= a.first && code <= a.last) return &a;
  return nullptr;
}

// Runs a command.  In split-screen mode the cursor waits on row 25 while the
// terminal window's position is kept in savedRow, savedCol: the command
// writes in the window from there, and afterwards the window position is
// kept again and the cursor goes back to the input line, so neither the
// command's lines nor later received text land on row 25.
void runCommand(Session& s, void (*command)(Session&)) {
  const bool split = s.switches.splitScreenOn && command != toggleSplitScreen;
  if (split) restoreCursor(s);
  // A failure no step of the command names is reported as the command's.
  errors::PlaceGuard guard(errors::Place::command);
  command(s);
  if (split && s.switches.splitScreenOn) {
    rememberCursor(s);
    s.console().locate(25, s.split.splitInputCol);
    s.console().showCursor(true);
  }
}

}  // namespace

bool macroKeyText(const Session& s, int code, std::string& text) {
  const KeyAction* a = findKeyAction(code);
  if (a == nullptr || (a->kind != K::functionKey && a->kind != K::altKey)) return false;
  return keyText(s, code, text, false);
}

bool keyText(const Session& s, int code, std::string& text, bool with3101) {
  if (!editions::kVariant && with3101 && s.switches.ibm3101On) {
    if (auto t = emulation::ibm3101KeyText(code)) {
      text = std::string(*t);
      return true;
    }
  }
  if (!editions::kVariant && !s.switches.ibm3101On && s.platform.ansiMode() == platform::AnsiMode::bbs) {
    if (auto t = emulation::bbsKeyText(code)) {
      text = std::string(*t);
      return true;
    }
  }
  const KeyAction* a = findKeyAction(code);
  if (a == nullptr) return false;
  switch (a->kind) {
    case K::character:
      text = std::string(1, a->character);
      return true;
    case K::functionKey:
      text = s.macros.functionKeys[static_cast<size_t>(*keys::functionKeyIndex(code) - 1)];
      return true;
    case K::altKey:
      text = s.macros.altKeys[static_cast<size_t>(code - a->first)];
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
  // In split-screen mode savedRow, savedCol already hold the window position.
  if (!s.switches.splitScreenOn) rememberCursor(s);
  // A key report that is not two characters has no code.
  const bool hasCode = st.typedKeys.size() == 2;
  int code = hasCode ? static_cast<unsigned char>(st.typedKeys[1]) : 0;
  // Shift-PgUp reviews the scrollback at the terminal (the full edition);
  // in IBM 3101 mode, while a transmission runs and in the variant it is PgUp.
  if (hasCode && code == kShiftPgUp) {
    if (!editions::kVariant && !s.switches.ibm3101On && !s.switches.transmitOn) {
      runCommand(s, menus::reviewScrollback);
      return DispatchResult::restart;
    }
    code = kPgUp;
    st.typedKeys = platform::extendedKey(kPgUp);
  }

  std::string text;
  if (keyText(s, code, text)) {
    // An empty function-key or Alt-key string sends nothing.
    if (text.empty()) return DispatchResult::restart;
    st.typedKeys = std::move(text);
    return DispatchResult::text;
  }
  // The extras key (F12) is outside the table: the program's own additions.
  if (!editions::kVariant && hasCode && code == kF12) {
    runCommand(s, menus::showExtrasMenu);
    return DispatchResult::restart;
  }
  const KeyAction* a = hasCode ? findKeyAction(code) : nullptr;
  if (a == nullptr || a->kind != K::command) return DispatchResult::restart;
  releaseNetworkHold(s);
  runCommand(s, a->command);
  return DispatchResult::restart;
}

}  // namespace terminal
