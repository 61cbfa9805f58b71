// The error rule table: which rule takes a failure and where the program goes on.
#include <gtest/gtest.h>

#include <stdexcept>

#include "errors/place_guard.h"
#include "errors/rules.h"

namespace errors {
namespace {

using C = Continuation;
using P = Place;

struct Case {
  int code;
  Place place;
  Switches sw;
  int rule;
  Continuation cont;
};

constexpr Switches none{};
constexpr Switches printout{true, false, false};
constexpr Switches capture{false, true, false};
constexpr Switches xmodem{false, false, true};
constexpr Switches portClosed{false, false, false, true};

TEST(ErrorRules, TableInOrder) {
  const Case cases[] = {
      {71, P::freeSpaceProbe, none, 1, C::freeSpaceEnd},
      {72, P::freeSpaceProbe, none, 2, C::freeSpaceQuery},
      {53, P::settingsOpen, none, 3, C::loadBuiltInDefaults},
      {62, P::settingsRead, none, 4, C::reinitializeSettings},
      {71, P::settingsRead, none, 4,
       C::reinitializeSettings},  // before the function-key files' rule (67, 70, 71)
      {64, P::printerWidth, none, 5, C::restOfApplyDefaults},
      {68, P::startUpPortOpen, none, 6, C::exitProgram},
      {64, P::startUpPortOpen, none, 7, C::reinitializeAndRepeat},
      {24, P::startUpPortOpen, none, 7, C::reinitializeAndRepeat},
      {27, P::printerOutput, printout, 8, C::returnToCaller},
      {27, P::printoutSwitchOn, none, 8, C::terminalLoop},
      {53, P::defaultsReopen, none, 9, C::defaultsEditorPrompt},
      {64, P::entryPortOpen, none, 10, C::reviseEntry},
      {68, P::entryPortOpen, none, 22, C::exitProgram},
      {5, P::entryStripSetup, none, 11, C::reviseEntry},
      {24, P::printerOutput, printout, 12, C::returnToCaller},
      {24, P::terminalSend, printout, 12, C::terminalLoop},
      {24, P::terminalSend, none, 12, C::terminalLoop},
      {57, P::terminalReceive, none, 13, C::terminalLoop},
      {57, P::redialRead, none, 13, C::redialEchoCheck},
      {57, P::terminalReceive, xmodem, 13, C::xmodemAwaitBlock},
      {69, P::terminalReceive, printout, 14, C::terminalLoop},
      {15, P::printerBufferAppend, none, 15, C::terminalLoop},
      {15, P::none, none, 27, C::nonRecoverable},
      {53, P::fileListing, none, 16, C::returnToCaller},
      {61, P::command, xmodem, 17, C::xmodemCancel},
      {61, P::command, capture, 18, C::captureEnding},
      {61, P::command, none, 18, C::fileCommandEnding},
      {53, P::screendumpOpen, none, 19, C::fileCommandEnding},
      {67, P::filePromptOpen, none, 20, C::filePromptAgain},
      {53, P::filePromptOpen, none, 21, C::filePromptAgain},
      {70, P::fileDelete, none, 31, C::deleteEnding},  // a refused delete: never the disk-error restart
      {53, P::fileDelete, capture, 31, C::deleteEnding},
      {72, P::fileDelete, none, 31, C::deleteEnding},
      {68, P::none, none, 22, C::exitProgram},
      {70, P::earlyStartUp, none, 23, C::restartFromSettings},
      {71, P::startUp, none, 23, C::restartFromFunctionKeys},
      {67, P::command, none, 23, C::restartFromFunctionKeys},
      {62, P::viewRead, none, 24, C::viewEndOfFile},
      {53, P::altKeyLoadOpen, none, 25, C::altKeyLoadAgain},
      {53, P::altKeySaveOpen, none, 26, C::altKeySaveAgain},
      {64, P::altKeyLoadOpen, none, 29, C::altKeyLoadAgain},  // a malformed name asks again
      {64, P::altKeySaveOpen, none, 30, C::altKeySaveAgain},
      {62, P::altKeyLoadOpen, none, 27, C::nonRecoverable},
      {52, P::terminalSend, none, 27, C::nonRecoverable},
      {52, P::terminalSend, portClosed, 28, C::terminalLoop},  // a write to the closed port
      {52, P::command, portClosed, 28, C::terminalLoop},
      {53, P::command, portClosed, 27, C::nonRecoverable},
      {5, P::screen, none, 27, C::nonRecoverable},
  };
  for (const Case& c : cases) {
    Decision d = decide(c.code, c.place, c.sw);
    EXPECT_EQ(d.rule, c.rule) << "code " << c.code << " place " << placeNumber(c.place);
    EXPECT_EQ(d.continuation, c.cont) << "code " << c.code << " place " << placeNumber(c.place);
  }
}

TEST(ErrorRules, ReasonTexts) {
  EXPECT_EQ(reasonText(52), "Not a valid file name.");
  EXPECT_EQ(reasonText(64), "Not a valid file name.");
  EXPECT_EQ(reasonText(67), "Not a valid file name.");
  EXPECT_EQ(reasonText(53), "File not found.");
  EXPECT_EQ(reasonText(70), "Disk is write protected.");
  EXPECT_EQ(reasonText(71), "Check disk drive.");
  EXPECT_EQ(reasonText(72), "Disk media error.");
  EXPECT_EQ(reasonText(61), "");
}

TEST(PlaceGuard, InnermostGuardNamesTheFailure) {
  try {
    PlaceGuard outer(Place::startUp);
    PlaceGuard inner(Place::printerOutput);
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
    EXPECT_EQ(takeFailurePlace(Place::command), Place::printerOutput);
  }
  // Taken once: afterwards the fallback answers.
  EXPECT_EQ(takeFailurePlace(Place::command), Place::command);
}

TEST(PlaceGuard, CatchInsideAGuardSeesThatPlace) {
  PlaceGuard outer(Place::viewRead);
  try {
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
    EXPECT_EQ(takeFailurePlace(), Place::viewRead);
  }
}

TEST(PlaceGuard, AFailureHandledElsewhereDoesNotLinger) {
  try {
    PlaceGuard g(Place::settingsRead);
    throw std::runtime_error("handled by someone who does not take it");
  } catch (const std::runtime_error&) {
  }
  PlaceGuard next(Place::terminalReceive);  // a new operation begins
  try {
    throw std::runtime_error("y");
  } catch (const std::runtime_error&) {
    EXPECT_EQ(takeFailurePlace(), Place::terminalReceive);
  }
}

}  // namespace
}  // namespace errors
