// The real platform's map from serial device names to endpoints.
//
// "COM1:" and "COM2:" (either case, blanks around them ignored) are looked up
// in QUENDIX_COM1 / QUENDIX_COM2, like the serial setting of a PC emulator:
//   unset, empty or "modem"  the built-in Hayes modem
//   "tcp:host:port"          a plain TCP connection
//   "telnet:host:port"       a telnet connection
//   anything else            a tty device path ("/dev/ttyUSB0"), with "@SPEED"
//                            to lock its speed ("/dev/ttyUSB0@115200")
// Hosts may be written in brackets ("[::1]:23").  Any other device name, and
// a malformed address, is unavailable (68).
#include <cstdlib>
#include <optional>

#include "platform/error.h"
#include "platform/modem/modem.h"
#include "platform/posix/endpoints.h"
#include "platform/serial/locked_speed.h"

namespace platform::posix {

namespace {

struct HostPort {
  std::string host;
  int port;
};

std::string upperTrimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Splits "host:port" at its last colon; nullopt when malformed.
std::optional<HostPort> parseHostPort(std::string_view text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
  std::string host(text.substr(0, colon));
  const std::string_view digits = text.substr(colon + 1);
  if (digits.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return std::nullopt;
  return HostPort{host, port};
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && upperTrimmed(s.substr(0, prefix.size())) == upperTrimmed(prefix);
}

}  // namespace

std::unique_ptr<SerialEndpoint> PosixEndpointFactory::open(const OpenSpec& spec) {
  const std::string device = upperTrimmed(spec.device);
  const char* variable = device == "COM1:" ? "QUENDIX_COM1" : device == "COM2:" ? "QUENDIX_COM2" : nullptr;
  if (!variable) throw PlatformError(err::kDeviceUnavailable, "no serial device " + spec.device);

  const char* value = std::getenv(variable);
  const std::string target = value ? value : "";
  if (target.empty() || upperTrimmed(target) == "MODEM")
    return modem::makeModemEndpoint(clock_, spec, modem::modemConfigFromEnvironment());

  for (const bool telnet : {false, true}) {
    const std::string_view scheme = telnet ? "telnet:" : "tcp:";
    if (!startsWithNoCase(target, scheme)) continue;
    const auto address = parseHostPort(std::string_view(target).substr(scheme.size()));
    if (!address)
      throw PlatformError(err::kDeviceUnavailable, std::string(variable) + ": bad address " + target);
    if (telnet) return modem::makeTelnetEndpoint(clock_, address->host, address->port);
    return openTcpEndpoint(address->host, address->port);
  }
  const auto line = splitLockedSpeed(target);
  if (!line)
    throw PlatformError(err::kDeviceUnavailable, std::string(variable) + ": bad line speed in " + target);
  return openWatchedTtyEndpoint(clock_, line->path, spec.format, spec.options, line->baud);
}

}  // namespace platform::posix
