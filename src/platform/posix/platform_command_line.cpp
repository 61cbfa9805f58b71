// The command line: getopt_long over the options of command_line.h, each
// value checked before anything else happens, so that a mistake is one line
// on stderr and exit status 2 while the user's screen is still untouched.
#include <dirent.h>
#include <fcntl.h>
#include <getopt.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/console/scrollback.h"
#include "platform/display_speed.h"
#include "platform/modem/hayes.h"
#include "platform/posix/command_line.h"
#include "platform/posix/endpoints.h"
#include "platform/serial/locked_speed.h"

#ifndef QUENDIX_VERSION
// Build without QUENDIX_VERSION defined and --version prints the program name followed by
// "unknown" (see handleCommandLine).
#define QUENDIX_VERSION "unknown"
#endif

namespace platform::posix {

namespace {

// Option codes past the range of characters.
enum Code : int {
  // getopt_long returns each long option's val as its code. Starting at 256 keeps these codes
  // apart from the short options 'h' and 'V' and from getopt's ':' and '?'. The default case of
  // parseCommandLine relies on this when it tests optopt < 256.
  kCom1 = 256,
  kCom2,
  kDrive,
  kPrinter,
  kSound,
  kListen,
  kAnsi,
  kLog,
  kDisplaySpeed,
  kScrollback,
  kNoAutostart,
  kListPorts,
};

// One option a line.
// clang-format off
constexpr option kOptions[] = {
    {"com1", required_argument, nullptr, kCom1},
    {"com2", required_argument, nullptr, kCom2},
    {"drive", required_argument, nullptr, kDrive},
    {"printer", required_argument, nullptr, kPrinter},
    {"sound", required_argument, nullptr, kSound},
    {"listen", required_argument, nullptr, kListen},
    {"ansi", required_argument, nullptr, kAnsi},
    {"log", required_argument, nullptr, kLog},
    {"display-speed", required_argument, nullptr, kDisplaySpeed},
    {"scrollback", required_argument, nullptr, kScrollback},
    {"no-autostart", no_argument, nullptr, kNoAutostart},
    {"list-ports", no_argument, nullptr, kListPorts},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// clang-format on

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A decimal port number 1-65535.
bool isPort(std::string_view digits) {
  // Refusing more than five digits before the loop keeps the int from overflowing. Leading zeros
  // still count: "080" is port 80, while "65536" fails at the range test.
  if (digits.empty() || digits.size() > 5) return false;
  int port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + (c - '0');
  }
  return port >= 1 && port <= 65535;
}

// "host:port" with a host (brackets allowed) and a port.
bool isHostPort(std::string_view text) {
  // Splitting at the last colon lets a bracketed IPv6 host keep its own colons. "[::1]:23" splits
  // into host "[::1]" and port "23", and a leading colon (":23") means an empty host and is
  // refused.
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view host = text.substr(0, colon);
  // "[]" is an empty bracketed host and is refused; any other non-empty host text passes without
  // further checks.
  return host != "[]" && isPort(text.substr(colon + 1));
}

// Why a COM port value is refused; empty when it is good.
std::string checkLine(std::string_view value) {
  if (value.empty()) return "an empty device";
  if (value == "modem") return {};
  if (startsWith(value, "ssh://"))
    return modem::parseDialString(value).kind == modem::DialTarget::Kind::kSsh
               ? ""
               : "'" + std::string(value) + "': not ssh://[USER@]HOST[:PORT]";
  // The scheme is stripped before the host:port check, so "tcp:example:23" checks "example:23".
  for (std::string_view scheme : {"tcp:", "telnet:"})
    if (startsWith(value, scheme))
      return isHostPort(value.substr(scheme.size())) ? "" : "'" + std::string(value) + "': not host:port";
  // The only path value refused is one that splitLockedSpeed rejects, which is reported as a speed
  // after '@' outside kLowestLockedSpeed-kHighestLockedSpeed.
  if (!splitLockedSpeed(value))
    return "'" + std::string(value) + "': the speed after '@' must be " + std::to_string(kLowestLockedSpeed) +
           "-" + std::to_string(kHighestLockedSpeed);
  return {};
}

// Mode names must match exactly. A "wav:" or "wav8k:" prefix needs at least one character after
// it, so "wav:" alone is refused while "wav:ring.wav" passes.
std::string checkSound(std::string_view value) {
  for (std::string_view mode : {"auto", "aplay", "bell", "off"})
    if (value == mode) return {};
  for (std::string_view prefix : {"wav:", "wav8k:"})
    if (startsWith(value, prefix) && value.size() > prefix.size()) return {};
  return "'" + std::string(value) + "': not auto, aplay, bell, off, wav:FILE or wav8k:FILE";
}

std::string checkListen(std::string_view value) {
  const size_t colon = value.rfind(':');
  if (colon == std::string_view::npos) return isPort(value) ? "" : "'" + std::string(value) + "': not a port";
  return isHostPort(value) ? "" : "'" + std::string(value) + "': not [ADDR:]PORT";
}

std::string checkAnsi(std::string_view value) {
  return value == "classic" || value == "bbs" ? "" : "'" + std::string(value) + "': not classic or bbs";
}

// Empty is tested here apart from parseDisplaySpeed, so "--display-speed=" is refused whatever
// that parser makes of an empty string.
std::string checkDisplaySpeed(std::string_view value) {
  return parseDisplaySpeed(value) && !value.empty()
             ? ""
             : "'" + std::string(value) +
                   "': not off or a speed of 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 28800, 38400, "
                   "57600, 76800, 115200";
}

// The empty test likewise comes before parseScrollbackLines. The upper limit in the message is
// Scrollback::kMaxLines.
std::string checkScrollback(std::string_view value) {
  if (!value.empty() && parseScrollbackLines(value)) return {};
  return "'" + std::string(value) + "': not a number of lines from 0 to " +
         std::to_string(Scrollback::kMaxLines);
}

std::string checkPrinter(std::string_view value) {
  if (value.empty()) return "an empty printer";
  // A value starting with '|' asks for a pipe, so "|" alone has no command to run; "|lpr" passes.
  if (value == "|") return "'|' names no command";
  return {};
}

// The session log's file is named as the program's own prompts take names
// (a drive letter, "\" or "/" between directories); a name starting with
// "/" would be taken from the start-up directory, not the host's root.
std::string checkLog(std::string_view value) {
  if (value.empty()) return "an empty file name";
  if (value[0] == '/')
    return "'" + std::string(value) +
           "': a name below the start-up directory or on a drive (session.log, B:session.log;"
           " --drive B=DIR maps B: to a host directory)";
  return {};
}

// The option as the user wrote it, for messages.
std::string optionName(int code) {
  // The reverse lookup works from the option table, so a message names the long spelling. Both 'h'
  // and --help map to "--help", and kCom1 maps to "--com1".
  for (const option& o : kOptions)
    if (o.val == code) return std::string("--") + o.name;
  return "?";
}

// Any settings gathered so far are dropped with the partial result; only the action and the
// message are returned.
CommandLine refuse(std::string why) {
  CommandLine c;
  c.action = CommandLine::Action::error;
  c.error = std::move(why);
  return c;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  // getopt_long wants writable C strings and may permute them.
  std::vector<std::string> copies = args;
  // An empty argument list still gets a program name, so argv[0] and copies[0] (used below for the
  // variant test) always exist.
  if (copies.empty()) copies.emplace_back("quendix");
  std::vector<char*> argv;
  // The char pointers point into the strings in copies, so copies must not change size while argv
  // is in use.
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());

  CommandLine result;
  bool com1Given = false;
  const std::string& programPath = copies[0];
  // This compares the basename of argv[0]. When there is no '/', rfind returns npos and npos + 1
  // wraps to 0, so the whole string is compared: "/usr/bin/quenmin" and "quenmin" both select the
  // variant.
  const bool variant = programPath.substr(programPath.rfind('/') + 1) == "quenmin";
  optind = 0;  // glibc: start afresh (parseCommandLine may run more than once)
  opterr = 0;  // our own one-line messages
  for (;;) {
    // The leading ':' in ":hV" makes a missing value return ':' instead of '?', which gives it its
    // own message. getopt_long also accepts unambiguous abbreviations such as "--vers". An
    // ambiguous one such as "--com" matches both --com1 and --com2 and ends up in the default
    // case.
    const int code = getopt_long(argc, argv.data(), ":hV", kOptions, nullptr);
    // getopt_long moves non-option arguments to the end. Once it returns -1, optind points at the
    // first of them, which the DEV handling after the loop uses.
    if (code == -1) break;
    // Options without a value leave optarg null, so value is then empty.
    const std::string value = optarg ? optarg : "";
    std::string why;
    switch (code) {
      // The actions outrank each other the same way whatever the order they are written in: help
      // beats version, which beats listPorts, which beats run. "-V -h" shows help, and "--version
      // --list-ports" shows the version. A bad option anywhere still returns an error at once.
      case 'h':
        result.action = CommandLine::Action::help;
        break;
      case 'V':
        if (result.action != CommandLine::Action::help) result.action = CommandLine::Action::version;
        break;
      case kListPorts:
        if (result.action == CommandLine::Action::run) result.action = CommandLine::Action::listPorts;
        break;
      case kCom1:
      case kCom2:
        // The setting is stored even when why is non-empty; the refusal after the switch then
        // discards the whole result.
        why = checkLine(value);
        // This is remembered so that a positional DEV given alongside --com1 is refused after the
        // loop.
        if (code == kCom1) com1Given = true;
        result.settings.emplace_back(code == kCom1 ? "QUENDIX_COM1" : "QUENDIX_COM2", value);
        // Recording the option as written lets an open failure later say "give --com1 ..." instead
        // of naming the environment variable.
        result.givenAs.emplace_back(result.settings.back().first, optionName(code));
        break;
      case kDrive: {
        // Any letter followed by '=' is accepted, and its case is folded below. "b=/srv/b" sets
        // QUENDIX_DRIVE_B to "/srv/b", and "B=" stores an empty directory.
        const bool letter =
            value.size() >= 2 && std::isalpha(static_cast<unsigned char>(value[0])) && value[1] == '=';
        if (!letter) {
          // This break leaves the switch with why set, so the check after the switch refuses the
          // option.
          why = "'" + value + "': not X=DIR (a drive letter, '=' and a directory)";
          break;
        }
        const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
        result.settings.emplace_back(std::string("QUENDIX_DRIVE_") + drive, value.substr(2));
        break;
      }
      case kPrinter:
        why = checkPrinter(value);
        result.settings.emplace_back("QUENDIX_LPT1", value);
        break;
      case kSound:
        why = checkSound(value);
        result.settings.emplace_back("QUENDIX_SOUND", value);
        break;
      case kListen:
        why = checkListen(value);
        result.settings.emplace_back("QUENDIX_MODEM_LISTEN", value);
        break;
      case kAnsi:
        why = checkAnsi(value);
        result.settings.emplace_back("QUENDIX_ANSI", value);
        break;
      case kLog:
        // The variant has no session log, display speed or scrollback: the
        // options are unknown to it.
        if (variant) return refuse("unknown option '--log'");
        why = checkLog(value);
        result.settings.emplace_back("QUENDIX_LOG", value);
        break;
      case kDisplaySpeed:
        if (variant) return refuse("unknown option '--display-speed'");
        why = checkDisplaySpeed(value);
        result.settings.emplace_back("QUENDIX_DISPLAY_SPEED", value);
        break;
      case kScrollback:
        if (variant) return refuse("unknown option '--scrollback'");
        why = checkScrollback(value);
        result.settings.emplace_back("QUENDIX_SCROLLBACK", value);
        break;
      case kNoAutostart:
        if (variant) return refuse("unknown option '--no-autostart'");
        // The variable is set to "1", the value the help text gives for QUENDIX_NO_AUTOSTART.
        result.settings.emplace_back("QUENDIX_NO_AUTOSTART", "1");
        break;
      case ':':
        // This assumes argv[optind - 1] is the option whose value is missing, for example "--com1"
        // written last on the line.
        return refuse("option '" + std::string(argv[optind - 1]) + "' needs a value");
      default:
        // For an unknown short option, optopt holds its character, so "-x" (or the x in "-hx") is
        // reported as "-x". Unknown or ambiguous long options are quoted as the whole argument
        // that getopt_long stopped at, for example "--foo" or "--com".
        if (optopt != 0 && optopt < 256 && !startsWith(argv[optind - 1], "--"))
          return refuse(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
        return refuse("unknown option '" + std::string(argv[optind - 1]) + "'");
    }
    // The message starts with the option's long name, for example "--sound: 'beep': not auto,
    // aplay, bell, off, wav:FILE or wav8k:FILE".
    if (!why.empty()) return refuse(optionName(code) + ": " + why);
  }
  if (optind < argc) {
    // Only one positional device is allowed. "quendix /dev/ttyS0 /dev/ttyS1" names the second one,
    // "/dev/ttyS1", in the message.
    if (argc - optind > 1) return refuse("more than one device: '" + std::string(argv[optind + 1]) + "'");
    if (com1Given) return refuse("a device and --com1 both given");
    const std::string device = argv[optind];
    // This message has no option prefix, because the device was given without an option.
    if (const std::string why = checkLine(device); !why.empty()) return refuse(why);
    result.settings.emplace_back("QUENDIX_COM1", device);
    // "DEV" makes later open failures say "give DEV ...", as the help text calls the positional
    // argument.
    result.givenAs.emplace_back("QUENDIX_COM1", "DEV");
  }
  return result;
}

std::string helpText(const std::string& programName) {
  const std::string& p = programName;
  // The variant shows escape sequences as they are: it has neither reading nor the extras menu.
  const std::string ansi =
      p == "quenmin" ? "  --ansi MODE           accepted (bbs or classic) and without effect: escape\n"
                       "                        sequences are shown as they are\n"
                     : "  --ansi MODE           reading of received text: bbs (the ANSI-BBS screen,\n"
                       "                        the default) or classic; F12 (or Ctrl-] x) opens the\n"
                       "                        extras menu, whose entry 1 switches them at run time\n"
                       "  --display-speed BPS   show received text at a modem's pace: off (the\n"
                       "                        default) or 300, 600, 1200, 2400, 4800, 9600, 14400,\n"
                       "                        19200, 28800, 38400, 57600, 76800, 115200 bits a second\n";
  // For the variant, this and the other empty pieces below leave --log, --display-speed,
  // --scrollback, --no-autostart and their variables out of the help. This matches
  // parseCommandLine refusing those options for the variant.
  const std::string log =
      p == "quenmin" ? ""
                     : "  --log FILE            append everything received to FILE, each line with its\n"
                       "                        time (a name as the program's prompts take it, in the\n"
                       "                        start-up directory or on a drive); F12 then 2 turns the\n"
                       "                        session log on and off\n";
  const std::string logVariable = p == "quenmin" ? "" : "  QUENDIX_LOG                  as --log\n";
  const std::string scrollback =
      p == "quenmin" ? ""
                     : "  --scrollback LINES    lines kept after they scroll off the screen (default\n"
                       "                        10000, at most 1000000, 160 bytes each; 0 keeps none);\n"
                       "                        the extras menu or Shift-PgUp reviews them\n"
                       "  --no-autostart        do not start a ZMODEM transfer when the remote's sz or\n"
                       "                        rz begins one (F12 then 9 switches it at run time)\n";
  const std::string scrollbackVariable = p == "quenmin"
                                             ? ""
                                             : "  QUENDIX_SCROLLBACK           as --scrollback\n"
                                               "  QUENDIX_NO_AUTOSTART         1: as --no-autostart\n";
  // The program name is placed in the usage line, the files paragraph and the manual reference.
  // Each variant-dependent piece is spliced in between the fixed text.
  return "Usage: " + p + " [OPTION]... [DEV]\n" +
         "An 80x25 PC-style terminal of a remote computer reached through a Hayes modem\n"
         "or a serial line.  Inside it, Home shows the command summary, and Alt-X,\n"
         "then Y, quits.\n"
         "\n"
         "  DEV                   the same as --com1 DEV\n"
         "  --com1 DEV            what COM1: is: a serial device (/dev/ttyUSB0, a by-id\n"
         "                        name), DEV@SPEED to lock its speed (/dev/ttyUSB0@115200),\n"
         "                        'modem' (the built-in Hayes modem, the default),\n"
         "                        tcp:HOST:PORT, telnet:HOST:PORT or\n"
         "                        ssh://[USER@]HOST[:PORT] (an SSH login; port 22 and\n"
         "                        your login name by default)\n"
         "  --com2 DEV            what COM2: is, the same way\n"
         "  --drive X=DIR         host directory of drive X: (A:, B:, C: default to the\n"
         "                        start-up directory; X= removes the drive)\n"
         "  --printer FILE|'|CMD' printer LPT1: appends to FILE or pipes into CMD\n"
         "                        (run by /bin/sh; default lpt1.txt)\n"
         "  --sound MODE          auto, aplay, bell, off, wav:FILE or wav8k:FILE\n"
         "  --listen [ADDR:]PORT  the built-in modem answers incoming calls there\n" +
         ansi + log + scrollback +
         "  --list-ports          list the serial devices of this machine and exit\n"
         "  -h, --help            show this help and exit\n"
         "  -V, --version         show the version and exit\n"
         "\n"
         "Environment (an option wins over its variable):\n"
         "  QUENDIX_COM1, QUENDIX_COM2   as --com1, --com2\n"
         "  QUENDIX_DRIVE_<letter>       as --drive\n"
         "  QUENDIX_LPT1                 as --printer\n"
         "  QUENDIX_SOUND                as --sound\n"
         "  QUENDIX_MODEM_LISTEN         as --listen\n"
         "  QUENDIX_MODEM_PACE           1 paces the built-in modem's data at the line speed\n"
         "  QUENDIX_ANSI                 as --ansi\n" +
         logVariable + (p == "quenmin" ? "" : "  QUENDIX_DISPLAY_SPEED        as --display-speed\n") +
         scrollbackVariable +
         "\n"
         "Files: the settings (quendix.def), the function keys (quendix.key) and the\n"
         "dialing directory (quendix.dir) live in the directory " +
         p +
         " is started in.\n"
         "A serial device that vanishes (an adapter unplugged) is reopened when it\n"
         "comes back.  See " +
         p + "(1).\n";
}

namespace {

// "ttyUSB10" sorts after "ttyUSB9": by prefix, then by the number.
bool deviceOrder(const std::string& a, const std::string& b) {
  // The split key is the prefix plus the trailing number, so "ttyUSB9" (ttyUSB, 9) sorts before
  // "ttyUSB10" (ttyUSB, 10). A name with no trailing digits gets -1, so "ttyS" sorts before
  // "ttyS0".
  const auto split = [](const std::string& s) {
    size_t i = s.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
    return std::make_pair(s.substr(0, i), i < s.size() ? std::stol(s.substr(i)) : -1L);
  };
  return split(a) < split(b);
}

// A missing or unreadable directory gives an empty list rather than an error, so a machine without
// a serial/by-id directory simply lists no by-id links.
std::vector<std::string> directoryNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end(), deviceOrder);
  return names;
}

// True when `path` opens as a serial device (the driver has a port there).
bool opensAsSerial(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on modem control lines, and O_NOCTTY stops the device
  // from becoming the controlling terminal. The descriptor is closed again right after the probe.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios t{};
  // tcgetattr succeeds only on a terminal device, so a node that opens but is not a tty is not
  // listed.
  const bool ok = tcgetattr(fd, &t) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// The by-id links come first, each shown with the real path it resolves to, and are not probed.
// Then come the numbered ttyS, ttyUSB and ttyACM nodes that open as terminals. Each list is sorted
// by deviceOrder.
std::vector<std::string> listSerialPorts(const std::string& devDir) {
  std::vector<std::string> lines;
  const std::string byId = devDir + "/serial/by-id";
  for (const std::string& name : directoryNames(byId)) {
    const std::string link = byId + "/" + name;
    char* target = realpath(link.c_str(), nullptr);
    if (!target) continue;  // a link left dangling
    lines.push_back(link + " -> " + target);
    free(target);
  }
  for (const std::string& name : directoryNames(devDir)) {
    for (std::string_view prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
      // Only digits may follow the prefix, so "ttyS0" and "ttyUSB12" qualify while "ttySAC0" does
      // not.
      const bool numbered = startsWith(name, prefix) && name.size() > prefix.size() &&
                            std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
      if (numbered && opensAsSerial(devDir + "/" + name)) lines.push_back(devDir + "/" + name);
    }
  }
  return lines;
}

// An exit status means the program should stop with it; nullopt means run the terminal with the
// settings now in the environment.
std::optional<int> handleCommandLine(int argc, char** argv, const std::string& programName) {
  CommandLine c = parseCommandLine(std::vector<std::string>(argv, argv + argc));
  switch (c.action) {
    case CommandLine::Action::error:
      std::fprintf(stderr, "%s: %s (see %s --help)\n", programName.c_str(), c.error.c_str(),
                   programName.c_str());
      // Status 2 marks a usage error, and the one-line message points to --help.
      return 2;
    case CommandLine::Action::help:
      std::fputs(helpText(programName).c_str(), stdout);
      return 0;
    case CommandLine::Action::version:
      std::printf("%s %s\n", programName.c_str(), QUENDIX_VERSION);
      return 0;
    case CommandLine::Action::listPorts: {
      const std::vector<std::string> ports = listSerialPorts();
      for (const std::string& line : ports) std::printf("%s\n", line.c_str());
      // An empty list is still a successful run (status 0); only a note goes to stderr.
      if (ports.empty()) std::fprintf(stderr, "%s: no serial devices found\n", programName.c_str());
      return 0;
    }
    case CommandLine::Action::run:
      break;
  }
  // Setting with overwrite lets an option win over an inherited variable. Settings are applied in
  // order, so "--com1 a --com1 b" leaves QUENDIX_COM1 as "b".
  for (const auto& [name, value] : c.settings) setenv(name.c_str(), value.c_str(), 1);
  // This runs only after a successful parse, so error messages can name the option the user
  // actually wrote.
  for (const auto& [name, how] : c.givenAs) noteGivenOnCommandLine(name, how);
  return std::nullopt;
}

}  // namespace platform::posix
