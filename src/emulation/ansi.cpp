// The entry point of the ANSI-style sequences.  For now it only answers the
// collection: "[" keeps collecting, every other terminator ends the sequence;
// the sequence itself has no effect yet.
#include "emulation/ansi.h"

#include <array>

namespace emulation {

namespace {
constexpr std::array<char, 7> kTerminators{'f', 'm', 'J', 14, ']', '|', '['};
}

int terminatorNumber(char c) {
  for (size_t i = 0; i < kTerminators.size(); ++i)
    if (kTerminators[i] == c) return static_cast<int>(i) + 1;
  return 0;
}

AnsiResult ansiSequence(core::Session& session, std::string_view sequence, int terminator) {
  (void)session;
  (void)sequence;
  return terminator == 7 ? AnsiResult::continueCollecting : AnsiResult::done;
}

}  // namespace emulation
