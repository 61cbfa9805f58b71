// Dialing an entry and manual dialing.
#include "dialing/dial.h"

#include <algorithm>

#include "core/error_handler.h"
#include "core/line_input.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/text.h"
#include "dialing/closed_line.h"
#include "dialing/directory_file.h"
#include "editions/edition.h"
#include "errors/place_guard.h"
#include "menus/params_menu.h"
#include "platform/error.h"
#include "settings/comm_params.h"
#include "settings/defaults.h"
#include "settings/text.h"

namespace dialing {

namespace {

using core::Session;

constexpr int kMaxPairs = 3;

// Sends the dialing command and the number as one line and notes the time.
void sendDialCommand(Session& s) {
  s.serial().write(s.applied.dialCommand + s.line.lastDialed + core::CR);
  s.applied.callStartTime = timeOfDayText(s);
}

// The entry's strip/convert pairs put in force.  A negative code, or a pair
// count outside 0-3 (only a damaged record holds one), refuses the entry's
// filter: false.  Pairs made before a refused one stay in force, and
// stripCount never counts a pair that was not made, so the filter never
// uses more than three pairs nor one of another entry.
bool setStripPairs(Session& s, const DirectoryEntry& e) {
  if (e.stripPairCount < 0 || e.stripPairCount > kMaxPairs) {
    s.applied.stripCount = 0;
    return false;
  }
  const std::string text = leftIn(e.stripString, 26, '/');
  auto codeAt = [&](size_t from) {
    const int v = settings::readInteger(text.substr(from, 3));
    return v > 255 ? 0 : v;
  };
  for (int i = 0; i < e.stripPairCount; ++i) {
    const int a = codeAt(static_cast<size_t>(8 * i));
    const int b = codeAt(static_cast<size_t>(8 * i + 4));
    if (a < 0 || b < 0) {
      s.applied.stripCount = i;
      return false;
    }
    s.applied.stripPairs[static_cast<size_t>(i)] = {
        std::string(1, static_cast<char>(a)), b == 0 ? std::string() : std::string(1, static_cast<char>(b))};
  }
  s.applied.stripCount = e.stripPairCount;
  return true;
}

}  // namespace

std::string timeOfDayText(Session& s) { return platform::formatTimeOfDay(s.platform.clock().timeOfDay()); }

DialOutcome dialEntry(Session& s, const DirectoryFile& file, int n, const std::string& typed, bool plus,
                      bool minus) {
  settings::AppliedSettings& a = s.applied;
  const DirectoryEntry e = file.entry(n);

  a.commParams = {e.baud, e.parity, e.dataBits, e.stopBits};
  if (!e.baud.empty() && e.baud[0] == ' ') a.commParams.baud = e.baud.substr(e.baud.size() - 3);
  s.applied.portOpenString = settings::buildOpenString(a.portName, a.commParams, a.portOptions);
  try {
    errors::PlaceGuard guard(errors::Place::entryPortOpen);
    settings::openSerialLine(s.serial(), s.applied.portOpenString);
  } catch (const platform::PlatformError& err) {
    if (err.code() != platform::err::kBadFileName) throw;
    errors::takeFailurePlace();
    core::handleError(s, err.code(), errors::Place::entryPortOpen, {typed, {}});
    return DialOutcome::revise;
  }

  s.switches.echoOn = e.echo == "Y";
  s.switches.messagesOn = e.messages == "Y";
  if (!setStripPairs(s, e)) {
    core::handleError(s, platform::err::kIllegalFunctionCall, errors::Place::entryStripSetup, {typed, {}});
    return DialOutcome::revise;
  }
  const int pacing = std::clamp(e.pacingLength, 0, 3);
  a.pacingOption = pacing == 0 ? std::string() : "=P" + e.pacing.substr(0, static_cast<size_t>(pacing));

  s.console().clear();
  core::writeAt(s, 1, 1, "===DIALING " + leftIn(e.name, 24));

  s.line.lastDialed = e.number();
  if (plus) s.line.lastDialed = a.longDistancePlus + s.line.lastDialed;
  if (minus) s.line.lastDialed = a.longDistanceMinus + s.line.lastDialed;
  a.dialedName = leftIn(e.name, 24);
  sendDialCommand(s);
  return DialOutcome::dialed;
}

namespace {

// The full edition's choice of the call's line parameters: current, default,
// or the parameters menu; returns the open string for the call.
[[maybe_unused]] std::string chooseCallParameters(Session& s) {
  settings::AppliedSettings& a = s.applied;
  platform::Console& con = s.console();

  con.locate(7, 1);
  core::showLine(s, "Current Comm Parameters are: " + s.applied.portOpenString);
  core::newLine(s);
  core::showText(s, "Options: 1) Use Current  2) Use Default  3) Change (1/2/3 cr=Current) ");
  con.showCursor(true);
  std::string key;
  for (;;) {
    key = s.platform.waitKey();
    if (key == "1" || key == "2" || key == "3" || key == "\r") break;
    core::beep(s);
  }
  core::showLine(s, key == "\r" ? std::string() : key);

  std::string callOpenString = s.applied.portOpenString;
  if (key == "2") {
    settings::activateDefaultSwitches(a, s.switchTargets());
    callOpenString = a.defaultOpenString;
  } else if (key == "3") {
    menus::showParametersMenu(s, true);
    callOpenString = s.applied.portOpenString;
    settings::activateDefaultSwitches(a, s.switchTargets());
  } else {
    settings::activateDefaultSwitches(a, s.switchTargets());
  }
  return callOpenString;
}

}  // namespace

void manualDial(Session& s) {
  settings::AppliedSettings& a = s.applied;
  platform::Console& con = s.console();

  // The variant has no choice: the call runs on the defaults (below).
  std::string callOpenString;
  if constexpr (!editions::kVariant) callOpenString = chooseCallParameters(s);

  core::newLine(s);
  core::showText(s,
                 editions::kVariant ? "===DIAL PHONE #:" : "===DIAL PHONE # w/o Dial Command: (cr=Cancel) ");
  con.showCursor(true);
  const std::string answer = core::lineInput(s, 36);
  a.dialedName.clear();
  if (answer.empty()) {
    core::newLine(s);
    core::showLine(s, "(cancelled)");
    core::showLine(s, core::kProceedText);
    con.showCursor(true);
    return;
  }
  s.line.lastDialed = answer[0] == '+' ? a.longDistancePlus + answer.substr(1) : answer;
  if (answer[0] == '-') s.line.lastDialed = a.longDistanceMinus + answer.substr(1);

  if constexpr (editions::kVariant) {
    // The default line settings and switches are put in force, and the port
    // is reopened with them.  A cancelled call changes nothing.
    settings::activateDefaults(a, s.switchTargets());
    callOpenString = s.applied.portOpenString;
  }
  // An open string the port rejects (an entry's invalid parameters left in
  // force, defaults it refuses) leaves the line closed and dials nothing.
  try {
    settings::openSerialLine(s.serial(), callOpenString);
  } catch (const platform::PlatformError& e) {
    if (settings::classifyOpenFailure(e.code()) != settings::OpenFailure::invalidParameters) throw;
    errors::takeFailurePlace();
    showNoLine(s, callOpenString == s.applied.portOpenString ? "in force" : "of the defaults",
               callOpenString);
    con.showCursor(true);
    return;
  }
  sendDialCommand(s);
  core::newLine(s);
  con.showCursor(true);
}

}  // namespace dialing
