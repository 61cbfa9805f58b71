// The built-in settings, the settings file and applying the settings (see defaults.h).
#include "settings/defaults.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/error.h"
#include "settings/comm_params.h"
#include "settings/text.h"

namespace settings {

namespace {

using platform::PlatformError;

// Colour settings the console accepts, and what an out-of-range value becomes.
struct ColourRule {
  Setting setting;
  int max;
  int fallback;
};
constexpr std::array<ColourRule, 3> kColourRules{{
    {foreground, 31, 7},
    {background, 15, 0},
    {highIntensity, 31, 15},
}};

// What became of the user's settings file when it was to be kept.
enum class KeepResult { kept, absent, failed };

// Reads the markers and the 29 pairs into `out`; false on a wrong marker, a
// file that ends early or any read failure.
bool readSettingsFile(platform::InputFile& in, ProgramDefaults& out) {
  try {
    if (in.readItem() != kMarker) return false;
    for (int i = 0; i < kSettingCount; ++i) {
      out.label[i] = in.readItem();
      out.value[i] = in.readItem();
    }
    return in.readItem() == kMarker;
  } catch (const PlatformError&) {
    return false;
  }
}

// True when the settings name is taken by something that is not a file of
// ours (a directory, a FIFO, a device): it is never opened, moved or replaced.
bool notAFile(platform::FileSystem& files) {
  const platform::PathKind k = files.kind(kSettingsFileName);
  return k == platform::PathKind::directory || k == platform::PathKind::other;
}

// Moves quendix.def to its backup name (quendix.bak, or quendix.ba1 when
// quendix.bak is taken), when it is a file; `kept` names where.
KeepResult keepAsBackup(platform::FileSystem& files, const char*& kept) {
  try {
    if (files.kind(kSettingsFileName) != platform::PathKind::regular) return KeepResult::absent;
    kept = backupNameFor(files);
    if (files.exists(kept)) files.remove(kept);
    files.rename(kSettingsFileName, kept);
    return KeepResult::kept;
  } catch (const PlatformError&) {
    return KeepResult::failed;
  }
}

void showLine(const SettingsUi& ui, std::string_view text) {
  if (ui.showLine) ui.showLine(text);
}

// A strip or replace code: values below 0 or above 255 become "0"; the code is
// the value rounded to the nearest integer.
int stripCode(std::string& value) {
  double n = readNumber(value);
  if (n < 0 || n > 255) {
    value = "0";
    n = 0;
  }
  return static_cast<int>(std::lround(n));
}

// "Y"/"N" switch: capitals; anything but "Y" becomes "N".
bool yesNo(std::string& value) {
  value = toCapitals(value);
  if (value == "Y") return true;
  value = "N";
  return false;
}

// The name is not a file: it stays as it is, the program says so and runs on
// the built-in values, which it does not write anywhere.
void useBuiltInsWithoutFile(SettingsContext& ctx) {
  if (ctx.ui.beep) ctx.ui.beep();
  showLine(ctx.ui, kNotAFileMessage);
  setBuiltInValues(ctx.defaults);
  applyDefaults(ctx);
}

}  // namespace

void setBuiltInValues(ProgramDefaults& defaults) {
  for (int i = 0; i < kSettingCount; ++i) {
    defaults.label[i] = kBuiltInSettings[i].label;
    defaults.value[i] = kBuiltInSettings[i].value;
  }
}

const char* backupNameFor(platform::FileSystem& files) {
  return files.kind(kBackupFileName) == platform::PathKind::missing ? kBackupFileName : kSecondBackupFileName;
}

const char* keptMessageFor(std::string_view backupName) {
  return backupName == kBackupFileName ? kKeptMessage : kKeptSecondMessage;
}

std::string settingsFileText(const ProgramDefaults& defaults) {
  const std::string markerLine = std::string("\"") + kMarker + "\"\r\n";
  std::string text = markerLine;
  for (int i = 0; i < kSettingCount; ++i) {
    text += '"';
    text += defaults.label[i];
    text += "\",\"";
    text += defaults.value[i];
    text += "\"\r\n";
  }
  text += markerLine;
  return text;
}

LoadOutcome loadSettings(SettingsContext& ctx) {
  if (notAFile(ctx.files)) {
    useBuiltInsWithoutFile(ctx);
    return LoadOutcome::notAFile;
  }
  std::unique_ptr<platform::InputFile> in;
  try {
    in = ctx.files.openInput(kSettingsFileName);
  } catch (const PlatformError&) {
    // Missing: built-in values, silently.  Present but not openable (no
    // permission, a damaged disk): keep it before a new file replaces it.
    const char* kept = kBackupFileName;
    if (keepAsBackup(ctx.files, kept) == KeepResult::kept) showLine(ctx.ui, keptMessageFor(kept));
    loadBuiltInDefaults(ctx);
    return LoadOutcome::created;
  }

  ProgramDefaults read = ctx.defaults;
  bool ok = readSettingsFile(*in, read);
  try {
    in->close();
  } catch (const PlatformError&) {
  }
  in.reset();
  if (!ok) {
    reinitializeSettingsFile(ctx);
    return LoadOutcome::reinitialized;
  }
  ctx.defaults = std::move(read);
  applyDefaults(ctx);
  return LoadOutcome::loaded;
}

void reinitializeSettingsFile(SettingsContext& ctx) {
  if (notAFile(ctx.files)) {
    useBuiltInsWithoutFile(ctx);
    return;
  }
  if (ctx.ui.beep) ctx.ui.beep();
  showLine(ctx.ui, kReinitMessage);
  const char* kept = kBackupFileName;
  switch (keepAsBackup(ctx.files, kept)) {
    case KeepResult::kept:
      showLine(ctx.ui, keptMessageFor(kept));
      break;
    case KeepResult::failed:
      showLine(ctx.ui, kNotKeptMessage);
      break;
    case KeepResult::absent:
      break;
  }
  loadBuiltInDefaults(ctx);
}

void loadBuiltInDefaults(SettingsContext& ctx) {
  setBuiltInValues(ctx.defaults);
  writeSettingsFile(ctx);
}

void writeSettingsFile(SettingsContext& ctx) {
  if (ctx.serial && ctx.serial->isOpen()) ctx.serial->close();
  auto out = ctx.files.openOutput(kSettingsFileName, /*atomic=*/true);
  out->write(settingsFileText(ctx.defaults));
  out->close();
  applyDefaults(ctx);
}

void applyDefaults(ProgramDefaults& defaults, AppliedSettings& applied, SwitchTargets switches,
                   platform::Printer& printer) {
  auto& v = defaults.value;

  applied.commParams = {v[baudRate], v[parity], v[dataBits], v[stopBits]};
  applied.defaultEcho = yesNo(v[echo]);
  applied.defaultMessages = yesNo(v[messages]);

  // Strip pairs: settings 7, 9, 11 strip, 8, 10, 12 replace.  The count is of
  // non-zero strip codes wherever they stand.
  applied.defaultStripCount = 0;
  for (int j = 0; j < 3; ++j) {
    std::string& s = v[strip1 + 2 * j];
    int code = stripCode(s);
    applied.defaultStripPairs[j].strip = std::string(1, static_cast<char>(code));
    if (code != 0) {
      ++applied.defaultStripCount;
    } else {
      s = "0";
    }
  }
  for (int j = 0; j < 3; ++j) {
    std::string& r = v[replace1 + 2 * j];
    int code = stripCode(r);
    if (code != 0) {
      applied.defaultStripPairs[j].replacement = std::string(1, static_cast<char>(code));
    } else {
      applied.defaultStripPairs[j].replacement.clear();
      r = "0";
    }
  }

  // The filter applies pairs 1..count, so the pairs in force stand first, in
  // their order: with only Strip #2 set, that pair is the one applied (left
  // where it is, a NUL pair 1 would be applied in its place).
  std::stable_partition(applied.defaultStripPairs.begin(), applied.defaultStripPairs.end(),
                        [](const StripPair& p) { return p.strip != std::string(1, '\0'); });

  applied.defaultPacing = v[pacing].empty() ? std::string() : "=P" + v[pacing];

  v[loggedDrive] = v[loggedDrive].substr(0, 1) + ":";
  applied.loggedDrive = v[loggedDrive];

  // Numbers are held within 16 bits rather than failing.
  applied.marginWidth = clampToInt16(readInteger(v[marginWidth]));
  applied.screendumpFile = v[screendumpFile];
  applied.redialDelay = clampToInt16(readInteger(v[redialDelay]));
  applied.connectPrompt = v[connectPrompt];

  v[line25Help] = toCapitals(v[line25Help]);
  applied.line25Help = v[line25Help] != "N";

  // A colour the console does not accept would fail every screen: such a
  // value becomes the built-in one.
  int colours[3];
  for (size_t k = 0; k < kColourRules.size(); ++k) {
    const ColourRule& rule = kColourRules[k];
    int c = readInteger(v[rule.setting]);
    if (c < 0 || c > rule.max) {
      c = rule.fallback;
      v[rule.setting] = std::to_string(c);
    }
    colours[k] = c;
  }
  applied.fgColour = colours[0];
  applied.bgColour = colours[1];
  applied.hiColour = colours[2];

  applied.printPort = v[printPort];
  applied.printInit = v[printInit];
  try {
    printer.setWidth(applied.printPort, clampToInt16(readInteger(v[printWidth])));
  } catch (const PlatformError&) {
    // A device or width the printer does not accept is ignored.
  }

  v[connectPrompt] = toCapitals(v[connectPrompt]);

  applied.portName = v[commPort];
  applied.portOptions = v[commInit];
  applied.defaultOpenString = buildOpenString(applied.portName, applied.commParams, applied.portOptions);

  applied.modemInit = v[modemInit];
  // An empty substitute is held as NUL, which no key produces on its own: no substitute.
  applied.crSubstitute = v[crSubst].empty() ? std::nullopt : std::optional<char>(v[crSubst][0]);

  activateDefaults(applied, switches);
}

void activateDefaults(AppliedSettings& applied, SwitchTargets switches) {
  applied.portOpenString = applied.defaultOpenString;
  activateDefaultSwitches(applied, switches);
}

void activateDefaultSwitches(AppliedSettings& applied, SwitchTargets switches) {
  switches.echoOn = applied.defaultEcho;
  switches.messagesOn = applied.defaultMessages;
  applied.stripCount = applied.defaultStripCount;
  applied.stripPairs = applied.defaultStripPairs;
  applied.pacingOption = applied.defaultPacing;
}

}  // namespace settings
