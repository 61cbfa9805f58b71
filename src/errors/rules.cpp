// The rule table and its lookup.
#include "errors/rules.h"

#include <array>
#include <initializer_list>

#include "editions/edition.h"

namespace errors {

namespace {

using C = Continuation;

// One row: a rule matches when the code is one of `codes` (none listed = any
// code) and the place is `place` (Place::any = any place).  `cont` is the
// continuation; the few rules whose continuation depends on the place or the
// switches are refined in `refine`.
struct Rule {
  int number;
  std::array<int, 3> codes;  // 0 = unused slot
  Place place;
  Continuation cont;
};

constexpr std::array<int, 3> kAnyCode{0, 0, 0};
constexpr std::array<int, 3> code(int c) { return {c, 0, 0}; }

constexpr std::array<Rule, 31> kRules{{
    {1, code(71), Place::freeSpaceProbe, C::freeSpaceEnd},
    {2, kAnyCode, Place::freeSpaceProbe, C::freeSpaceQuery},
    {3, kAnyCode, Place::settingsOpen, C::loadBuiltInDefaults},
    {4, kAnyCode, Place::settingsRead, C::reinitializeSettings},
    {5, kAnyCode, Place::printerWidth, C::restOfApplyDefaults},
    {6, code(68), Place::startUpPortOpen, C::exitProgram},
    {7, kAnyCode, Place::startUpPortOpen, C::reinitializeAndRepeat},
    {8, code(27), Place::any, C::returnToCaller},
    {9, kAnyCode, Place::defaultsReopen, C::defaultsEditorPrompt},
    {10, code(64), Place::entryPortOpen, C::reviseEntry},
    {11, kAnyCode, Place::entryStripSetup, C::reviseEntry},
    {12, code(24), Place::any, C::terminalLoop},
    {13, code(57), Place::any, C::terminalLoop},
    {14, code(69), Place::any, C::terminalLoop},
    {15, code(15), Place::printerBufferAppend, C::terminalLoop},
    {16, kAnyCode, Place::fileListing, C::returnToCaller},
    {17, code(61), Place::any, C::xmodemCancel},  // only during an XMODEM receive
    {18, code(61), Place::any, C::fileCommandEnding},
    {19, kAnyCode, Place::screendumpOpen, C::fileCommandEnding},
    {20, code(67), Place::filePromptOpen, C::filePromptAgain},
    {21, kAnyCode, Place::filePromptOpen, C::filePromptAgain},
    {31, kAnyCode, Place::fileDelete, C::deleteEnding},
    {22, code(68), Place::any, C::exitProgram},
    {23, {67, 70, 71}, Place::any, C::restartFromFunctionKeys},
    {24, code(62), Place::viewRead, C::viewEndOfFile},
    {25, code(53), Place::altKeyLoadOpen, C::altKeyLoadAgain},
    {26, code(53), Place::altKeySaveOpen, C::altKeySaveAgain},
    {29, code(64), Place::altKeyLoadOpen, C::altKeyLoadAgain},
    {30, code(64), Place::altKeySaveOpen, C::altKeySaveAgain},
    {28, code(52), Place::any, C::terminalLoop},  // only while the serial port is closed
    {27, kAnyCode, Place::any, C::nonRecoverable},
}};

bool codeMatches(const Rule& r, int c) {
  if (r.codes == kAnyCode) return true;
  for (int x : r.codes)
    if (x != 0 && x == c) return true;
  return false;
}

// The switches a rule needs before it matches at all.
bool switchesAllow(const Rule& r, const Switches& s) {
  // The variant edition has no free-space display and no Alt-key files, so
  // none of their rules.
  if (editions::kVariant && (r.number == 1 || r.number == 2 || r.number == 25 || r.number == 26 ||
                             r.number == 29 || r.number == 30))
    return false;
  if (r.number == 17) return s.xmodemReceive;
  if (r.number == 28) return s.portClosed;
  return true;
}

// Continuations that depend on the place or the switches.
Continuation refine(const Rule& r, Place place, const Switches& s) {
  switch (r.number) {
    case 8:
      return place == Place::printoutSwitchOn ? C::terminalLoop : C::returnToCaller;
    case 12:
      return s.printoutOn && place == Place::printerOutput ? C::returnToCaller : C::terminalLoop;
    case 13:
      if (s.xmodemReceive) return C::xmodemAwaitBlock;
      // The variant edition's redial has no rule of its own for a failed read.
      return place == Place::redialRead && !editions::kVariant ? C::redialEchoCheck : C::terminalLoop;
    case 18:
      return s.captureOn ? C::captureEnding : C::fileCommandEnding;
    case 23:
      return place == Place::earlyStartUp ? C::restartFromSettings : C::restartFromFunctionKeys;
    default:
      return r.cont;
  }
}

struct Reason {
  int code;
  std::string_view text;
};
constexpr std::array<Reason, 7> kReasons{{
    {52, "Not a valid file name."},
    {64, "Not a valid file name."},
    {67, "Not a valid file name."},
    {53, "File not found."},
    {70, "Disk is write protected."},
    {71, "Check disk drive."},
    {72, "Disk media error."},
}};

}  // namespace

Decision decide(int c, Place place, const Switches& s) {
  for (const Rule& r : kRules) {
    if (!codeMatches(r, c)) continue;
    if (r.place != Place::any && r.place != place) continue;
    if (!switchesAllow(r, s)) continue;
    return {r.number, refine(r, place, s)};
  }
  return {};
}

std::string_view reasonText(int c) {
  for (const Reason& r : kReasons)
    if (r.code == c) return r.text;
  return {};
}

}  // namespace errors
