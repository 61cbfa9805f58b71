// The rule table and its lookup.
#include "errors/rules.h"

#include <array>

#include "editions/edition.h"
#include "platform/error.h"

namespace errors {

namespace {

using C = Continuation;
using P = Place;
namespace err = platform::err;

// What must hold, besides the code and the place, for a rule (or one of its
// other continuations) to apply.
enum class When : uint8_t {
  always,
  fullEdition,  // the variant edition has no free-space display, no Alt-key files, no redial echo check
  printoutOn,
  captureOn,
  xmodemReceive,
  portClosed,
  never,  // an unused slot
};
using W = When;

// Where a rule goes on instead of its own continuation, at `place` (Place::any
// = any place) while `when` holds.
struct Instead {
  Place place = Place::any;
  When when = When::never;
  Continuation cont = C::nonRecoverable;
};

// One row: a rule matches when the code is one of `codes` (kAnyCode = any
// code), the place is `place` (Place::any = any place) and `when` holds.  The
// program goes on at the first of `instead` that applies, else at `cont`.
struct Row {
  Rule rule;
  std::array<int, 3> codes;  // 0 = an unused slot
  Place place;
  When when;
  Continuation cont;
  Instead instead[2] = {};
};

constexpr std::array<int, 3> kAnyCode{};

// The rules in the order they are tried; the first that matches decides.
// clang-format off
constexpr Row kRules[] = {
    {Rule::freeSpaceDiskNotReady, {err::kDiskNotReady}, P::freeSpaceProbe, W::fullEdition, C::freeSpaceEnd},
    {Rule::freeSpaceProbeFailed, kAnyCode, P::freeSpaceProbe, W::fullEdition, C::freeSpaceQuery},
    {Rule::settingsOpenFailed, kAnyCode, P::settingsOpen, W::always, C::loadBuiltInDefaults},
    {Rule::settingsReadFailed, kAnyCode, P::settingsRead, W::always, C::reinitializeSettings},
    {Rule::printerWidthRefused, kAnyCode, P::printerWidth, W::always, C::restOfApplyDefaults},
    {Rule::noSerialPortAtStartUp, {err::kDeviceUnavailable}, P::startUpPortOpen, W::always, C::exitProgram},
    {Rule::startUpPortRefused, kAnyCode, P::startUpPortOpen, W::always, C::reinitializeAndRepeat},
    // Out of paper: the printing gives up, but switching printout on goes back to the loop.
    {Rule::printerOutOfPaper, {err::kOutOfPaper}, P::any, W::always, C::returnToCaller,
     {{P::printoutSwitchOn, W::always, C::terminalLoop}}},
    {Rule::defaultsPortRefused, kAnyCode, P::defaultsReopen, W::always, C::defaultsEditorPrompt},
    {Rule::entryParametersInvalid, {err::kBadFileName}, P::entryPortOpen, W::always, C::reviseEntry},
    {Rule::entryStrippingInvalid, kAnyCode, P::entryStripSetup, W::always, C::reviseEntry},
    // A time-out goes back to the loop, but printing with printout on gives up.
    {Rule::deviceTimeout, {err::kDeviceTimeout}, P::any, W::always, C::terminalLoop,
     {{P::printerOutput, W::printoutOn, C::returnToCaller}}},
    // A reception error goes back to the loop, but the XMODEM receive waits
    // for the next block and the redial step looks for the dial command's echo.
    {Rule::deviceIoError, {err::kDeviceIoError}, P::any, W::always, C::terminalLoop,
     {{P::any, W::xmodemReceive, C::xmodemAwaitBlock}, {P::redialRead, W::fullEdition, C::redialEchoCheck}}},
    {Rule::receiveBufferOverflow, {err::kBufferOverflow}, P::any, W::always, C::terminalLoop},
    {Rule::printerBufferOverflow, {err::kStringTooLong}, P::printerBufferAppend, W::always, C::terminalLoop},
    {Rule::noFilesListed, kAnyCode, P::fileListing, W::always, C::returnToCaller},
    {Rule::diskFullDuringXmodemReceive, {err::kDiskFull}, P::any, W::xmodemReceive, C::xmodemCancel},
    // A full disk ends the file command, or the capture while one runs.
    {Rule::diskFull, {err::kDiskFull}, P::any, W::always, C::fileCommandEnding,
     {{P::any, W::captureOn, C::captureEnding}}},
    {Rule::screendumpOpenFailed, kAnyCode, P::screendumpOpen, W::always, C::fileCommandEnding},
    {Rule::filePromptTooManyFiles, {err::kTooManyFiles}, P::filePromptOpen, W::always, C::filePromptAgain},
    {Rule::filePromptOpenFailed, kAnyCode, P::filePromptOpen, W::always, C::filePromptAgain},
    {Rule::deleteRefused, kAnyCode, P::fileDelete, W::always, C::deleteEnding},
    {Rule::noSerialPort, {err::kDeviceUnavailable}, P::any, W::always, C::exitProgram},
    // Start-up again from the function keys, or from the settings file before they were loaded.
    {Rule::defaultDriveFailed, {err::kTooManyFiles, err::kWriteProtected, err::kDiskNotReady}, P::any,
     W::always, C::restartFromFunctionKeys, {{P::earlyStartUp, W::always, C::restartFromSettings}}},
    {Rule::viewEndOfFile, {err::kInputPastEnd}, P::viewRead, W::always, C::viewEndOfFile},
    {Rule::altKeyLoadNotFound, {err::kFileNotFound}, P::altKeyLoadOpen, W::fullEdition, C::altKeyLoadAgain},
    {Rule::altKeySaveNotFound, {err::kFileNotFound}, P::altKeySaveOpen, W::fullEdition, C::altKeySaveAgain},
    {Rule::altKeyLoadBadName, {err::kBadFileName}, P::altKeyLoadOpen, W::fullEdition, C::altKeyLoadAgain},
    {Rule::altKeySaveBadName, {err::kBadFileName}, P::altKeySaveOpen, W::fullEdition, C::altKeySaveAgain},
    {Rule::lineClosed, {err::kBadFileNumber}, P::any, W::portClosed, C::terminalLoop},
    {Rule::nonRecoverable, kAnyCode, P::any, W::always, C::nonRecoverable},
};
// clang-format on

bool holds(When w, const Switches& s) {
  switch (w) {
    case When::always:
      return true;
    case When::fullEdition:
      return !editions::kVariant;
    case When::printoutOn:
      return s.printoutOn;
    case When::captureOn:
      return s.captureOn;
    case When::xmodemReceive:
      return s.xmodemReceive;
    case When::portClosed:
      return s.portClosed;
    case When::never:
      return false;
  }
  return false;
}

bool codeMatches(const Row& r, int c) {
  if (r.codes == kAnyCode) return true;
  for (int x : r.codes)
    if (x != 0 && x == c) return true;
  return false;
}

bool placeMatches(Place wanted, Place place) { return wanted == Place::any || wanted == place; }

struct Reason {
  int code;
  std::string_view text;
};
constexpr std::array<Reason, 7> kReasons{{
    {err::kBadFileNumber, "Not a valid file name."},
    {err::kBadFileName, "Not a valid file name."},
    {err::kTooManyFiles, "Not a valid file name."},
    {err::kFileNotFound, "File not found."},
    {err::kWriteProtected, "Disk is write protected."},
    {err::kDiskNotReady, "Check disk drive."},
    {err::kDiskMediaError, "Disk media error."},
}};

}  // namespace

Decision decide(int c, Place place, const Switches& s) {
  for (const Row& r : kRules) {
    if (!codeMatches(r, c) || !placeMatches(r.place, place) || !holds(r.when, s)) continue;
    for (const Instead& i : r.instead)
      if (placeMatches(i.place, place) && holds(i.when, s)) return {r.rule, i.cont};
    return {r.rule, r.cont};
  }
  return {};
}

std::string_view reasonText(int c) {
  for (const Reason& r : kReasons)
    if (r.code == c) return r.text;
  return {};
}

}  // namespace errors
