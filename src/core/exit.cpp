// The exit path.
#include "core/exit.h"

#include "core/screen.h"
#include "core/session.h"
#include "platform/error.h"

namespace core {

void exitProgram(Session& s, int status) {
  try {
    newLine(s);
    newLine(s);
    showLine(s, "(returning to DOS)");
  } catch (const platform::PlatformError&) {
  }
  try {
    if (s.serial().isOpen()) s.serial().write("ATZ\r");
  } catch (const platform::PlatformError&) {
  }
  try {
    s.console().setColours(7, 0);
    s.console().setBorder(0);
    s.console().clear();
  } catch (const platform::PlatformError&) {
  }
  s.closeAllFiles();
  throw ProgramExit{status, {}};
}

}  // namespace core
