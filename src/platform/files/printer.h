// The printer: a device opened by name for output ("LPT1:").
#pragma once

#include <string_view>

namespace platform {

// Failures: 24 (time-out, also a printer that cannot be reached), 27 (out of paper); an unknown
// device name fails with 68 and a malformed one with 64.
class Printer {
 public:
  virtual ~Printer() = default;
  virtual void open(std::string_view device) = 0;
  virtual bool isOpen() const = 0;
  // Writes text; the device ends a line itself when it reaches the width.
  virtual void write(std::string_view text) = 0;
  virtual void close() = 0;
  // Sets the line width of a device (255 = no automatic line end).
  virtual void setWidth(std::string_view device, int width) = 0;
};

}  // namespace platform
