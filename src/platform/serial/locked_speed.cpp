// Splitting a device name from its locked line speed.
#include "platform/serial/locked_speed.h"

namespace platform {

std::optional<LockedDevice> splitLockedSpeed(std::string_view target) {
  // The last "@" splits, so a device name that contains "@" keeps it: "a@b@9600" gives path "a@b"
  // and speed 9600.
  const size_t at = target.rfind('@');
  if (at == std::string_view::npos) {
    if (target.empty()) return std::nullopt;
    return LockedDevice{std::string(target), 0};
  }
  const std::string_view path = target.substr(0, at);
  const std::string_view digits = target.substr(at + 1);
  // Seven digits at most (9,999,999) keep the accumulation below from overflowing an int before
  // the range check.
  if (path.empty() || digits.empty() || digits.size() > 7) return std::nullopt;
  int baud = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    baud = baud * 10 + (c - '0');
  }
  if (baud < kLowestLockedSpeed || baud > kHighestLockedSpeed) return std::nullopt;
  return LockedDevice{std::string(path), baud};
}

}  // namespace platform
