// Flow control of the remote (see flow_control.h).
#include "core/flow_control.h"

#include "core/session.h"

namespace core {

bool xonOwed(Session& s) { return s.state.xoffSent && s.serial().isOpen(); }

void holdRemote(Session& s, XonOwed owed) {
  if (owed == XonOwed::fromTheAttempt) s.state.xoffSent = true;
  s.serial().holdRemote();
  s.state.xoffSent = true;
}

void holdRemoteOnce(Session& s) {
  if (s.state.xoffSent || !s.serial().isOpen()) return;
  holdRemote(s);
}

void releaseRemote(Session& s) {
  if (!xonOwed(s)) return;
  s.state.xoffSent = false;
  s.serial().releaseRemote();
}

void keepXonOwed(Session& s) { s.state.xoffSent = true; }

}  // namespace core
