// The joining points of later features, each doing the least that keeps the
// program whole until its feature lands.
#include "core/hooks.h"

#include <algorithm>

#include "core/loop.h"
#include "core/session.h"
#include "core/text.h"

namespace core {

void captureBlock(Session& s, std::string_view block) {
  (void)s;
  (void)block;
}

void transmitPass(Session& s) { s.state.transmitOn = false; }

void reopenCaptureFile(Session& s) { (void)s; }

void restoreWorkFile(Session& s) { (void)s; }

}  // namespace core
