// The points where the features join the session core: plain functions
// called by the terminal loop, the text rules or start-up, each defined in
// its feature's folder (noted on each).
#pragma once

#include <string_view>

namespace core {

struct Session;
enum class LoopStep;

// Writes a received block to the capture file (filter applied, LFs kept).
// Defined in transfer/capture.cpp.
void captureBlock(Session& s, std::string_view block);

// Sends records of a running text, binary or paced transmission until it
// ends or a key's command runs.  Defined in transfer/transmit.cpp.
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
// capture runs.  Defined in transfer/capture.cpp.
void reopenCaptureFile(Session& s);

// Closes the work slot and gives it back to a running transmission.
// Defined in transfer/transmit.cpp.
void restoreWorkFile(Session& s);

}  // namespace core
