// The terminal loop, pass by pass.
#include "terminal/loop.h"

#include "core/error_handler.h"
#include "core/flow_control.h"
#include "core/line_control.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/split_screen.h"
#include "core/status_row.h"
#include "core/text.h"
#include "dialing/closed_line.h"
#include "editions/edition.h"
#include "emulation/ansi.h"
#include "errors/place_guard.h"
#include "keys/alt_keys.h"
#include "platform/error.h"
#include "terminal/dispatch.h"
#include "terminal/display_pacing.h"
#include "terminal/received_text.h"
#include "transfer/capture.h"
#include "transfer/transmit.h"

namespace terminal {

using namespace core;

namespace {

// Internal steps of a pass beyond the public entry points.
enum class Step { start, keyPressed, typedText, afterTyped, send, keyHandled, receive, afterReceive };

Step toStep(LoopStep e) {
  switch (e) {
    case LoopStep::typedText:
      return Step::typedText;
    case LoopStep::send:
      return Step::send;
    case LoopStep::keyHandled:
      return Step::keyHandled;
    case LoopStep::receive:
      return Step::receive;
    case LoopStep::receiveWaiting:
      return Step::keyHandled;
    case LoopStep::start:
      break;
  }
  return Step::start;
}

// XON once the receive buffer has emptied (on a network line: reading goes
// on).  The variant edition lets the remote go on through its capture
// buffers, which may hold it a while longer.
void sendXon(Session& s) {
  if constexpr (editions::kVariant)
    transfer::letRemoteGoOn(s);
  else
    releaseRemote(s);
}

// XOFF while the receive buffer has little room (on a network line: the port
// stops reading): every time in the full edition, once until XON in the
// variant edition.
void sendXoff(Session& s) {
  if constexpr (editions::kVariant)
    holdRemoteOnce(s);
  else
    holdRemote(s, XonOwed::fromTheAttempt);
}

// Row 25 tells that typed text is dropped because the line is closed.
void showClosedLineNotice(Session& s) { showStatusNotice(s, dialing::kClosedLineNotice); }

// Characters waiting on the line; none while the port is closed.
int waitingChars(Session& s) { return s.serial().isOpen() ? s.serial().waiting() : 0; }

// A direct network line whose remote has closed: row 25 says so once, and
// typed text is no longer sent until Alt-H connects again.
void noteEndedConnection(Session& s) {
  if (s.line.directLineDown || !s.serial().connectionEnded()) return;
  s.line.directLineDown = true;
  showConnectionClosed(s);
}

// Row 25 tells what happened to the line itself (the device vanished, or came back).
void showLineNotice(Session& s) {
  if (!s.serial().isOpen()) return;
  std::string notice = s.serial().takeNotice();
  if (notice.empty()) return;
  showStatusNotice(s, notice);
}

}  // namespace

void terminalPass(Session& s, LoopStep entry) {
  TerminalState& st = s.state;
  platform::SerialPort& port = s.serial();
  bool busy = entry != LoopStep::start;
  // A pass for another screen that lets the line go on leaves the keys to it.
  const bool readsKeys = entry != LoopStep::receiveWaiting;
  Step step = toStep(entry);
  for (;;) {
    switch (step) {
      case Step::start:
        if (s.switches.transmitOn) {
          transfer::transmitPass(s);
          return;
        }
        if (s.switches.splitScreenOn && s.split.splitInput.empty()) s.split.splitInputCol = 1;
        st.typedKeys = pollKey(s);
        step = st.typedKeys.empty() ? Step::keyHandled : Step::keyPressed;
        break;

      case Step::keyPressed:
        busy = true;
        s.platform.speaker().stopMusic();  // the remote's music gives way to every key
        emulation::showActivePage(s);      // a key brings the user back to the page the program writes to
        if (st.typedKeys.size() > 1) {
          if (dispatchExtendedKey(s) == DispatchResult::restart) return;
          step = Step::typedText;
          break;
        }
        // A secret typed for the device (the modem asks for a password)
        // goes to it alone: no local echo, no printer copy, no split line.
        if (port.isOpen() && port.secretWanted()) {
          step = Step::send;
          break;
        }
        processTypedText(s);
        step = Step::afterTyped;
        break;

      case Step::typedText:                          // past the backspace rule
        if (port.isOpen() && port.secretWanted()) {  // a key's text typed as the secret
          step = Step::send;
          break;
        }
        processTypedTextFromMargin(s);
        step = Step::afterTyped;
        break;

      case Step::afterTyped:
        if (s.switches.splitScreenOn) {
          step = toStep(splitLineEditor(s));
          break;
        }
        if (st.typedKeys.size() == 1 && st.typedKeys[0] == ESC && s.switches.ibm3101On)
          st.typedKeys = "\x1BL";
        step = Step::send;
        break;

      case Step::send: {  // with the port closed typed text goes nowhere, with a notice
        errors::PlaceGuard guard(errors::Place::terminalSend);
        if (port.isOpen() && !st.typedKeys.empty() && !s.line.directLineDown) port.write(st.typedKeys);
        if (!port.isOpen() && !st.typedKeys.empty()) showClosedLineNotice(s);
        step = Step::keyHandled;
        break;
      }

      case Step::keyHandled: {
        const int waiting = waitingChars(s);
        showLineNotice(s);
        if (waiting == 0) {
          // A key read after a received block comes here after the buffer emptied: the
          // XON owed for an earlier XOFF still goes out, or the remote would
          // wait for ever.
          if (xonOwed(s)) {
            errors::PlaceGuard guard(errors::Place::terminalSend);
            sendXon(s);
          }
          noteEndedConnection(s);
          if (!busy) s.platform.idle(platform::kForever);
          return;
        }
        step = Step::receive;
        break;
      }

      case Step::receive: {
        busy = true;
        errors::PlaceGuard guard(errors::Place::terminalReceive);
        if (!port.isOpen()) {
          step = Step::afterReceive;
          break;
        }
        const int bps = pacing::speed(s);
        // Paced, the buffer drains slowly: one XOFF holds the remote until the XON.
        if (port.freeRoom() < kXoffRoom && !(bps > 0 && xonOwed(s))) sendXoff(s);
        if (port.empty()) {
          step = Step::afterReceive;
          break;
        }
        int take = port.waiting();
        if (bps > 0) {
          const platform::Micros now = s.platform.clock().now();
          platform::Micros due{0};
          take = pacing::charsDue(s.pacing, bps, now, take, due);
          if (take == 0) {
            // Nothing is due yet: wait for it (a key or the line may end the wait sooner).
            s.platform.idle(due - now);
            step = Step::afterReceive;
            break;
          }
        }
        take = pacing::untilSpeedChange(s, port.peek(take));
        if (s.switches.splitScreenOn) {
          s.console().locate(st.savedRow, st.savedCol);
          s.console().showCursor(false);
        }
        st.rxBlock = port.read(take);
        if (bps > 0) pacing::noteShown(s.pacing, take, port.empty());
        if (processReceivedBlock(s) == BlockResult::handedTo3101) return;
        if (s.switches.splitScreenOn) {
          st.savedRow = s.console().row();
          st.savedCol = s.console().col();
          s.console().locate(25, s.split.splitInputCol);
          s.console().showCursor(true);
        }
        if (s.switches.printoutOn) printCopyHandled(s, st.rxBlock);
        step = Step::afterReceive;
        break;
      }

      case Step::afterReceive:
        if (readsKeys && !s.altKeyEdit.altKeyEditing) {
          st.typedKeys = pollKey(s);
          if (!st.typedKeys.empty()) {
            step = Step::keyPressed;
            break;
          }
        }
        if (waitingChars(s) > 0) {
          const bool paced = pacing::speed(s) > 0;
          if (paced && xonOwed(s) && port.freeRoom() >= pacing::kPacedXonRoom) {
            errors::PlaceGuard guard(errors::Place::terminalSend);
            sendXon(s);
          }
          // Paced text takes turns with the Alt-key editor instead of keeping it waiting.
          if (!(paced && s.altKeyEdit.altKeyEditing)) {
            step = Step::receive;
            break;
          }
        } else if (xonOwed(s)) {
          errors::PlaceGuard guard(errors::Place::terminalSend);
          sendXon(s);
        }
        if (readsKeys && s.altKeyEdit.altKeyEditing) {
          st.savedRow = s.console().row();
          st.savedCol = s.console().col();
          LoopStep next = keys::altKeyEditor(s);
          if (next == LoopStep::receive) {
            step = Step::receive;
            break;
          }
        }
        return;
    }
  }
}

void runTerminalLoop(Session& s, LoopStep entry) {
  for (;;) {
    try {
      terminalPass(s, entry);
    } catch (const RestartLoop&) {
    } catch (const platform::PlatformError& e) {
      errors::Place place = errors::takeFailurePlace(errors::Place::terminalReceive);
      errors::Continuation c = handleError(s, e.code(), place, withReason(e.what()));
      if (c == errors::Continuation::captureEnding) {
        // A full disk while a capture runs ends it, whichever file was being
        // written; the capture is off before anything of its ending can fail.
        try {
          transfer::endCapture(s);
        } catch (const platform::PlatformError&) {
        }
        c = errors::Continuation::terminalLoop;
      }
      if (c != errors::Continuation::terminalLoop && c != errors::Continuation::returnToCaller) {
        try {
          goOn(c);
        } catch (const RestartLoop&) {
        }
      }
    }
    entry = LoopStep::start;
  }
}

}  // namespace terminal
