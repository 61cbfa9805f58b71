// How the real platform maps serial device names to endpoints.
//
// "COM1:" and "COM2:" map through QUENDIX_COM1 / QUENDIX_COM2 to one of:
// a tty device path ("/dev/ttyUSB0"), "tcp:host:port", "telnet:host:port",
// or "modem" (the built-in Hayes modem, also the default when unset).
// Any other device name is unavailable (68).
#pragma once

#include <memory>
#include <string>

#include "platform/serial/serial_port.h"

namespace platform::posix {

// Tells the factory that the command line gave `variable` (QUENDIX_COM1 or
// QUENDIX_COM2) as `how`: an option ("--com1") or "DEV" (the device named
// alone), so a failure says to change that instead of the variable; an
// empty `how` forgets it.
void noteGivenOnCommandLine(const std::string& variable, const std::string& how);

class PosixEndpointFactory : public EndpointFactory {
 public:
  explicit PosixEndpointFactory(Clock& clock) : clock_(clock) {}
  std::unique_ptr<SerialEndpoint> open(const OpenSpec& spec) override;

 private:
  Clock& clock_;
};

// Opens a tty device with termios (raw, no flow control, the line format of
// `format`, at `lockedBaud` instead of its speed when not 0; `options` give RS
// and PE); throws 68 when it cannot be opened.
std::unique_ptr<SerialEndpoint> openTtyEndpoint(const std::string& path, const LineFormat& format,
                                                const PortOptions& options = {}, int lockedBaud = 0);
// The same, for a device that may vanish (a USB adapter unplugged): the
// endpoint then reports the line lost, drops what is written, and reopens
// the device (by its /dev/serial/by-id name where it has one) with the same
// settings when it comes back, looking at most once a second.
std::unique_ptr<SerialEndpoint> openWatchedTtyEndpoint(Clock& clock, const std::string& path,
                                                       const LineFormat& format, const PortOptions& options,
                                                       int lockedBaud);
// Opens a plain TCP connection; throws 68 when it cannot connect.
std::unique_ptr<SerialEndpoint> openTcpEndpoint(const std::string& host, int port);

}  // namespace platform::posix
