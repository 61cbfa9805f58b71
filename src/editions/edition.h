// The edition switch: one source tree, two programs.
//
// QUENDIX_VARIANT is defined (to 1) when building the 450-baud variant
// edition `quenmin`; code that differs tests `editions::kVariant` with
// `if constexpr`.
#pragma once

namespace editions {

#if defined(QUENDIX_VARIANT) && QUENDIX_VARIANT
inline constexpr bool kVariant = true;
#else
inline constexpr bool kVariant = false;
#endif

inline constexpr const char* kProgramName = kVariant ? "quenmin" : "quendix";

}  // namespace editions
