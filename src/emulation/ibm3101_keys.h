// The keys of IBM 3101 mode: the extended keys that send the 3101's key
// codes instead of their ordinary meaning while the mode is on.
//
// Data model: one constexpr table of (extended key code, text sent).  The
// command dispatcher consults it before its general table whenever
// ibm3101On is set; a key found here goes out on the typed-text path.
#pragma once

#include <optional>
#include <string_view>

namespace emulation {

// One remapped key: its extended code and the text it sends.
struct Ibm3101Key {
  int code;
  std::string_view text;
};

// The text a key sends in 3101 mode, or nothing when the key keeps its ordinary meaning.
std::optional<std::string_view> ibm3101KeyText(int code);

}  // namespace emulation
