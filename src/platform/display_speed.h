// The display speed: received text shown at a modem's pace, ten bits a
// character, for ANSI animations drawn to be watched at 2400 bps.  0 shows
// text as fast as it comes (the default).  The real platform takes it from
// QUENDIX_DISPLAY_SPEED when the program starts; the extras menu and the
// remote (CTerm's ESC [ Ps1 ; Ps2 * r) change it while the program runs.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The speeds offered, in bits per second.
inline constexpr std::array<int, 13> kDisplaySpeeds{300,   600,   1200,  2400,  4800,  9600,  14400,
                                                    19200, 28800, 38400, 57600, 76800, 115200};

// Bits a character takes on the line: a start bit, eight data bits, a stop bit.
inline constexpr int kBitsPerChar = 10;

// The speed a value names: "off", "0" or "" for none (0), or one of
// kDisplaySpeeds; nullopt for anything else.
inline std::optional<int> parseDisplaySpeed(std::string_view value) {
  if (value.empty() || value == "off" || value == "OFF" || value == "0") return 0;
  if (value.size() > 6) return std::nullopt;
  int bps = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    bps = bps * 10 + (c - '0');
  }
  for (int speed : kDisplaySpeeds)
    if (speed == bps) return bps;
  return std::nullopt;
}

// How a speed is named to the user: "off" or "2400 bps".
inline std::string displaySpeedName(int bps) { return bps == 0 ? "off" : std::to_string(bps) + " bps"; }

// The speed after `bps` in the extras menu's cycle: off, 300, ..., 115200, off.
inline int nextDisplaySpeed(int bps) {
  for (int speed : kDisplaySpeeds)
    if (speed > bps) return speed;
  return 0;
}

}  // namespace platform
