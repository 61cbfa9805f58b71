// Closing the session's file slots.
#include "core/session.h"

namespace core {

void Session::closePrinter() {
  try {
    if (platform.printer().isOpen()) platform.printer().close();
  } catch (const platform::PlatformError&) {
  }
}

Session::~Session() { stopSessionLog(*this); }

void Session::closeAllFiles() {
  try {
    serial().close();
  } catch (const platform::PlatformError&) {
  }
  if (captureFile) {
    // The variant edition's capture buffers not yet written go to the file first.
    const std::string pending = transfer.capture.text();
    transfer.capture.reset();
    try {
      captureFile->holdUnwritten({});
      if (!pending.empty()) captureFile->write(pending);
    } catch (const platform::PlatformError&) {
    }
  }
  closeQuietly(captureFile);
  closeQuietly(captureRecords);
  closeQuietly(transmitRecords);
  closeQuietly(workFile);
  closePrinter();
}

}  // namespace core
