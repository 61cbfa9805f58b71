// The built-in settings file as it must be on disk: 31 lines and a Ctrl-Z, 587 bytes.
#pragma once

#include <string>

namespace settings_test {

// Each setting is a quoted label and a quoted value on its own CR LF line, 29 of them between two
// identical quoted marker lines, and the file ends with one 0x1A byte. The loader checks both
// markers, and the tests compare written files with this text byte for byte. The labels here are
// only the defaults, since labels read from a file are kept.
inline const std::string kBuiltInFile =
    "\"INITIALIII\"\r\n"
    "\"Baud rate\",\"300\"\r\n"
    "\"Parity\",\"E\"\r\n"
    "\"Data bits\",\"7\"\r\n"
    "\"Stop bits\",\"1\"\r\n"
    "\"Echo\",\"N\"\r\n"
    "\"Messages\",\"N\"\r\n"
    "\"Strip #1\",\"0\"\r\n"
    "\"Replace #1\",\"0\"\r\n"
    "\"Strip #2\",\"0\"\r\n"
    "\"Replace #2\",\"0\"\r\n"
    "\"Strip #3\",\"0\"\r\n"
    "\"Replace #3\",\"0\"\r\n"
    "\"Pacing p=\",\"\"\r\n"
    "\"Logged drive\",\"B:\"\r\n"
    "\"Margin width\",\"70\"\r\n"
    "\"Screendump file\",\"B:SCRNDUMP.QDX\"\r\n"
    "\"Redial delay\",\"20\"\r\n"
    "\"Connect prompt\",\"CONNECT\"\r\n"
    "\"Line 25 help\",\"Y\"\r\n"
    "\"Foreground\",\"7\"\r\n"
    "\"Background\",\"0\"\r\n"
    "\"High inten.\",\"15\"\r\n"
    "\"Print port\",\"LPT1:\"\r\n"
    "\"Print init.\",\"\"\r\n"
    "\"Print width\",\"80\"\r\n"
    "\"Comm. port\",\"COM1:\"\r\n"
    "\"Comm. init.\",\",CS,DS\"\r\n"
    "\"Modem init.\",\"\"\r\n"
    "\"C/R subst.\",\"}\"\r\n"
    "\"INITIALIII\"\r\n"
    "\x1a";

}  // namespace settings_test
