// Stand-in for the XMODEM loops until they land (removed at merge).
#include "core/screen.h"
#include "transfer/xmodem.h"

namespace transfer {

void xmodemReceive(core::Session& s, platform::RandomFile& file) {
  (void)file;
  core::showLine(s, "XMODEM not available yet");
}

XmodemEnd xmodemTransmit(core::Session& s, platform::RandomFile& file, double fileLength) {
  (void)file;
  (void)fileLength;
  core::showLine(s, "XMODEM not available yet");
  return XmodemEnd::cancelled;
}

}  // namespace transfer
