// The keyboard as the program sees it: PC keys, read without waiting.
#pragma once

#include <string>

namespace platform {

// A PC keyboard.  `poll` never waits and gives "" (no key), one character
// (an ordinary key: CR for Enter, BS for Backspace, ESC, TAB, control
// characters) or two characters, NUL followed by the scan code (an extended
// key: function keys, cursor keys, Alt and Ctrl combinations).
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual std::string poll() = 0;
};

// Builds the two-character form of an extended key.
inline std::string extendedKey(int scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

}  // namespace platform
