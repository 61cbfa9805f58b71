// The current place and the place of the last failure.
#include "errors/place_guard.h"

#include <exception>

namespace errors {

namespace {
Place gCurrent = Place::none;
Place gFailed = Place::none;
bool gHasFailed = false;
}  // namespace

PlaceGuard::PlaceGuard(Place place)
    : place_(place), previous_(gCurrent), uncaught_(std::uncaught_exceptions()) {
  gCurrent = place;
  // A new operation begins: a failure recorded earlier was handled already.
  gHasFailed = false;
}

PlaceGuard::~PlaceGuard() {
  if (std::uncaught_exceptions() > uncaught_ && !gHasFailed) {
    gFailed = place_;
    gHasFailed = true;
  }
  gCurrent = previous_;
}

Place currentPlace() { return gCurrent; }

Place takeFailurePlace(Place fallback) {
  Place p = gHasFailed ? gFailed : gCurrent;
  gHasFailed = false;
  return p == Place::none ? fallback : p;
}

}  // namespace errors
