// The command line of both programs: options that set the platform's
// configuration, the same configuration the QUENDIX_* environment variables
// set (which keep working; an option wins over its variable).
//
//   --com1 DEV, --com2 DEV, DEV   QUENDIX_COM1 / QUENDIX_COM2 (DEV alone = --com1 DEV)
//   --drive X=DIR                 QUENDIX_DRIVE_X
//   --printer FILE|'|CMD'         QUENDIX_LPT1
//   --sound MODE                  QUENDIX_SOUND
//   --listen [ADDR:]PORT          QUENDIX_MODEM_LISTEN
//   --ansi MODE                   QUENDIX_ANSI
//   --log FILE                    QUENDIX_LOG (the full edition only)
//   --list-ports, --help (-h), --version (-V)
//
// Parsing is separate from acting on the result, so that the parser can be
// tested by tables; acting (applying the settings to the environment before
// the platform is built, printing help, listing ports) happens in main.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::posix {

struct CommandLine {
  enum class Action { run, help, version, listPorts, error };
  Action action = Action::run;
  // Environment variables to set, with their values, in the order given.
  std::vector<std::pair<std::string, std::string>> settings;
  // The serial ones among them with how the user gave each: the option
  // ("--com1") or "DEV" (a device named alone).
  std::vector<std::pair<std::string, std::string>> givenAs;
  // Why the command line is refused (one line, without the program name).
  std::string error;
  bool operator==(const CommandLine&) const = default;
};

// Parses the arguments (args[0] is the program's name) with getopt_long.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The text of --help for the program named `programName`.
std::string helpText(const std::string& programName);

// The serial devices of this machine, one a line: the /dev/serial/by-id
// names with the device each points to, then the ttyS*, ttyUSB* and ttyACM*
// devices of `devDir` that exist and open as serial devices.
std::vector<std::string> listSerialPorts(const std::string& devDir = "/dev");

// Acts on the command line of main: prints help, the version, the port list
// or a one-line error and returns the exit status (0, or 2 for a refused
// command line); or applies the settings to the environment and returns
// nothing, and the program runs.
std::optional<int> handleCommandLine(int argc, char** argv, const std::string& programName);

}  // namespace platform::posix
