// The received-text pipeline: a block read from the line goes into the
// session log (the full edition's, when it runs), through the strip filter,
// into the capture, then to the reading in force (IBM 3101 mode, the
// ANSI-BBS screen or the classic reading with its escape collection).
#pragma once

namespace core {
struct Session;
}

namespace terminal {

// How processing a received block ended.
enum class BlockResult { displayed, handedTo3101 };

// The received-text rules for rxBlock: filter, capture, 3101 hand-off, LF
// removal and display with escape collection.
BlockResult processReceivedBlock(core::Session& s);

}  // namespace terminal
