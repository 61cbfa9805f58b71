// Placeholder until start-up and the terminal loop land.
#include "core/program.h"

namespace core {

int runProgram(platform::Platform& platform) {
  (void)platform;
  return 0;
}

}  // namespace core
