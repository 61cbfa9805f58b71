// What the layer that composes the features lends them through the session:
// a feature that must go on with the terminal loop (the Alt-key editor, a
// running transmission) or hand a key to the dispatcher reaches them here,
// without knowing the layer above it.  The composing layer fills the links
// in when it builds a session (terminal::linkSession).
#pragma once

#include <string>

namespace core {

struct Session;

// Where a pass of the terminal loop begins: the first step or one of the
// entry points other features continue at.
enum class LoopStep {
  start,       // restart the loop
  typedText,   // past the backspace rule: text made by an extended key
  send,        // send typedKeys
  keyHandled,  // the end of key handling
  receive,     // read and show what waits in the receive buffer
  // read and show what waits, with flow control as ever, and return without
  // reading a key: for a screen of the program's own that lets the line go on
  receiveWaiting,
};

// What the dispatcher made of an extended key.
enum class DispatchResult {
  text,     // typedKeys holds the key's text: go on at the typed-text entry
  restart,  // a command ran (or the key was ignored): restart the terminal loop
};

// The file transfers the extras menu starts (they live in a layer above it).
enum class ExtraTransfer { ymodemReceive, ymodemSend, xmodemCrcReceive, xmodem1kSend };

struct TerminalLinks {
  // Runs one pass of the terminal loop from an entry step; returns when the
  // loop restarts.
  void (*pass)(Session& s, LoopStep entry) = nullptr;
  // Dispatches the extended key in typedKeys (NUL + scan code).
  DispatchResult (*dispatchKey)(Session& s) = nullptr;
  // The string of a function key or Alt key, whatever the mode; false for
  // any other key.
  bool (*macroKeyText)(const Session& s, int code, std::string& text) = nullptr;
  // Reopens the capture file for appending after a command used its slot.
  void (*reopenCaptureFile)(Session& s) = nullptr;
  // Runs one of the extras menu's transfers.
  void (*extraTransfer)(Session& s, ExtraTransfer which) = nullptr;
};

}  // namespace core
