// The dispatcher, not yet filled in: keys are ignored.
#include "core/dispatch.h"

#include "core/session.h"

namespace core {

DispatchResult dispatchExtendedKey(Session& s) {
  s.state.keyCode = s.state.typedKeys.size() == 2 ? static_cast<unsigned char>(s.state.typedKeys[1]) : 0;
  return DispatchResult::restart;
}

}  // namespace core
