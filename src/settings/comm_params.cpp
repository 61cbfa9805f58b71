// Building open strings and opening the serial port (see comm_params.h).
#include "settings/comm_params.h"

#include "editions/edition.h"
#include "platform/error.h"

namespace settings {

std::string buildOpenString(std::string_view device, const CommParams& params, std::string_view suffix) {
  std::string s(device);
  s += params.baud;
  s += ',';
  s += params.parity;
  s += ',';
  s += params.dataBits;
  s += ',';
  s += params.stopBits;
  s += suffix;
  return s;
}

std::string openStringParams(std::string_view openString) {
  if (openString.size() <= 5) return {};
  return std::string(openString.substr(5, 10));
}

void openSerialLine(platform::SerialPort& port, std::string_view openString) {
  if (port.isOpen()) port.close();
  port.open(openString);
}

void openPortAtStartUp(platform::SerialPort& port, const AppliedSettings& applied) {
  openSerialLine(port, applied.portOpenString);
  // The variant edition sends the modem initialisation without a carriage return.
  if constexpr (editions::kVariant) {
    if (!applied.modemInit.empty()) port.write(applied.modemInit);
  } else {
    port.write(applied.modemInit + '\r');
  }
}

OpenFailure classifyOpenFailure(int code) {
  switch (code) {
    case platform::err::kBadFileName:
      return OpenFailure::invalidParameters;
    case platform::err::kDeviceUnavailable:
      return OpenFailure::deviceUnavailable;
    default:
      return OpenFailure::other;
  }
}

LineChange changeLineParams(platform::SerialPort& port, AppliedSettings& applied, const CommParams& next) {
  bool speedChanged = next.baud != applied.commParams.baud;
  applied.commParams = next;
  applied.portOpenString = buildOpenString(applied.portName, next, applied.portOptions);
  // The variant edition never reprograms the line in place: it always reopens.
  if (!speedChanged && !editions::kVariant) return LineChange::reprogramRegister;
  openSerialLine(port, applied.portOpenString);
  return LineChange::reopened;
}

}  // namespace settings
