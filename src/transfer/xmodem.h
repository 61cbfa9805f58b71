// XMODEM (checksum) receive and transmit loops, run inside the receive and
// transmit commands.
#pragma once

#include <cstdint>
#include <functional>

namespace core {
struct Session;
}
namespace platform {
class RandomFile;
}

namespace transfer {

// How a transmit ended: the receiver acknowledged the end of the file, or the
// transfer was cancelled (by either side or by the retry limits).
enum class XmodemEnd { done, cancelled };

// Receives into `file` (emptied and open for random access with 128-byte
// records, captureOn set).  Switches the line to 8N1 and back and shows its
// ending; the caller then runs stopReceive.
void xmodemReceive(core::Session& s, platform::RandomFile& file);
// The same into a file made when the first good block has arrived: `open`
// gives it then (so an existing file keeps its content until the sender has
// really started), and is not called when no block arrives.
void xmodemReceive(core::Session& s, const std::function<platform::RandomFile&()>& open);

// Sends `file` (open for random access, `fileLength` bytes, transmitOn set,
// row 25 already showing "  # of blocks:").  Switches the line to 8N1 and
// back and shows its ending; the caller closes the work slot and runs
// endTransmit (done) or terminateTransmit (cancelled).
XmodemEnd xmodemTransmit(core::Session& s, platform::RandomFile& file, uint64_t fileLength);

}  // namespace transfer
