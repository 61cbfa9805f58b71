// The exit path.
#include "core/exit.h"

#include <utility>

#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "core/text.h"
#include "editions/edition.h"
#include "platform/error.h"

namespace core {

namespace {
constexpr platform::Micros kExitLineLimit = std::chrono::milliseconds(500);
}  // namespace

void exitQuestion(Session& s) {
  for (;;) {
    beep(s);
    s.console().clear();
    showLine(s, "===EXIT TO DOS===");
    newLine(s);
    showLine(s, "WARNING!  If you proceed you will terminate the program.");
    showText(s, "Do you want to do this (y/n)?");
    const std::string answer = toCapitals(s.platform.waitKey());
    // The variant edition asks once: any key but Y goes back to the terminal.
    if (answer == "N" || (editions::kVariant && answer != "Y")) {
      newLine(s);
      showLine(s, kProceedText);
      return;
    }
    if (answer == "Y") exitProgram(s, 0);
  }
}

void exitProgram(Session& s, int status, std::string report) {
  try {
    newLine(s);
    newLine(s);
    showLine(s, "(returning to DOS)");
  } catch (const platform::PlatformError&) {
  }
  if constexpr (editions::kVariant) {
    // The variant edition waits 50 ticks and ends: no "ATZ", the screen
    // keeps its colours and text.  The host terminal is still given back as
    // it was when the program ends, as in the full edition.
    try {
      pause(s, 50);
      pause(s, 1);
    } catch (const platform::PlatformError&) {
    }
    s.closeAllFiles();
    throw ProgramExit{status, std::move(report)};
  }
  // "ATZ" resets the modem; a direct network connection has none.  The
  // line gets half a second to take it and half a second to let it leave,
  // so exit never hangs on a peer that reads nothing.
  try {
    platform::SerialPort& port = s.serial();
    port.finishAndClose(port.isDirectConnection() ? "" : "ATZ\r", kExitLineLimit);
  } catch (const platform::PlatformError&) {
  }
  try {
    s.console().setColours(7, 0);
    s.console().setBorder(0);
    s.console().clear();
  } catch (const platform::PlatformError&) {
  }
  s.closeAllFiles();
  throw ProgramExit{status, std::move(report)};
}

}  // namespace core
