// The points where later features join the session core.  Each is a plain
// function called by the terminal loop, the text rules or start-up; until its
// feature lands it does the least that keeps the program whole (noted on
// each).
#pragma once

#include <string_view>

namespace core {

struct Session;
enum class LoopStep;

// Writes a received block to the capture file (filter applied, LFs kept).
// Not yet: nothing is written.
void captureBlock(Session& s, std::string_view block);

// One pass of a running transmit.  Not yet: the transmit is ended.
void transmitPass(Session& s);

// The split-screen line editor for typedKeys; answers send or keyHandled.
// Defined in split_screen.cpp.
LoopStep splitLineEditor(Session& s);

// The Alt-key editor; answers receive (characters arrived) or start (the
// key was stored).  Defined in keys/alt_keys.cpp.
LoopStep altKeyEditor(Session& s);

// Loads the 40 function-key strings from quendix.key (creating the file when
// missing).  Defined in keys/function_keys.cpp.
void loadFunctionKeys(Session& s);

// Closes file slot 2 and reopens the capture file for appending when a
// capture runs.  Not yet: nothing to reopen.
void reopenCaptureFile(Session& s);

// Gives the work slot back to a running transmission after printout has
// been switched off.  Not yet: no transmission holds it.
void restoreWorkFile(Session& s);

}  // namespace core
