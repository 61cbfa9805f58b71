// The whole program: start-up, then the terminal loop, until the program ends.
#include "terminal/program.h"

#include <exception>
#include <new>

#include "core/error_handler.h"
#include "core/session.h"
#include "emulation/reading.h"
#include "errors/place_guard.h"
#include "platform/error.h"
#include "terminal/dispatch.h"
#include "terminal/loop.h"
#include "terminal/startup.h"
#include "transfer/capture.h"
#include "transfer/ymodem.h"

namespace terminal {

using namespace core;

namespace {

// Start-up and the loop; a failure that escapes start-up goes through the error rules.
[[noreturn]] void runFrom(Session& s, StartStep from) {
  try {
    startUp(s, from);
  } catch (const RestartLoop&) {
  } catch (const platform::PlatformError& e) {
    errors::Place place = errors::takeFailurePlace(errors::Place::startUp);
    errors::Continuation c = handleError(s, e.code(), place, withReason(e.what()));
    if (c == errors::Continuation::restartFromSettings || c == errors::Continuation::restartFromFunctionKeys)
      goOn(c);
    // Every other continuation goes on at the terminal loop.
  }
  runTerminalLoop(s);
}

}  // namespace

const TerminalLinks& sessionLinks() {
  static const TerminalLinks links{
      .pass = terminalPass,
      .dispatchKey = dispatchExtendedKey,
      .macroKeyText = macroKeyText,
      .reopenCaptureFile = transfer::reopenCaptureFile,
      .extraTransfer = transfer::runExtraTransfer,
  };
  return links;
}

int runProgram(platform::Platform& platform) {
  Session s(platform, sessionLinks());
  // Telnet hosts are told the terminal type of the reading chosen at start.
  emulation::announceReading(s);
  StartStep from = StartStep::notice;
  try {
    for (;;) {
      try {
        runFrom(s, from);
      } catch (const RestartStartUp& r) {
        from = r.from;
      } catch (const std::bad_alloc&) {
        endNonRecoverable(s, platform::err::kOutOfMemory, errors::currentPlace());
      } catch (const std::exception& e) {
        // A fault of the program itself: it ends as non-recoverable, never aborts.
        endNonRecoverable(s, platform::err::kIllegalFunctionCall, errors::currentPlace(), e.what());
      }
    }
  } catch (const ProgramExit& e) {
    if (!e.report.empty()) platform.reportFailure(e.report);
    return e.status;
  }
}

}  // namespace terminal
