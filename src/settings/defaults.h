// The program defaults: the built-in table of the 29 settings, the settings
// file quendix.def (reading at start-up, re-initialising, writing) and the
// application of the settings to the working values.
//
// Data model: ProgramDefaults holds 29 label and value texts in file order;
// values stay text until applyDefaults turns them into AppliedSettings and
// the echo and messages switches (normalising some texts on the way, so a
// later write stores the normalised text).  Beyond the written normalisations: a colour
// the console does not take (foreground or highlight outside 0-31, background
// outside 0-15) becomes the built-in colour; numbers are held within 16 bits;
// an empty "C/R subst." leaves crSubstitute empty (no substitute at all).
// The file is 31 lines, each ending CR LF:
//   "INITIALIII"
//   "label","value"        (29 lines, texts written exactly as held, no escapes)
//   "INITIALIII"
// followed by one Ctrl-Z written when the file is closed (587 bytes for the
// built-in values).  The file is always written atomically (temporary file
// renamed over the old one).
//
// Screen output goes through SettingsUi, which the session core fills with its
// `beep` (silent mode respected) and a "show a line" that writes the text at
// the cursor in the current colours and ends the line.
//
// Failures: file-system failures while writing are thrown as
// platform::PlatformError (they have no place of their own; the caller's error
// handling decides).  Failures while opening or reading the file at start-up,
// and a printer that rejects the line width, are handled here as the settings
// rules say (built-in values; re-initialisation; ignored).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "editions/edition.h"
#include "platform/files/file_system.h"
#include "platform/files/printer.h"
#include "platform/serial/serial_port.h"
#include "settings/records.h"

namespace settings {

// Where a settings file is kept before the file is re-initialised: the
// backup, or when that already holds an earlier file (perhaps the user's last
// good settings, kept there by the defaults editor after the port refused
// new permanent values), the second backup.  Start-up never replaces the
// first; the second holds the newest file it kept.
inline constexpr const char* kBackupFileName = "quendix.bak";
inline constexpr const char* kSecondBackupFileName = "quendix.ba1";
inline constexpr const char* kReinitMessage = "*** Re-initializing Default File ***";
inline constexpr const char* kKeptMessage = "*** Your old file was kept as quendix.bak";
inline constexpr const char* kKeptSecondMessage =
    "*** Your old file was kept as quendix.ba1 (quendix.bak holds an earlier one)";
inline constexpr const char* kNotKeptMessage = "*** Your old file could not be kept";
inline constexpr const char* kNotAFileMessage =
    "*** quendix.def is not a regular file: it was left as it is; going on with the built-in settings.";

// One built-in setting: its stored label and value.
struct BuiltInSetting {
  std::string_view label;
  std::string_view value;
};

// The full edition's built-in settings, in file order.
inline constexpr std::array<BuiltInSetting, kSettingCount> kFullEditionSettings{{
    {"Baud rate", "300"},
    {"Parity", "E"},
    {"Data bits", "7"},
    {"Stop bits", "1"},
    {"Echo", "N"},
    {"Messages", "N"},
    {"Strip #1", "0"},
    {"Replace #1", "0"},
    {"Strip #2", "0"},
    {"Replace #2", "0"},
    {"Strip #3", "0"},
    {"Replace #3", "0"},
    {"Pacing p=", ""},
    {"Logged drive", "B:"},
    {"Margin width", "70"},
    {"Screendump file", "B:SCRNDUMP.QDX"},
    {"Redial delay", "20"},
    {"Connect prompt", "CONNECT"},
    {"Line 25 help", "Y"},
    {"Foreground", "7"},
    {"Background", "0"},
    {"High inten.", "15"},
    {"Print port", "LPT1:"},
    {"Print init.", ""},
    {"Print width", "80"},
    {"Comm. port", "COM1:"},
    {"Comm. init.", ",CS,DS"},
    {"Modem init.", ""},
    {"C/R subst.", "}"},
}};

// The variant edition's built-in settings: the full edition's, with settings
// 13-18 labelled in capitals and its own drive and connect prompt.
constexpr std::array<BuiltInSetting, kSettingCount> variantEditionSettings() {
  std::array<BuiltInSetting, kSettingCount> t = kFullEditionSettings;
  t[12] = {"Pacing P=", ""};
  t[13] = {"Logged Drive", "A:"};
  t[14] = {"Margin Width", "70"};
  t[15] = {"Screendump File", "A:SCRNDUMP.QDX"};
  t[16] = {"Redial Delay", "20"};
  t[17] = {"Connect Prompt", "Connect"};
  return t;
}

// The built-in settings of the edition being built, in file order: the
// program's only source of defaults.  Both editions read and write the same
// file, quendix.def, with the same format.
inline constexpr std::array<BuiltInSetting, kSettingCount> kBuiltInSettings =
    editions::kVariant ? variantEditionSettings() : kFullEditionSettings;

// The screen side of the settings, supplied by the session core.  Either may
// be empty (nothing happens).
struct SettingsUi {
  std::function<void()> beep;                      // a short beep unless silent mode is on
  std::function<void(std::string_view)> showLine;  // text at the cursor, then the line ends
};

// Everything the file operations touch.  `serial` may be null (no port yet).
struct SettingsContext {
  ProgramDefaults& defaults;
  AppliedSettings& applied;
  SwitchTargets switches;
  platform::FileSystem& files;
  platform::Printer& printer;
  platform::SerialPort* serial = nullptr;
  SettingsUi ui;
};

// How loadSettings found the file.
enum class LoadOutcome {
  loaded,         // both markers matched: the file's settings are in force
  created,        // the file could not be opened: built-in values written silently
  reinitialized,  // the file was malformed: kept as quendix.bak, built-in values written
  notAFile,       // the name is a directory, a FIFO or a device: left alone, built-in values, nothing written
};

// Sets all 29 labels and values from the built-in table.
void setBuiltInValues(ProgramDefaults& defaults);

// The 31 lines of the settings file for `defaults`, without the closing Ctrl-Z.
std::string settingsFileText(const ProgramDefaults& defaults);

// The name a settings file is kept under now (kBackupFileName when it is
// free, else kSecondBackupFileName), and the line that announces it.
const char* backupNameFor(platform::FileSystem& files);
const char* keptMessageFor(std::string_view backupName);

// Start-up reading of quendix.def: missing or unopenable -> built-in values
// written silently; wrong first or last marker, a file ending early or a read
// failure -> re-initialisation; a name that is not a regular file (a
// directory, a FIFO, a device) -> left where it is, kNotAFileMessage shown,
// built-in values in force without a file; otherwise the file's settings.
// Always ends with applyDefaults done.  Throws only what writing a new file
// throws.
LoadOutcome loadSettings(SettingsContext& ctx);

// Re-initialisation: beep; show "*** Re-initializing Default File ***"; keep
// the current quendix.def as quendix.bak (replacing an older one) and say so
// on the next line; then loadBuiltInDefaults.  Also the reaction of start-up
// to a failed port opening.  A name that is not a regular file is neither
// moved nor replaced: kNotAFileMessage, and the built-in values without a file.
void reinitializeSettingsFile(SettingsContext& ctx);

// Built-in values, then writeSettingsFile.
void loadBuiltInDefaults(SettingsContext& ctx);

// Closes the serial port when open (the caller reopens it), writes
// quendix.def atomically from ctx.defaults, then applyDefaults.
void writeSettingsFile(SettingsContext& ctx);

// Derives every working value from the settings (normalising texts where the
// rules say) and ends with activateDefaults.  Never touches the serial port.
// A printer that rejects the line width is ignored.
void applyDefaults(ProgramDefaults& defaults, AppliedSettings& applied, SwitchTargets switches,
                   platform::Printer& printer);
inline void applyDefaults(SettingsContext& ctx) {
  applyDefaults(ctx.defaults, ctx.applied, ctx.switches, ctx.printer);
}

// portOpenString = defaultOpenString, then activateDefaultSwitches.
void activateDefaults(AppliedSettings& applied, SwitchTargets switches);

// echoOn, messagesOn, stripCount, stripPairs and pacingOption from their defaults.
void activateDefaultSwitches(AppliedSettings& applied, SwitchTargets switches);

}  // namespace settings
