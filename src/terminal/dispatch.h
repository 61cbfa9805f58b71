// The dispatcher of extended keys (function keys, cursor keys, Alt and Ctrl
// combinations): it either turns the key into text for the line or runs a
// command.
//
// Data model: constexpr tables.  In IBM 3101 mode the 3101 key table
// (emulation/ibm3101_keys.h) is consulted first; otherwise, while the ANSI-BBS
// reading is in force, its cursor keys (emulation::bbsKeyText); then the general table of
// key-code ranges, each giving a character, a function-key or Alt-key string,
// or a command routine.  The first match wins; a key in neither table is
// ignored, except the extras key (F12, menus::showExtrasMenu), which opens the
// program's extras menu in the full edition.  keyCode is the scan code of the key, except that PgDn and PgUp
// are normalised to the codes of Alt-R (19) and Alt-T (20), so that the
// transfers see one code for each pair of keys.
#pragma once

#include <string>

#include "core/links.h"

namespace core {
struct Session;
}

namespace terminal {

using core::DispatchResult;
using core::Session;

// What the general table does with a key.
enum class KeyActionKind {
  character,    // text: one character (`arg`)
  functionKey,  // text: the string of keys::functionKeyIndex(code) (`arg`: the index before the first)
  altKey,       // text: altKeys[code - first]
  command,      // runs `command`; keyCode becomes `arg` when arg is not 0
};

// One row of the general table: a range of extended codes and its action.
struct KeyAction {
  int first;
  int last;
  KeyActionKind kind;
  int arg;
  void (*command)(Session&);
};

// The general table's row for a code, or nullptr when the key has no meaning.
const KeyAction* findKeyAction(int code);

// The text an extended key stands for, as the dispatcher would send it, or
// nothing when the key is a command or has no meaning.  Looks at ibm3101On
// (unless `with3101` is false), the reading in force, functionKeys and altKeys.
bool keyText(const Session& s, int code, std::string& text, bool with3101 = true);

// The string of a function key or Alt key, whatever the mode: the 3101 key
// codes are never given.  False for any other key.
bool macroKeyText(const Session& s, int code, std::string& text);

// Dispatches the extended key in typedKeys (NUL + scan code).
DispatchResult dispatchExtendedKey(Session& s);

}  // namespace terminal
