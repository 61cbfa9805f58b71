// A printer that prints into memory: the simulated platform's printer.
//
// Data model: per device ("LPT1", "LPT2", "LPT3") its line width and every
// byte it has printed (after the line-width rule), kept across opens; the
// device open now, if any; and one pending injected fault.
#pragma once

#include <map>
#include <string>

#include "platform/files/printer.h"
#include "platform/files/printer_device.h"

namespace platform {

class MemoryPrinter : public Printer {
 public:
  void open(std::string_view device) override;
  bool isOpen() const override { return !device_.empty(); }
  // Prints text on the open device (52 when none is open).
  void write(std::string_view text) override;
  void close() override { device_.clear(); }
  void setWidth(std::string_view device, int width) override;

  // Everything printed on a device so far ("LPT1:", "PRN", "lpt2"...).
  std::string output(std::string_view device = "LPT1:") const;
  // The canonical name of the open device ("LPT1"), "" when closed.
  const std::string& openDevice() const { return device_; }
  // The line width of a device (80 until set).
  int width(std::string_view device = "LPT1:") const;

  // Fault injection: the next write (or, with `onOpen`, the next open) fails
  // with `code`, e.g. 24 time-out, 25 device fault, 27 out of paper.  Once.
  void setFault(int code, bool onOpen = false);

 private:
  struct Device {
    int width = files::kDefaultPrinterWidth;
    std::string printed;
    files::LineWidthRule rule;
  };
  std::map<std::string, Device> devices_;
  std::string device_;
  int fault_ = 0;
  bool faultOnOpen_ = false;
};

}  // namespace platform
