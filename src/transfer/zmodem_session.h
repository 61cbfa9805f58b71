// ZMODEM on the line: the receive of a batch a remote sender starts, and
// the send of files to a remote receiver that announced itself.  Both run
// the cores of zmodem_protocol.h with the line switched to 8N1, show one
// progress line per file (updated in place), and end on Esc or Alt-R with
// the protocol's cancel.  A silent line is asked again every 10 seconds; six
// silences in a row end the transfer.  A failure (the disk full, a file that
// cannot be made, the line lost, a cancel from either side) ends the
// transfer with the cancel and a "FAILED: reason" line; a partial file stays
// as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {
struct Session;
}

namespace transfer {

// Receives every file of the batch into the logged drive's directory.
// `start` holds what came from the sender's first header on.  Returns what
// the line brought after the session ended (text for the terminal).
std::string zmodemReceive(core::Session& s, std::string_view start);

// Asks for the files ("   specification:", wild cards allowed) and sends
// them.  `start` holds what came from the receiver's first header on.
// Returns what the line brought after the session ended.
std::string zmodemSend(core::Session& s, std::string_view start);

// The progress line's text: "ZMODEM receive NAME  123 bytes  456 B/s  0 errors".
std::string zmodemProgressText(std::string_view verb, std::string_view name, uint64_t bytes, uint64_t rate,
                               int errors);

}  // namespace transfer
