// The check of the serial port's open string.
//
// "COM1:300,E,7,1,CS,DS": the device name runs up to and including the first
// colon; the rest is a list of comma-separated fields, blanks ignored.  The
// first four fields are speed, parity, data bits and stop bits; an empty or
// missing field takes its default.  Every later field is an option.  Any
// field or option outside the rules fails the whole string with code 64.
//
// Reading decisions:
// - blanks are dropped wherever they stand, so " CS 500 " is "CS500";
// - "CS", "DS" or "CD" without a number waits 0 ms (no wait); an absent option
//   keeps its default (CS and DS 1000 ms, CD 0);
// - "RS" makes the CTS wait 0 unless the string also gives "CS" explicitly,
//   in whichever order (an explicit request is honoured);
// - an empty option (two commas in a row after the stop bits, or a trailing
//   comma) is not one of the six options and is rejected;
// - a repeated option: the last one counts.
#include "platform/serial/open_string.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/error.h"

namespace platform {

namespace {

constexpr std::array<int, 10> kRates{75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600};
constexpr std::string_view kParityLetters = "NEOMS";
constexpr size_t kMaxOptionDigits = 5;

[[noreturn]] void invalid(const std::string& why) {
  throw PlatformError(err::kBadFileName, "invalid open string: " + why);
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits the parameter part at commas and drops the blanks of each field.
std::vector<std::string> splitFields(std::string_view params) {
  std::vector<std::string> fields(1);
  for (char c : params) {
    if (c == ',')
      fields.emplace_back();
    else if (c != ' ')
      fields.back() += c;
  }
  return fields;
}

// The speed field: one of the ten rates, empty = 300.
int parseBaud(const std::string& field) {
  if (field.empty()) return 300;
  if (!allDigits(field) || field.size() > 5) invalid("speed '" + field + "'");
  const int value = std::stoi(field);
  if (std::find(kRates.begin(), kRates.end(), value) == kRates.end()) invalid("speed '" + field + "'");
  return value;
}

// The parity field: one of N E O M S in either case, empty = E.
char parseParity(const std::string& field) {
  if (field.empty()) return 'E';
  if (field.size() != 1 || kParityLetters.find(upper(field[0])) == std::string_view::npos)
    invalid("parity '" + field + "'");
  return upper(field[0]);
}

// A one-digit field within [lo, hi]; `fallback` when empty.
int parseDigit(const std::string& field, int lo, int hi, int fallback, const char* what) {
  if (field.empty()) return fallback;
  if (field.size() != 1 || field[0] < '0' + lo || field[0] > '0' + hi)
    invalid(std::string(what) + " '" + field + "'");
  return field[0] - '0';
}

// The optional number after CS, DS or CD: at most five digits, omitted = 0.
int parseWait(std::string_view digits, const std::string& option) {
  if (digits.empty()) return 0;
  if (digits.size() > kMaxOptionDigits || !allDigits(digits)) invalid("option '" + option + "'");
  return std::stoi(std::string(digits));
}

}  // namespace

OpenSpec parseOpenString(std::string_view openString) {
  const size_t colon = openString.find(':');
  if (colon == std::string_view::npos) invalid("no device name");

  OpenSpec spec;
  spec.device = std::string(openString.substr(0, colon + 1));
  const std::vector<std::string> fields = splitFields(openString.substr(colon + 1));
  auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string(); };

  LineFormat& f = spec.format;
  f.baud = parseBaud(field(0));
  f.parity = parseParity(field(1));
  f.dataBits = parseDigit(field(2), 4, 8, 7, "data bits");
  f.stopBits = parseDigit(field(3), 1, 2, (f.baud == 75 || f.baud == 110) ? 2 : 1, "stop bits");
  if (f.parity == 'N' ? f.dataBits < 5 : f.dataBits > 7) invalid("parity and data bits do not match");

  PortOptions& o = spec.options;
  bool explicitCts = false;
  for (size_t i = 4; i < fields.size(); ++i) {
    std::string option = fields[i];
    std::transform(option.begin(), option.end(), option.begin(), upper);
    const std::string_view name = std::string_view(option).substr(0, 2);
    const std::string_view rest = std::string_view(option).substr(name.size());
    if (name == "CS") {
      o.ctsWaitMs = parseWait(rest, option);
      explicitCts = true;
    } else if (name == "DS") {
      o.dsrWaitMs = parseWait(rest, option);
    } else if (name == "CD") {
      o.cdWaitMs = parseWait(rest, option);
    } else if (option == "RS") {
      o.noRts = true;
    } else if (option == "LF") {
      o.addLf = true;
    } else if (option == "PE") {
      o.parityErrors = true;
    } else {
      invalid("option '" + fields[i] + "'");
    }
  }
  if (o.noRts && !explicitCts) o.ctsWaitMs = 0;
  return spec;
}

bool isSerialPortName(std::string_view device) {
  while (!device.empty() && device.front() == ' ') device.remove_prefix(1);
  while (!device.empty() && device.back() == ' ') device.remove_suffix(1);
  if (device.size() != 5) return false;
  std::string upper(device);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper == "COM1:" || upper == "COM2:";
}

}  // namespace platform
