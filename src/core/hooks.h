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
// Defined in transfer/capture.cpp.
void captureBlock(Session& s, std::string_view block);

// Hands a received block to the IBM 3101 interpreter.  Not yet: the block is
// shown with LFs removed and DEL skipped, so nothing received is lost.
void ibm3101Receive(Session& s, std::string_view block);

// Sends records of a running text, binary or paced transmission until it
// ends or a key's command runs.  Defined in transfer/transmit.cpp.
void transmitPass(Session& s);

// The split-screen line editor for typedKeys; answers send or keyHandled.
// Defined in split_screen.cpp.
LoopStep splitLineEditor(Session& s);

// The Alt-key editor; answers receive (characters arrived) or start.
// Not yet: editing ends (start).
LoopStep altKeyEditor(Session& s);

// Loads the 40 function-key strings from quendix.key (creating the file when
// missing).  Not yet: the strings stay as they are.
void loadFunctionKeys(Session& s);

// Closes file slot 2 and reopens the capture file for appending when a
// capture runs.  Defined in transfer/capture.cpp.
void reopenCaptureFile(Session& s);

// Closes the work slot and gives it back to a running transmission.
// Defined in transfer/transmit.cpp.
void restoreWorkFile(Session& s);

}  // namespace core
