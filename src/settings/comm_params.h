// The open string and opening the serial port.
//
// The port is only ever opened through one text, the open string: the device
// name, the four line parameters of a CommParams separated by commas, and the
// option suffix, e.g. "COM1:300,E,7,1,CS,DS".  The program builds open
// strings and hands them to the serial platform, which checks them
// (platform::parseOpenString); the program does no check of its own.
//
// Failures surface as platform::PlatformError, never caught here:
//   64  invalid parameters (a field or option outside the rules, a malformed string)
//   68  device unavailable (no such adapter)
//   other codes (24 time-out on a CS/DS/CD wait, 57 I/O error) as the port reports them.
// The caller reacts by occasion (classifyOpenFailure tells the first two apart):
//   start-up          68 -> "*** This program requires that you have a serial port." and exit;
//                     anything else -> re-initialise the settings file and repeat start-up
//                     from the title screen (settings::reinitializeSettingsFile);
//   defaults editor   any failure -> "*** Invalid communications parameters. Try again.";
//   dialing an entry  64 -> "*** Invalid parameters for entry #"; others -> error handler;
//   hang-up, menu, manual dialing -> error handler.
//
// Start-up retry contract (owned by the caller, core start-up): the re-initialise
// and retry after a failed start-up open must be bounded: after the settings were
// re-initialised once in a run, a further failure with the built-in values must
// not re-initialise again (it would loop for ever on a modem that does not
// answer).  A re-initialisation always keeps the user's file as quendix.bak
// (settings::reinitializeSettingsFile), so a valid file is never lost to a
// silent modem.
#pragma once

#include <string>
#include <string_view>

#include "platform/serial/serial_port.h"
#include "settings/records.h"

namespace settings {

// Device name + baud "," parity "," dataBits "," stopBits + option suffix, nothing in between.
std::string buildOpenString(std::string_view device, const CommParams& params, std::string_view suffix);

// The parameter part of an open string as screens show it: the ten characters
// from its sixth on ("300,E,7,1," for "COM1:300,E,7,1,CS,DS"); shorter or
// empty when the string is shorter.
std::string openStringParams(std::string_view openString);

// Closes the port when it is open, then opens it with `openString`.  Throws
// PlatformError (64, 68, or what the port reports); the port is then closed.
void openSerialLine(platform::SerialPort& port, std::string_view openString);

// The opening at start-up: openSerialLine(applied.portOpenString), then
// applied.modemInit followed by one carriage return (an empty modemInit still
// sends the CR; the port adds a LF only under the "LF" option).  Any failure
// of the open or of the write is thrown as PlatformError.
void openPortAtStartUp(platform::SerialPort& port, const AppliedSettings& applied);

// How callers tell the two open failures apart.
enum class OpenFailure { invalidParameters, deviceUnavailable, other };
OpenFailure classifyOpenFailure(int code);

// What changing the line parameters while the port is open did.
enum class LineChange {
  reopened,           // the speed changed: the port was reopened (a connection may drop)
  reprogramRegister,  // same speed: the port stays open; the caller rewrites the
                      // line-control register from commParams (programLineControl)
};

// Puts new line parameters in force while the port is open (the parameters
// menu): commParams = next, portOpenString rebuilt from portName, next and
// portOptions; when the speed text differs from the one in force before (in
// the variant edition always), the port is reopened with the new string
// (throws as openSerialLine).
LineChange changeLineParams(platform::SerialPort& port, AppliedSettings& applied, const CommParams& next);

}  // namespace settings
