// Switching the reading of received text.
#include "emulation/reading.h"

#include "core/screen.h"
#include "core/session.h"
#include "editions/edition.h"
#include "platform/modem/telnet.h"

namespace emulation {

using core::Session;

// The edition check comes first, so in the variant edition even the ANSI-BBS reading announces
// "DUMB"; in other editions every mode other than bbs also gives "DUMB".
std::string_view terminalTypeFor(platform::AnsiMode mode) {
  if (editions::kVariant) return "DUMB";
  return mode == platform::AnsiMode::bbs ? "ANSI" : "DUMB";
}

std::string_view readingName(platform::AnsiMode mode) {
  return mode == platform::AnsiMode::bbs ? "ANSI-BBS" : "classic";
}

void announceReading(Session& s) {
  platform::modem::setAnnouncedTerminalType(emulation::terminalTypeFor(s.platform.ansiMode()));
}

void setReading(Session& s, platform::AnsiMode mode) {
  s.platform.setAnsiMode(mode);
  s.state.escapeCollecting = false;
  s.state.escBuffer.clear();
  s.bbs = platform::BbsTerminal{};
  s.console().setBlinkAsBrightBackground(false);  // iCE colours belong to the screen that set them
  setNormalColours(s);
  // announceReading reads the mode back from s.platform, so it has to run after setAnsiMode;
  // called earlier, it would announce the type of the old reading.
  announceReading(s);
}

}  // namespace emulation
