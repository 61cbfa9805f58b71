// Hang-up and redial on a line that cannot be opened.
#include "dialing/closed_line.h"

#include <string>

#include "core/line_control.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "platform/error.h"
#include "platform/serial/open_string.h"

namespace dialing {

// An open port is always usable. For a closed one, only parsing is tried, not opening, and a parse
// failure makes it unusable.
bool lineUnusable(core::Session& s) {
  if (s.serial().isOpen()) return false;
  try {
    platform::parseOpenString(s.applied.portOpenString);
    return false;
  } catch (const platform::PlatformError&) {
    return true;
  }
}

// Beeps, starts a new line, names the parameters and the open string that cannot be opened, then
// shows kProceedText.
void showNoLine(core::Session& s, std::string_view whose, std::string_view openString) {
  core::beep(s);
  core::newLine(s);
  core::showLine(s, "*** No line: the parameters " + std::string(whose) + " (" + std::string(openString) +
                        ") cannot be opened");
  core::showLine(s, core::kProceedText);
}

// Callers return at once when this gives true.
bool refuseOnUnusableLine(core::Session& s) {
  if (!lineUnusable(s)) return false;
  showNoLine(s, "in force", s.applied.portOpenString);
  return true;
}

void hangUpCommand(core::Session& s) {
  // The hang-up is not attempted on an unusable line, and only the refusal message is shown.
  if (refuseOnUnusableLine(s)) return;
  core::hangUp(s);
}

}  // namespace dialing
