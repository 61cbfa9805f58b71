// What every printer shares, whatever it writes to: the device names and the
// line-width rule.
//
// Device names: "LPT1:", "LPT2:", "LPT3:" and "PRN" (= LPT1), in either case,
// the colon optional.  Any other name made of 1-8 letters and digits (with
// or without a colon) is a device this machine does not have (68); anything
// else is malformed (64).
//
// Line width: the device counts the characters of the line it is printing
// and, when a printable character would go beyond `width`, ends the line
// first with CR LF; so a line of exactly `width` characters followed by the
// text's own CR is printed without an extra line end.  CR starts a new line
// (column 0), BS steps back one column, other control characters take no
// column.  Width 255 means no automatic line end; widths run from 1 to 255
// (others fail with 5, illegal function call).
#pragma once

#include <string>
#include <string_view>

namespace platform::files {

// The canonical device ("LPT1", "LPT2", "LPT3") of a printer name; throws
// PlatformError 68 for an unknown device and 64 for a malformed name.
std::string printerDevice(std::string_view name);

// Checks a line width (1-255); throws PlatformError 5 otherwise.
void checkPrinterWidth(int width);

inline constexpr int kDefaultPrinterWidth = 80;
inline constexpr int kNoLineEnd = 255;

// The column count of one open device and the line ends it inserts.
class LineWidthRule {
 public:
  // The bytes the device prints for `text` at `width`.  With `lfAfterCr`
  // the device is a PC printer set to add a line feed after each carriage
  // return: every CR of the text prints as CR LF (the width rule's own line
  // end stays CR LF).
  std::string apply(std::string_view text, int width, bool lfAfterCr = false);
  int column() const { return column_; }
  void reset() { column_ = 0; }

 private:
  int column_ = 0;
};

}  // namespace platform::files
