// The settings records: the 29 program defaults as text, the line
// parameters, and the working values derived from them.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace settings {

// The settings file and the marker on its first and last lines.
inline constexpr const char* kSettingsFileName = "quendix.def";
inline constexpr const char* kMarker = "INITIALIII";

// The number of settings in the settings file.
inline constexpr int kSettingCount = 29;

// One strip character and its replacement (empty = delete).
struct StripPair {
  std::string strip;        // one character
  std::string replacement;  // "" or one character
  bool operator==(const StripPair&) const = default;
};

// The four line-parameter texts, held exactly as typed or stored.
struct CommParams {
  std::string baud;
  std::string parity;
  std::string dataBits;
  std::string stopBits;
  bool operator==(const CommParams&) const = default;
};

// The 29 settings, each a label text and a value text, in file order (index 0 = setting 1).
struct ProgramDefaults {
  std::array<std::string, kSettingCount> label{};
  std::array<std::string, kSettingCount> value{};
  bool operator==(const ProgramDefaults&) const = default;
};

// Indexes of the settings in ProgramDefaults (setting number - 1).
enum Setting : int {
  baudRate,
  parity,
  dataBits,
  stopBits,
  echo,
  messages,
  strip1,
  replace1,
  strip2,
  replace2,
  strip3,
  replace3,
  pacing,
  loggedDrive,
  marginWidth,
  screendumpFile,
  redialDelay,
  connectPrompt,
  line25Help,
  foreground,
  background,
  highIntensity,
  printPort,
  printInit,
  printWidth,
  commPort,
  commInit,
  modemInit,
  crSubst
};

// Working values derived from the settings and from dialing, and the values in force.
// The echo and messages switches of the session, which the settings put in
// force (Alt-E and Alt-M turn them on and off afterwards).
struct SwitchTargets {
  bool& echoOn;
  bool& messagesOn;
};

struct AppliedSettings {
  CommParams commParams;
  std::string portName;
  std::string portOptions;
  std::string defaultOpenString;
  bool defaultEcho = false;
  bool defaultMessages = false;
  int defaultStripCount = 0;
  std::array<StripPair, 3> defaultStripPairs{};
  std::string defaultPacing;
  std::string pacingOption;
  std::string screendumpFile;
  int redialDelay = 20;
  std::string connectPrompt;
  std::string dialCommand;
  std::string longDistancePlus;
  std::string longDistanceMinus;
  std::string dialedName;
  std::string callStartTime = "--";
  // The values in force (from the settings, an entry dialed or a command).
  int stripCount = 0;
  std::array<StripPair, 3> stripPairs{};
  int marginWidth = 0;
  // The character that stands for CR in typed lines and key strings; none
  // when the setting is empty.
  std::optional<char> crSubstitute = '}';
  bool isCrSubstitute(char c) const { return crSubstitute && *crSubstitute == c; }
  std::string loggedDrive = "B:";
  int fgColour = 7;
  int bgColour = 0;
  int hiColour = 15;
  bool line25Help = true;
  std::string portOpenString;
  std::string modemInit;
  std::string printPort;
  std::string printInit;
};

}  // namespace settings
