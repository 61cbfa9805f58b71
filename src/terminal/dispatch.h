// The dispatcher of extended keys (function keys, cursor keys, Alt and Ctrl
// combinations): it either turns the key into text for the line or runs a
// command.
//
// Data model: constexpr tables.  In IBM 3101 mode the 3101 key table
// (emulation/ibm3101_keys.h) is consulted first; otherwise, while the ANSI-BBS
// reading is in force, its cursor keys (emulation::bbsKeyText); then the key
// table: ranges of extended codes, each giving a character, a function-key or
// Alt-key string, or a command routine, and the editions that have it.  The
// first match wins; a key in neither table is ignored, except the extras key
// (F12, menus::showExtrasMenu), which opens the program's extras menu in the
// full edition.
#pragma once

#include <string>

#include "core/links.h"

namespace core {
struct Session;
}

namespace terminal {

using core::DispatchResult;
using core::Session;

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
