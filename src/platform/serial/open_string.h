// The open string of the serial port: "COM1:300,E,7,1,CS,DS".
//
// Device name up to and including the first colon, then speed, parity, data
// bits and stop bits separated by commas (empty fields and missing trailing
// fields take defaults), then options each introduced by a comma: CS[n],
// DS[n], CD[n] (at most five digits), RS, LF, PE.  Letters in either case,
// blanks ignored.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Speed and word format of the line.
struct LineFormat {
  int baud = 300;
  char parity = 'E';  // N E O M S
  int dataBits = 7;   // 4-8
  int stopBits = 1;   // 1-2
  bool operator==(const LineFormat&) const = default;
};

// The port options of the open string.
struct PortOptions {
  int ctsWaitMs = 1000;       // CS: wait for Clear To Send; 0 = do not wait
  int dsrWaitMs = 1000;       // DS: wait for Data Set Ready
  int cdWaitMs = 0;           // CD: wait for Carrier Detect
  bool noRts = false;         // RS: do not raise RTS (and no CTS wait)
  bool addLf = false;         // LF: send LF after every CR
  bool parityErrors = false;  // PE: report parity errors
  bool operator==(const PortOptions&) const = default;
};

// A checked open string.
struct OpenSpec {
  std::string device;  // "COM1:" as written (case kept)
  LineFormat format;
  PortOptions options;
  bool operator==(const OpenSpec&) const = default;
};

// Checks an open string; throws PlatformError(64) when anything breaks the rules.
OpenSpec parseOpenString(std::string_view openString);

// True for the names of the machine's two serial adapters, "COM1:" and
// "COM2:" (either case, blanks around them ignored): no other device name
// can ever open, whatever the configuration.
bool isSerialPortName(std::string_view device);

}  // namespace platform
