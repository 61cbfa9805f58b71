// Flow control of the remote (see flow_control.h).
#include "core/flow_control.h"

#include "core/session.h"

namespace core {

bool xonOwed(Session& s) { return s.flow.xoffSent && s.serial().isOpen(); }

void holdRemote(Session& s, XonOwed owed) {
  // With fromTheAttempt the flag is set before the send, so a send that throws still leaves an XON
  // owed; with onceSent only the line after the send sets it.
  if (owed == XonOwed::fromTheAttempt) s.flow.xoffSent = true;
  s.serial().holdRemote();
  s.flow.xoffSent = true;
}

void holdRemoteOnce(Session& s) {
  if (s.flow.xoffSent || !s.serial().isOpen()) return;
  holdRemote(s);
}

void releaseRemote(Session& s) {
  if (!xonOwed(s)) return;
  // Cleared before sending, so a failed XON leaves none owed.
  s.flow.xoffSent = false;
  s.serial().releaseRemote();
}

void keepXonOwed(Session& s) { s.flow.xoffSent = true; }

}  // namespace core
