// The command line of both programs: good forms give the configuration the
// environment variables would, bad forms give one line saying why.
#include "platform/posix/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>

#include "platform/serial/locked_speed.h"

namespace platform::posix {
namespace {

using Action = CommandLine::Action;
using Settings = std::vector<std::pair<std::string, std::string>>;

struct Good {
  const char* name;
  std::vector<std::string> args;
  Action action;
  Settings settings;
};

class GoodCommandLine : public ::testing::TestWithParam<Good> {};

TEST_P(GoodCommandLine, GivesTheConfiguration) {
  // The first argument stands for the program's own name; "quendix" selects the full edition,
  // whose options are a superset of the variant's, so every form below is judged as quendix would
  // judge it.
  std::vector<std::string> args{"quendix"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  // A good form must leave the error empty; both the action and the settings are checked.
  const CommandLine c = parseCommandLine(args);
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.action, GetParam().action);
  // The settings are an ordered list of pairs rather than a map, so order and repeats count.
  // LaterOptionWins expects both QUENDIX_SOUND entries, off then bell, leaving the later one to
  // win when they are applied in turn.
  EXPECT_EQ(c.settings, GetParam().settings);
}

// Some expectations here are not obvious. In DeviceBeforeOptions the bare device is recorded after
// the options even though it was written first. A lower-case drive letter still names
// QUENDIX_DRIVE_D. "C=" yields an empty value for removing a drive. "--vers" is accepted as a
// unique prefix of --version. --help outranks -V whatever their order.
INSTANTIATE_TEST_SUITE_P(
    Forms, GoodCommandLine,
    ::testing::Values(
        Good{"Nothing", {}, Action::run, {}},
        Good{"DeviceAlone", {"/dev/ttyUSB0"}, Action::run, {{"QUENDIX_COM1", "/dev/ttyUSB0"}}},
        Good{"DeviceWithLockedSpeed",
             {"/dev/ttyUSB0@115200"},
             Action::run,
             {{"QUENDIX_COM1", "/dev/ttyUSB0@115200"}}},
        Good{"Com1AndCom2",
             {"--com1", "modem", "--com2=telnet:bbs.example:23"},
             Action::run,
             {{"QUENDIX_COM1", "modem"}, {"QUENDIX_COM2", "telnet:bbs.example:23"}}},
        Good{"TcpWithBracketedHost",
             {"--com2", "tcp:[::1]:2323"},
             Action::run,
             {{"QUENDIX_COM2", "tcp:[::1]:2323"}}},
        Good{"DeviceAfterOptions",
             {"--sound", "off", "/dev/ttyACM0"},
             Action::run,
             {{"QUENDIX_SOUND", "off"}, {"QUENDIX_COM1", "/dev/ttyACM0"}}},
        Good{"DeviceBeforeOptions",
             {"/dev/ttyACM0", "--sound", "bell"},
             Action::run,
             {{"QUENDIX_SOUND", "bell"}, {"QUENDIX_COM1", "/dev/ttyACM0"}}},
        Good{"DriveLetterInEitherCase",
             {"--drive", "d=/srv/files", "--drive=E=rel/dir"},
             Action::run,
             {{"QUENDIX_DRIVE_D", "/srv/files"}, {"QUENDIX_DRIVE_E", "rel/dir"}}},
        Good{"DriveRemoved", {"--drive", "C="}, Action::run, {{"QUENDIX_DRIVE_C", ""}}},
        Good{"PrinterFile", {"--printer", "out.txt"}, Action::run, {{"QUENDIX_LPT1", "out.txt"}}},
        Good{"PrinterCommand",
             {"--printer", "|lpr -P office"},
             Action::run,
             {{"QUENDIX_LPT1", "|lpr -P office"}}},
        Good{"SoundToWav", {"--sound", "wav:a b.wav"}, Action::run, {{"QUENDIX_SOUND", "wav:a b.wav"}}},
        Good{"ListenPort", {"--listen", "2323"}, Action::run, {{"QUENDIX_MODEM_LISTEN", "2323"}}},
        Good{"ListenAddressAndPort",
             {"--listen", "127.0.0.1:2323"},
             Action::run,
             {{"QUENDIX_MODEM_LISTEN", "127.0.0.1:2323"}}},
        Good{"AnsiBbs", {"--ansi", "bbs"}, Action::run, {{"QUENDIX_ANSI", "bbs"}}},
        Good{"LogOnADrive",
             {"--log", "B:\\LOGS\\bbs.log"},
             Action::run,
             {{"QUENDIX_LOG", "B:\\LOGS\\bbs.log"}}},
        Good{"DisplaySpeed", {"--display-speed", "2400"}, Action::run, {{"QUENDIX_DISPLAY_SPEED", "2400"}}},
        Good{"DisplaySpeedOff", {"--display-speed", "off"}, Action::run, {{"QUENDIX_DISPLAY_SPEED", "off"}}},
        Good{"ScrollbackLines", {"--scrollback", "50000"}, Action::run, {{"QUENDIX_SCROLLBACK", "50000"}}},
        Good{"ScrollbackOff", {"--scrollback=0"}, Action::run, {{"QUENDIX_SCROLLBACK", "0"}}},
        Good{"NoAutostart", {"--no-autostart"}, Action::run, {{"QUENDIX_NO_AUTOSTART", "1"}}},
        Good{"LaterOptionWins",
             {"--sound", "off", "--sound", "bell"},
             Action::run,
             {{"QUENDIX_SOUND", "off"}, {"QUENDIX_SOUND", "bell"}}},
        Good{"Help", {"--help"}, Action::help, {}}, Good{"ShortHelp", {"-h"}, Action::help, {}},
        Good{"HelpWinsOverVersion", {"-V", "--help"}, Action::help, {}},
        Good{"Version", {"--version"}, Action::version, {}},
        Good{"ShortVersion", {"-V"}, Action::version, {}},
        Good{"AbbreviatedLongOption", {"--vers"}, Action::version, {}},
        Good{"ListPorts", {"--list-ports"}, Action::listPorts, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused form: the arguments after the program name and the exact one-line message expected.
struct Bad {
  const char* name;
  std::vector<std::string> args;
  const char* error;
};

class BadCommandLine : public ::testing::TestWithParam<Bad> {};

TEST_P(BadCommandLine, IsRefusedWithOneLine) {
  std::vector<std::string> args{"quendix"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const CommandLine c = parseCommandLine(args);
  EXPECT_EQ(c.action, Action::error);
  EXPECT_EQ(c.error, GetParam().error);
  // The message must fit on one line, so no case may hold a line break.
  EXPECT_EQ(c.error.find('\n'), std::string::npos);
}

// A refusal from a value check is prefixed by the option, as in "--com1: ...". A bare device
// carries no prefix (SpeedTooHigh). "--com" fits both --com1 and --com2, so it is reported as
// unknown rather than as ambiguous. A flag given "=value" is also unknown. Port 70000 lies beyond
// the 16-bit range. An absolute --log path is refused because the log must lie below the start-up
// directory or on a drive.
INSTANTIATE_TEST_SUITE_P(
    Forms, BadCommandLine,
    ::testing::Values(
        Bad{"UnknownLongOption", {"--frobnicate"}, "unknown option '--frobnicate'"},
        Bad{"UnknownShortOption", {"-x"}, "unknown option '-x'"},
        Bad{"AmbiguousAbbreviation", {"--com", "x"}, "unknown option '--com'"},
        Bad{"ValueMissing", {"--com1"}, "option '--com1' needs a value"},
        Bad{"ValueOnAFlag", {"--help=yes"}, "unknown option '--help=yes'"},
        Bad{"ValueOnNoAutostart", {"--no-autostart=1"}, "unknown option '--no-autostart=1'"},
        Bad{"EmptyDevice", {"--com1", ""}, "--com1: an empty device"},
        Bad{"SpeedNotANumber",
            {"--com1", "/dev/ttyUSB0@fast"},
            "--com1: '/dev/ttyUSB0@fast': the speed after '@' must be 50-4000000"},
        Bad{"SpeedTooHigh",
            {"/dev/ttyUSB0@9000000"},
            "'/dev/ttyUSB0@9000000': the speed after '@' must be 50-4000000"},
        Bad{"SpeedMissing",
            {"--com2", "/dev/ttyS0@"},
            "--com2: '/dev/ttyS0@': the speed after '@' must be 50-4000000"},
        Bad{"TcpWithoutPort", {"--com1", "tcp:localhost"}, "--com1: 'tcp:localhost': not host:port"},
        Bad{"TelnetPortOutOfRange",
            {"--com1", "telnet:bbs:70000"},
            "--com1: 'telnet:bbs:70000': not host:port"},
        Bad{"DriveWithoutLetter",
            {"--drive", "/srv"},
            "--drive: '/srv': not X=DIR (a drive letter, '=' and a directory)"},
        Bad{"DriveWithDigit",
            {"--drive", "1=/srv"},
            "--drive: '1=/srv': not X=DIR (a drive letter, '=' and a directory)"},
        Bad{"PrinterEmpty", {"--printer", ""}, "--printer: an empty printer"},
        Bad{"PrinterBarAlone", {"--printer", "|"}, "--printer: '|' names no command"},
        Bad{"SoundUnknown",
            {"--sound", "loud"},
            "--sound: 'loud': not auto, aplay, bell, off, wav:FILE or wav8k:FILE"},
        Bad{"SoundWavWithoutFile",
            {"--sound", "wav:"},
            "--sound: 'wav:': not auto, aplay, bell, off, wav:FILE or wav8k:FILE"},
        Bad{"ListenNotAPort", {"--listen", "telnet"}, "--listen: 'telnet': not a port"},
        Bad{"ListenPortZero", {"--listen", "0"}, "--listen: '0': not a port"},
        Bad{"ListenAddressWithoutPort",
            {"--listen", "127.0.0.1:"},
            "--listen: '127.0.0.1:': not [ADDR:]PORT"},
        Bad{"AnsiUnknown", {"--ansi", "vt100"}, "--ansi: 'vt100': not classic or bbs"},
        Bad{"LogEmpty", {"--log", ""}, "--log: an empty file name"},
        Bad{"LogFromTheHostsRoot",
            {"--log", "/tmp/s.log"},
            "--log: '/tmp/s.log': a name below the start-up directory or on a drive (session.log, "
            "B:session.log; --drive B=DIR maps B: to a host directory)"},
        Bad{"DisplaySpeedUnknown",
            {"--display-speed", "2401"},
            "--display-speed: '2401': not off or a speed of 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, "
            "28800, 38400, 57600, 76800, 115200"},
        Bad{"DisplaySpeedEmpty",
            {"--display-speed", ""},
            "--display-speed: '': not off or a speed of 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, "
            "28800, 38400, 57600, 76800, 115200"},
        Bad{"ScrollbackNotANumber",
            {"--scrollback", "lots"},
            "--scrollback: 'lots': not a number of lines from 0 to 1000000"},
        Bad{"ScrollbackPastTheMost",
            {"--scrollback", "1000001"},
            "--scrollback: '1000001': not a number of lines from 0 to 1000000"},
        Bad{"ScrollbackNegative",
            {"--scrollback", "-5"},
            "--scrollback: '-5': not a number of lines from 0 to 1000000"},
        Bad{"TwoDevices", {"/dev/ttyS0", "/dev/ttyS1"}, "more than one device: '/dev/ttyS1'"},
        Bad{"DeviceAndCom1", {"--com1", "modem", "/dev/ttyS0"}, "a device and --com1 both given"}),
    [](const auto& info) { return std::string(info.param.name); });

// The variant has no session log: --log is unknown to it, and its help does not name it.
TEST(CommandLine, TheVariantKnowsNoLogOption) {
  // A full path to quenmin still selects the variant, so the edition follows the program name even
  // when a directory comes before it.
  const CommandLine c = parseCommandLine({"/usr/bin/quenmin", "--log", "s.log"});
  EXPECT_EQ(c.action, Action::error);
  EXPECT_EQ(c.error, "unknown option '--log'");
  // helpText is built for the program name it is given. The variant's text must leave out both the
  // option and its variable, while quendix's text names the variable.
  EXPECT_EQ(helpText("quenmin").find("--log"), std::string::npos);
  EXPECT_EQ(helpText("quenmin").find("QUENDIX_LOG"), std::string::npos);
  EXPECT_NE(helpText("quendix").find("QUENDIX_LOG"), std::string::npos);
}

// The options of what only the full edition has are unknown to the variant.
TEST(CommandLine, TheVariantRefusesTheFullEditionsOptions) {
  // Each case is an option only the full edition has; --no-autostart takes no value.
  const std::vector<std::vector<std::string>> cases = {
      {"--display-speed", "2400"}, {"--scrollback", "10"}, {"--no-autostart"}};
  for (const auto& args : cases) {
    std::vector<std::string> line{"quenmin"};
    line.insert(line.end(), args.begin(), args.end());
    const CommandLine c = parseCommandLine(line);
    EXPECT_EQ(c.action, Action::error) << args[0];
    // The refusal quotes the option as written, with no value attached.
    EXPECT_EQ(c.error, "unknown option '" + args[0] + "'");
  }
}

// A refused parse must leave nothing behind: a parse right after it still sees --version.
TEST(CommandLine, ParsesAgainAfterARefusal) {
  EXPECT_EQ(parseCommandLine({"quendix", "--bad"}).action, Action::error);
  EXPECT_EQ(parseCommandLine({"quendix", "--version"}).action, Action::version);
}

TEST(CommandLine, HelpSaysHowToQuitAndWhereTheCommandsAre) {
  const std::string help = helpText("quendix");
  EXPECT_NE(help.find("Home shows the command summary"), std::string::npos) << help;
  // The expected text spans a line break, so this check depends on where the help text wraps.
  EXPECT_NE(help.find("Alt-X,\nthen Y, quits"), std::string::npos) << help;
}

// The serial devices the command line gave, with the option the user wrote,
// so a failure can name it.
TEST(CommandLine, SerialDevicesRememberHowTheyWereGiven) {
  using Given = std::vector<std::pair<std::string, std::string>>;
  // givenAs follows the order of the command line and pairs each variable with the option that set
  // it. A bare device is recorded as "DEV". A drive sets no serial device and so adds nothing.
  EXPECT_EQ(parseCommandLine({"quendix", "--com2", "/dev/b", "--com1", "modem"}).givenAs,
            (Given{{"QUENDIX_COM2", "--com2"}, {"QUENDIX_COM1", "--com1"}}));
  EXPECT_EQ(parseCommandLine({"quendix", "/dev/ttyUSB0"}).givenAs, (Given{{"QUENDIX_COM1", "DEV"}}));
  EXPECT_EQ(parseCommandLine({"quendix", "--drive", "a=/x"}).givenAs, Given{});
}

TEST(CommandLine, HelpNamesEveryOptionAndVariable) {
  const std::string help = helpText("quenmin");
  // rfind at position 0 returning 0 is a starts-with test: the usage line must name the program it
  // was built for.
  EXPECT_EQ(help.rfind("Usage: quenmin ", 0), 0u);
  // Even the variant's help must name each shared option, each variable and each configuration
  // file below.
  for (const char* word : {"--com1",
                           "--com2",
                           "--drive",
                           "--printer",
                           "--sound",
                           "--listen",
                           "--ansi",
                           "--list-ports",
                           "--help",
                           "--version",
                           "QUENDIX_COM1",
                           "QUENDIX_COM2",
                           "QUENDIX_DRIVE_",
                           "QUENDIX_LPT1",
                           "QUENDIX_SOUND",
                           "QUENDIX_MODEM_LISTEN",
                           "QUENDIX_MODEM_PACE",
                           "QUENDIX_ANSI",
                           "quendix.def",
                           "quendix.key",
                           "quendix.dir"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

// quendix's help names its default reading and the key of the extras menu;
// the variant, which has neither, says --ansi changes nothing there.
TEST(CommandLine, HelpTellsTheDefaultReadingAndTheExtrasKey) {
  const std::string full = helpText("quendix");
  // The search includes a line break and the padding spaces, so it fixes the column layout of that
  // help entry.
  EXPECT_NE(full.find("bbs (the ANSI-BBS screen,\n                        the default)"), std::string::npos);
  EXPECT_NE(full.find("F12 (or Ctrl-] x)"), std::string::npos);
  EXPECT_NE(full.find("--scrollback LINES"), std::string::npos);
  EXPECT_NE(full.find("QUENDIX_SCROLLBACK"), std::string::npos);
  const std::string variant = helpText("quenmin");
  EXPECT_EQ(variant.find("F12"), std::string::npos);
  EXPECT_EQ(variant.find("scrollback"), std::string::npos);
  // The variant keeps --ansi but says it has no effect there.
  EXPECT_NE(variant.find("without effect"), std::string::npos);
}

// The display speed and the ZMODEM auto-start are quendix's: its help names
// their options and variables, quenmin's none of them.
TEST(CommandLine, HelpNamesTheDisplaySpeedInTheFullEditionOnly) {
  // Each word is looked for in both texts: present in quendix's, absent from quenmin's.
  for (const char* word :
       {"--display-speed", "QUENDIX_DISPLAY_SPEED", "--no-autostart", "QUENDIX_NO_AUTOSTART"}) {
    EXPECT_NE(helpText("quendix").find(word), std::string::npos) << word;
    EXPECT_EQ(helpText("quenmin").find(word), std::string::npos) << word;
  }
}

// No '@' means no locked speed, reported as 0.
TEST(LockedSpeed, SplitsTheDeviceFromItsSpeed) {
  EXPECT_EQ(splitLockedSpeed("/dev/ttyUSB0"), (LockedDevice{"/dev/ttyUSB0", 0}));
  EXPECT_EQ(splitLockedSpeed("/dev/ttyUSB0@115200"), (LockedDevice{"/dev/ttyUSB0", 115200}));
  // The split is at the last '@', so "/tmp/a@b@57600" keeps "/tmp/a@b" as the device and 57600 as
  // the speed.
  EXPECT_EQ(splitLockedSpeed("/tmp/a@b@57600"), (LockedDevice{"/tmp/a@b", 57600}));
  // The refusals are: an empty string; an empty device; an empty speed; 49, below the lowest of
  // 50; 4000001, above the highest of 4000000; a letter O in place of a zero; and an eight-digit
  // number. These are the same bounds the command-line messages quote.
  for (const char* bad :
       {"", "@9600", "/dev/x@", "/dev/x@49", "/dev/x@4000001", "/dev/x@96OO", "/dev/x@12345678"})
    EXPECT_EQ(splitLockedSpeed(bad), std::nullopt) << bad;
}

// A directory laid out like /dev: a by-id link and a numbered tty that is a
// real terminal device (a pty), next to names that are not listed.
TEST(ListSerialPorts, ListsByIdNamesAndDevicesThatOpen) {
  namespace fs = std::filesystem;
  // The process id keeps concurrent runs apart, and remove_all clears whatever an earlier run left
  // behind.
  const fs::path dev = fs::temp_directory_path() / ("quendix-dev-" + std::to_string(getpid()));
  fs::remove_all(dev);
  fs::create_directories(dev / "serial/by-id");
  int master = -1, slave = -1;
  // openpty supplies a real terminal, so links to its slave name point at something that opens as
  // a tty.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string pts = ttyname(slave);
  fs::create_symlink(pts, dev / "ttyUSB10");
  // Both numbered links reach the same pty. The expected list puts ttyUSB9 before ttyUSB10, so the
  // numbers are compared as numbers, not as text.
  fs::create_symlink(pts, dev / "ttyUSB9");
  // A by-id link is listed with " -> " and the final target. The expected target is the pty rather
  // than ttyUSB9, so the chain of links is followed to its end.
  fs::create_symlink(dev / "ttyUSB9", dev / "serial/by-id/usb-Maker_Cable_123-if00-port0");
  // A by-id link whose target does not exist is left out.
  fs::create_symlink(dev / "missing", dev / "serial/by-id/usb-Gone-if00");
  {
    // A plain file named like a port is not a terminal and is left out.
    std::FILE* f = std::fopen((dev / "ttyS0").c_str(), "w");
    std::fclose(f);
  }  // not a tty
  fs::create_symlink(pts, dev / "ttyUSBx");
  // These point at the working pty but are still left out: ttyUSBx has no number and console is
  // not a port name.
  fs::create_symlink(pts, dev / "console");

  // The expected order is by-id names first, then the numbered devices.
  const std::vector<std::string> expected{
      (dev / "serial/by-id/usb-Maker_Cable_123-if00-port0").string() + " -> " + pts,
      (dev / "ttyUSB9").string(),
      (dev / "ttyUSB10").string(),
  };
  // The pty is still open while the listing runs, so the numbered devices can be opened then.
  EXPECT_EQ(listSerialPorts(dev.string()), expected);
  close(slave);
  close(master);
  fs::remove_all(dev);
}

}  // namespace
}  // namespace platform::posix
