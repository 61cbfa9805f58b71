// The screen's size and its cell: a code page 437 character and a PC attribute.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kPages = 4;

// One character cell.
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// Builds an attribute byte from a foreground 0-31 (16 and up blink) and a background 0-15.
constexpr uint8_t makeAttr(int fg, int bg) {
  return static_cast<uint8_t>((fg & 0x0F) | ((bg & 0x07) << 4) | ((fg & 0x10) ? 0x80 : 0));
}

}  // namespace platform
