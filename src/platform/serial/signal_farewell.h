// The last words on the line when a signal ends the process in the middle of
// a transfer: the bytes that cancel it for the peer (CAN CAN for XMODEM),
// written by the ending-signal handler straight to the line's descriptor.
//
// The state lives in lock-free statics that the handler may read: the
// descriptor (-1 for none) and up to kMaxFarewell bytes.
#pragma once

#include <string_view>

namespace platform {

inline constexpr size_t kMaxFarewell = 16;

// The bytes to send should a signal end the process now ("" for none, cut to
// kMaxFarewell), and the descriptor they go to (-1 for none).
void setLineFarewell(int fd, std::string_view bytes);
// The descriptor only (the line was reopened); the bytes stay.
void setLineFarewellDescriptor(int fd);
// Writes the bytes, once, without waiting for a line that takes nothing.
// Async-signal-safe.
void sayLineFarewellFromSignal();

}  // namespace platform
