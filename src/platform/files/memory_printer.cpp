// The in-memory printer of the simulated platform.
#include "platform/files/memory_printer.h"

#include "platform/error.h"

namespace platform {

// Keeps each printer device's printed text, width and line-width rule in a map keyed by canonical
// device name, so output survives close and reopen. open selects a device, and write appends what
// the rule makes of the text at that device's width. A fault set by setFault fires once, on the
// next open or the next write as chosen, then clears itself.
void MemoryPrinter::open(std::string_view device) {
  std::string d = files::printerDevice(device);
  if (fault_ != 0 && faultOnOpen_) {
    int code = fault_;
    fault_ = 0;
    throw PlatformError(code, "injected printer fault");
  }
  device_ = d;
  // Each open restarts the device's line-width rule, while the text it printed before is kept.
  devices_[d].rule.reset();
}

void MemoryPrinter::write(std::string_view text) {
  if (device_.empty()) throw PlatformError(err::kBadFileNumber, "printer is not open");
  if (fault_ != 0 && !faultOnOpen_) {
    int code = fault_;
    fault_ = 0;
    throw PlatformError(code, "injected printer fault");
  }
  Device& dev = devices_[device_];
  dev.printed += dev.rule.apply(text, dev.width);
}

void MemoryPrinter::setWidth(std::string_view device, int width) {
  std::string d = files::printerDevice(device);
  files::checkPrinterWidth(width);
  devices_[d].width = width;
}

std::string MemoryPrinter::output(std::string_view device) const {
  // A device never opened or given a width reads as empty output.
  auto it = devices_.find(files::printerDevice(device));
  return it == devices_.end() ? std::string() : it->second.printed;
}

int MemoryPrinter::width(std::string_view device) const {
  auto it = devices_.find(files::printerDevice(device));
  return it == devices_.end() ? files::kDefaultPrinterWidth : it->second.width;
}

void MemoryPrinter::setFault(int code, bool onOpen) {
  fault_ = code;
  faultOnOpen_ = onOpen;
}

}  // namespace platform
