// The scoped guard that names the place of the operations inside it.
//
// Data model: one current place for the (single-threaded) program and the
// place of the last failure.  A guard makes its place current while it lives;
// when an exception leaves its scope, the innermost guard records its place
// as the failure's place, so the catch site (which runs after the unwinding)
// still knows where the failure happened.
#pragma once

#include "errors/places.h"

namespace errors {

class PlaceGuard {
 public:
  explicit PlaceGuard(Place place);
  ~PlaceGuard();
  PlaceGuard(const PlaceGuard&) = delete;
  PlaceGuard& operator=(const PlaceGuard&) = delete;

 private:
  Place place_;
  Place previous_;
  int uncaught_;
};

// The place now in force (Place::none outside every guard).
Place currentPlace();

// At a catch site: the place of the failure being handled, and forgets it.
// The innermost guard the failure left, or else the place in force at the
// catch site, or else `fallback`.
Place takeFailurePlace(Place fallback = Place::none);

}  // namespace errors
