// The renderer: the bytes that turn what the host terminal shows into a frame.
//
// A `Frame` is everything that is seen: the visual page, the cursor, the
// border colour, and the size of the host terminal.  `render(last, next)` is a
// pure function returning the bytes (VT100/xterm control sequences and UTF-8
// glyphs) that change a host terminal showing `last` into one showing `next`.
// It sends only what changed, with cheap cursor moves and colour changes only
// where the attribute changes, and scrolls the host's rows when the window
// (rows 1-24) scrolled.
//
// Geometry: the 80x25 screen is centred in the host terminal and the rest of
// the host terminal is painted in the border colour.  A host terminal smaller
// than 80x25 shows a message naming the size it needs instead; the frame after
// it grows is a full redraw.  A `last` frame with a host size of 0 (nothing
// drawn yet, or the host screen is in an unknown state) forces a full redraw.
//
// The host terminal is assumed to be in its usual modes (origin mode off);
// nothing depends on auto-wrap, and no CR or LF is sent, so output
// post-processing of the tty does not matter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/console.h"

namespace platform {

// Everything the host terminal shows for one screen state.
struct Frame {
  Page page{};
  int cursorRow = 1;  // 1-25
  int cursorCol = 1;  // 1-80
  bool cursorVisible = true;
  int border = 0;              // 0-15
  bool blinkAsBright = false;  // iCE colours: bit 7 of an attribute is a bright background, not blink
  int hostRows = 0;            // size of the host terminal; 0 = nothing drawn yet
  int hostCols = 0;
  bool operator==(const Frame&) const = default;
};

// The frame for the console's visual page on a host terminal of the given size.
Frame frameOf(const Console& console, int hostRows, int hostCols);

// Where the 80x25 screen sits in the host terminal (0-based offsets).
struct Placement {
  int top = 0;
  int left = 0;
  bool operator==(const Placement&) const = default;
};

// True when a host terminal of this size can show the whole 80x25 screen.
constexpr bool fitsScreen(int hostRows, int hostCols) { return hostRows >= kRows && hostCols >= kCols; }

// The screen centred in a host terminal that fits it.
constexpr Placement placeScreen(int hostRows, int hostCols) {
  return {(hostRows - kRows) / 2, (hostCols - kCols) / 2};
}

// The text shown on a host terminal that is too small.
std::string tooSmallMessage(std::string_view program, int hostRows, int hostCols);

// The ANSI colour index (0-7) of a PC colour 0-7 (the PC has blue in bit 0, ANSI has red).
constexpr int ansiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

// The bytes that change a host terminal showing `last` into one showing `next`.
// `program` names the program in the too-small message.
std::string render(const Frame& last, const Frame& next, std::string_view program = "quendix");

}  // namespace platform
