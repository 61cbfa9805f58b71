// A serial device named with a locked line speed: "/dev/ttyUSB0@115200".
//
// The classic modem practice: the host device runs at the locked speed
// whatever speed the program sets, while parity, data bits and stop bits
// still follow the program.  A name without "@" has no locked speed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The lowest and highest speeds a device may be locked at.
inline constexpr int kLowestLockedSpeed = 50;
inline constexpr int kHighestLockedSpeed = 4'000'000;

struct LockedDevice {
  std::string path;  // the device as named, without the speed
  int baud = 0;      // 0 = not locked: the program's speed is used
  bool operator==(const LockedDevice&) const = default;
};

// Splits "DEV@SPEED" at its last "@"; a name without "@" is not locked.
// nullopt when the device is empty or the speed is not a decimal number in
// the range above.
std::optional<LockedDevice> splitLockedSpeed(std::string_view target);

}  // namespace platform
