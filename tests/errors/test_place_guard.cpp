// The place guard: which place a catch site hands to the error rules.
#include <gtest/gtest.h>

#include <stdexcept>

#include "errors/place_guard.h"

namespace errors {
namespace {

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
