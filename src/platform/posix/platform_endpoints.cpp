// The real platform's map from serial device names to endpoints.
//
// "COM1:" and "COM2:" (either case, blanks around them ignored) are looked up
// in QUENDIX_COM1 / QUENDIX_COM2, like the serial setting of a PC emulator:
//   unset, empty or "modem"  the built-in Hayes modem
//   "tcp:host:port"          a plain TCP connection
//   "telnet:host:port"       a telnet connection
//   "ssh://[user@]host[:port]" an SSH login (port 22 by default)
//   anything else            a tty device path ("/dev/ttyUSB0"), with "@SPEED"
//                            to lock its speed ("/dev/ttyUSB0@115200")
// Hosts may be written in brackets ("[::1]:23").  Any other device name, and
// a malformed address, is unavailable (68).  A device that cannot be opened
// is reported with its name, what it maps to, the system's reason and how to
// map it: "COM1: (/dev/ttyS9): No such file or directory; set QUENDIX_COM1 to
// a serial device, tcp:HOST:PORT, telnet:HOST:PORT, ssh://[USER@]HOST[:PORT]
// or modem", or, when the
// command line gave it, "give --com1 a serial device, ..." (the option the
// user wrote; "give DEV ..." for a device named alone).
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/error.h"
#include "platform/modem/modem.h"
#include "platform/posix/endpoints.h"
#include "platform/serial/locked_speed.h"

namespace platform::posix {

namespace {

// How the command line gave each variable ("--com1", "DEV"); none: the environment.
std::map<std::string, std::string>& givenOnCommandLine() {
  static std::map<std::string, std::string> given;
  return given;
}

// What the user should change: the option or device they gave, else the variable.
std::string howToMap(const char* variable) {
  constexpr const char* kTargets =
      "a serial device, tcp:HOST:PORT, telnet:HOST:PORT, ssh://[USER@]HOST[:PORT] or modem";
  const auto& given = givenOnCommandLine();
  const auto it = given.find(variable);
  if (it == given.end()) return std::string("set ") + variable + " to " + kTargets;
  return "give " + it->second + " " + kTargets;
}

struct HostPort {
  std::string host;
  int port;
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string upperTrimmed(std::string_view s) {
  std::string out(trimmed(s));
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

// The failure of opening `device` mapped by `variable` to `target`: the
// reason without the address it repeats, and how to map the device.
PlatformError openFailure(const PlatformError& e, std::string_view device, const char* variable,
                          const std::string& target, std::string_view address) {
  std::string_view reason = e.what();
  const std::string repeated = std::string(address) + ": ";
  if (!address.empty() && reason.substr(0, repeated.size()) == repeated)
    reason.remove_prefix(repeated.size());
  return PlatformError(e.code(), std::string(device) + " (" + target + "): " + std::string(reason) + "; " +
                                     howToMap(variable));
}

}  // namespace

void noteGivenOnCommandLine(const std::string& variable, const std::string& how) {
  if (how.empty()) {
    givenOnCommandLine().erase(variable);
  } else {
    givenOnCommandLine()[variable] = how;
  }
}

std::unique_ptr<SerialEndpoint> PosixEndpointFactory::open(const OpenSpec& spec) {
  const std::string device = upperTrimmed(spec.device);
  const char* variable = device == "COM1:" ? "QUENDIX_COM1" : device == "COM2:" ? "QUENDIX_COM2" : nullptr;
  if (!variable)
    throw PlatformError(err::kDeviceUnavailable,
                        "no serial device " + spec.device + "; the serial ports are COM1: and COM2:");

  const char* value = std::getenv(variable);
  const std::string target = value ? value : "";
  if (target.empty() || upperTrimmed(target) == "MODEM")
    return modem::makeModemEndpoint(clock_, spec, modem::modemConfigFromEnvironment());

  const std::string_view name = trimmed(spec.device);  // as the open string writes it
  if (startsWithNoCase(target, "ssh://")) {
    const modem::DialTarget address = modem::parseDialString(trimmed(target));
    if (address.kind != modem::DialTarget::Kind::kSsh)
      throw openFailure(
          PlatformError(err::kDeviceUnavailable, "bad address, expected ssh://[USER@]HOST[:PORT]"), name,
          variable, target, {});
    return modem::makeSshEndpoint(clock_, address);
  }
  for (const bool telnet : {false, true}) {
    const std::string_view scheme = telnet ? "telnet:" : "tcp:";
    if (!startsWithNoCase(target, scheme)) continue;
    const std::string_view written = std::string_view(target).substr(scheme.size());
    const auto address = parseHostPort(written);
    if (!address)
      throw openFailure(PlatformError(err::kDeviceUnavailable, "bad address, expected HOST:PORT"), name,
                        variable, target, {});
    try {
      if (telnet) return modem::makeTelnetEndpoint(clock_, address->host, address->port);
      return openTcpEndpoint(address->host, address->port);
    } catch (const PlatformError& e) {
      throw openFailure(e, name, variable, target, written);
    }
  }
  const auto line = splitLockedSpeed(target);
  if (!line)
    throw openFailure(PlatformError(err::kDeviceUnavailable, "bad line speed, expected DEVICE@SPEED"), name,
                      variable, target, {});
  try {
    return openWatchedTtyEndpoint(clock_, line->path, spec.format, spec.options, line->baud);
  } catch (const PlatformError& e) {
    throw openFailure(e, name, variable, target, line->path);
  }
}

}  // namespace platform::posix
