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

std::string stripPairLine(int number, const core::StripPair& pair) {
  const unsigned char strip = pair.strip.empty() ? 0 : static_cast<unsigned char>(pair.strip[0]);
  const std::string replacement =
      pair.replacement.empty() ? std::string("000") : code3(static_cast<unsigned char>(pair.replacement[0]));
  return "Strip #" + std::to_string(number) + " - /" + code3(strip) + "/" + replacement + "/";
}

void showLineStatus(core::Session& s) {
  const core::TerminalState& st = s.state;
  core::setReverseColours(s);
  s.console().write(settings::openStringParams(st.portOpenString));
  core::setNormalColours(s);
  core::newLine(s);
  core::newLine(s);
  core::showLine(s, switchesLine(st.echoOn, st.messagesOn, st.stripCount, s.applied.pacingOption));
  for (int i = 1; i <= st.stripCount && i <= static_cast<int>(st.stripPairs.size()); ++i)
    core::showLine(s, stripPairLine(i, st.stripPairs[static_cast<size_t>(i - 1)]));
  core::newLine(s);
}

}  // namespace menus
