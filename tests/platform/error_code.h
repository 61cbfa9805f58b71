// The code of the platform error an action throws, for the platform's tests.
#pragma once

#include <functional>

#include "platform/error.h"

namespace platform::testing {

// The code of the PlatformError `action` throws; 0 when it throws none.
inline int codeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const PlatformError& e) {
    return e.code();
  }
  return 0;
}

}  // namespace platform::testing
