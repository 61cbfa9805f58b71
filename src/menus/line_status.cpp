// The status block of the parameters menu (see line_status.h).
#include "menus/line_status.h"

#include <cstdio>

#include "core/screen.h"
#include "core/session.h"
#include "settings/comm_params.h"

namespace menus {

namespace {

// A character code right-justified in 3 columns.
std::string code3(unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%3u", static_cast<unsigned>(c));
  return buf;
}

std::string yesNo(bool on) { return on ? "Y" : "N"; }

}  // namespace

std::string switchesLine(bool echoOn, bool messagesOn, int stripCount, const std::string& pacingOption) {
  return "Echo-" + yesNo(echoOn) + " Mesg-" + yesNo(messagesOn) + " Strip-" +
         (stripCount == 0 ? std::string("N") : std::to_string(stripCount)) + " Pace-" +
         (pacingOption.empty() ? std::string("N") : pacingOption);
}

std::string stripPairLine(int number, const settings::StripPair& pair) {
  const unsigned char strip = pair.strip.empty() ? 0 : static_cast<unsigned char>(pair.strip[0]);
  const std::string replacement =
      pair.replacement.empty() ? std::string("000") : code3(static_cast<unsigned char>(pair.replacement[0]));
  return "Strip #" + std::to_string(number) + " - /" + code3(strip) + "/" + replacement + "/";
}

std::string lineParamsText(core::Session& s) {
  // 450 baud is shown while the adapter really runs at it: a later reopening
  // of the port (dialing an entry, the defaults editor) puts the speed of its
  // open string back, and the status then shows that string again.
  platform::SerialPort& port = s.serial();
  if (s.line.baud450Active && port.isOpen() && port.format().baud == 450) {
    const settings::CommParams& p = s.applied.commParams;
    return "450," + p.parity + "," + p.dataBits + "," + p.stopBits;
  }
  return settings::openStringParams(s.applied.portOpenString);
}

void showLineStatus(core::Session& s) {
  core::setReverseColours(s);
  s.console().write(lineParamsText(s));
  core::setNormalColours(s);
  core::newLine(s);
  core::newLine(s);
  core::showLine(s, switchesLine(s.switches.echoOn, s.switches.messagesOn, s.applied.stripCount,
                                 s.applied.pacingOption));
  for (int i = 1; i <= s.applied.stripCount && i <= static_cast<int>(s.applied.stripPairs.size()); ++i)
    core::showLine(s, stripPairLine(i, s.applied.stripPairs[static_cast<size_t>(i - 1)]));
  core::newLine(s);
}

}  // namespace menus
