// The dispatcher of extended keys (function keys, cursor keys, Alt and Ctrl
// combinations).  It either turns the key into text for the line or runs a
// command.
//
// Not yet filled in: every key is ignored and the terminal loop restarts.
#pragma once

namespace core {

struct Session;

enum class DispatchResult {
  text,     // typedKeys holds the key's text: go on at the typed-text entry
  restart,  // a command ran (or the key was ignored): restart the terminal loop
};

// Dispatches the extended key in typedKeys (NUL + scan code).
DispatchResult dispatchExtendedKey(Session& s);

}  // namespace core
