// The program's entry point: build the real platform and run the program.
#include "core/program.h"
#include "platform/posix/posix_platform.h"

int main() {
  auto platform = platform::posix::makePlatform();
  return core::runProgram(*platform);
}
