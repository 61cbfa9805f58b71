// The program's entry point: build the real platform and run the program.
//
// The platform puts the host terminal in raw mode on the alternate screen;
// destroying it (and the handlers it installs for signals and crashes)
// restores the terminal on every way out.
#include <cstdio>
#include <exception>
#include <string>

#include "editions/edition.h"
#include "platform/error.h"
#include "platform/posix/command_line.h"
#include "platform/posix/posix_platform.h"
#include "terminal/program.h"

int main(int argc, char** argv) {
  // Options set the platform's configuration before it is built; help, the
  // version and a refused command line end here, the screen untouched.
  if (const auto status = platform::posix::handleCommandLine(argc, argv, editions::kProgramName))
    return *status;
  std::string failure;
  int status = 1;
  try {
    auto platform = platform::posix::makePlatform(editions::kProgramName);
    status = terminal::runProgram(*platform);
    failure = platform->failureReport();
  } catch (const platform::PlatformError& e) {
    failure = std::string(platform::errorText(e.code())) + ": " + e.what();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The platform is gone and the host terminal restored: the report goes to
  // the normal screen, each of its lines under the program's name.
  size_t start = 0;
  while (start < failure.size()) {
    size_t end = failure.find('\n', start);
    if (end == std::string::npos) end = failure.size();
    std::fprintf(stderr, "%s: %.*s\n", editions::kProgramName, static_cast<int>(end - start),
                 failure.c_str() + start);
    start = end + 1;
  }
  return status;
}
