// The built-in Hayes modem and the direct telnet endpoint.
//
// The modem is an endpoint of the serial port: to the program it is an
// ordinary Hayes modem on the line, whose ATD dials host[:port] over TCP.
#pragma once

#include <memory>
#include <string>

#include "platform/modem/hayes.h"
#include "platform/serial/serial_port.h"

namespace platform {

class Clock;

namespace modem {

// Settings of the built-in modem that come from the platform configuration
// (environment), not from the program.
struct ModemConfig {
  std::string listenAddress;  // QUENDIX_MODEM_LISTEN: "port" or "addr:port"; "" = no answer mode
  bool pace = false;          // QUENDIX_MODEM_PACE=1: pace data at the line speed
};

// Reads the modem configuration from the environment.
ModemConfig modemConfigFromEnvironment();

// A built-in modem endpoint, freshly powered on (DTR raised) at the open string's format.
std::unique_ptr<SerialEndpoint> makeModemEndpoint(Clock& clock, const OpenSpec& spec,
                                                  const ModemConfig& config);

// A direct telnet connection ("telnet:host:port"); throws PlatformError(68) when it cannot connect.
std::unique_ptr<SerialEndpoint> makeTelnetEndpoint(Clock& clock, const std::string& host, int port);

// A direct SSH line to an ssh:// target (parseDialString's kSsh).  It is
// placed while the program runs: its questions (host key, password) and the
// reason it fails come as received text; the line then drops.
std::unique_ptr<SerialEndpoint> makeSshEndpoint(Clock& clock, const DialTarget& target);

}  // namespace modem
}  // namespace platform
