// Start-up, step by step.
#include "terminal/startup.h"

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "core/error_handler.h"
#include "core/exit.h"
#include "core/screen.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "core/text.h"
#include "editions/edition.h"
#include "errors/place_guard.h"
#include "keys/function_keys.h"
#include "platform/error.h"
#include "platform/serial/open_string.h"
#include "settings/comm_params.h"
#include "settings/defaults.h"

namespace terminal {

using namespace core;

const std::array<std::string_view, 17> kNoticeLines{{
    " quendix is free software, released",
    " under the MIT licence.",
    "",
    " You may use, copy, change and give",
    " away copies freely, provided the",
    " copyright and licence notice stay",
    " with every copy.",
    "",
    " It comes with NO WARRANTY of any",
    " kind, as the licence says.",
    "",
    " Help and documentation: see the",
    " README file that comes with it.",
    "",
    " Fixes and ideas are welcome from",
    " everyone who uses it.",
    "",
}};

const std::array<std::string_view, 6> kTitleHead{{
    "=========== QUENDIX III ============",
    "       Revision of 12-12-2026",
    "          COLOR/MUSIC/WINDOWS",
    "     Version 1.0   Linux/POSIX",
    "       Communications Program for",
    "       The IBM Personal Computer",
}};

const std::array<std::string_view, 12> kTitleBody{{
    "",
    " PRESS: <Home>: For Command Summary",
    "       <Alt-E>: If you cannot see",
    "                your keyboard input",
    "   <Ctrl-Home>: For Split - Screen",
    "                Operation (Toggle)",
    "                <Esc> to clear",
    "                <cr sub> for multiple",
    "       <Alt>-O: For I.B.M. 3101",
    "       <Alt>-B: For Silent Mode",
    "",
    "   quendix: free software, MIT licence",
}};

namespace {

// The variant edition's title box: a shorter head and body, no maker's line.
const std::array<std::string_view, 5> kVariantTitleHead{{
    "=========== QUENMIN III ============",
    "          with 450 Baud option.",
    "       Communications Program for",
    "       The IBM Personal Computer",
    "",
}};

const std::array<std::string_view, 3> kVariantTitleBody{{
    " Press: <Home> for command summary",
    "        <Alt>-E if you can't see",
    "               your keyboard input",
}};

// The variant edition waits on "Hit any key to continue ..." this many ticks at most.
constexpr int kHitAnyKeyTicks = 2000;

constexpr std::string_view kTrademark = "TM";
constexpr std::string_view kBannerWord = " Q U E N D I X ";
constexpr std::string_view kBannerLine2 = "a free terminal for serial lines";
constexpr std::string_view kMakerLine = " quendix - made by the quendix developers";
constexpr int kPortRetryWaitSeconds = 2;
constexpr size_t kLeftHalfWidth = 38;  // columns 1-38: the title starts at column 39

std::string repeat(int n, char c) { return std::string(static_cast<size_t>(n), c); }
std::string padded(std::string_view text, size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}
std::string ch(int code) { return std::string(1, static_cast<char>(code)); }

// `text` cut at blanks into lines of at most `width` characters (a word
// longer than that is cut where the line is full).
std::vector<std::string> wrapped(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  while (text.size() > width) {
    size_t cut = text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = width;
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  if (!text.empty() || lines.empty()) lines.emplace_back(text);
  return lines;
}

// Shows a start-up line at the cursor within the left half, which the title
// on the right never shares.
void showInLeftHalf(Session& s, std::string_view text) {
  for (const std::string& line : wrapped(text, kLeftHalfWidth)) showLine(s, line);
}

// A start-up message about the settings file or the port: shown now, within
// the left half, and again under "===Proceed ..." (the notice area it is
// shown in now is blanked before the loop starts).
void tellAtStartUp(Session& s, std::string_view text) {
  showInLeftHalf(s, text);
  s.startUpNotes.emplace_back(text);
}

settings::SettingsContext settingsContext(Session& s) {
  settings::SettingsContext ctx{
      s.defaults, s.applied, s.switchTargets(), s.platform.files(), s.platform.printer(), &s.serial(), {}};
  ctx.ui.beep = [&s] { beep(s); };
  ctx.ui.showLine = [&s](std::string_view text) { tellAtStartUp(s, text); };
  return ctx;
}

// Prepares the console: 80x25 colour text, cleared, cursor hidden.
void prepareConsole(Session& s) {
  platform::Console& con = s.console();
  con.setMode(0);
  con.setPages(0, 0);
  con.setColours(7, 0);
  con.setBorder(0);
  con.clear();
  con.showCursor(false);
  // The full edition keeps the lines that scroll off (its capacity set once: a restart keeps them).
  if constexpr (!editions::kVariant) con.scrollback().setCapacity(s.platform.scrollbackLines());
}

// The notice on the left side of the screen.
void drawNotice(Session& s) {
  platform::Console& con = s.console();
  con.setColours(7, 0);
  writeAt(s, 1, 28, kTrademark);
  writeAt(s, 2, 8, repeat(4, '\xCD') + std::string(kBannerWord) + repeat(4, '\xCD'));
  writeAt(s, 3, 9, kBannerLine2);
  writeAt(s, 5, 1, ch(214) + repeat(36, '\xC4') + ch(183));
  for (size_t i = 0; i < kNoticeLines.size(); ++i)
    writeAt(s, 6 + static_cast<int>(i), 1, ch(186) + padded(kNoticeLines[i], 36) + ch(186));
  writeAt(s, 23, 1, ch(211) + repeat(36, '\xC4') + ch(189));
  writeAt(s, 24, 1, padded(kMakerLine, 41));
  con.locate(1, 1);
}

// The colour state of the ANSI sequences and the escape collection.
void resetColourState(Session& s) {
  s.ansi = core::AnsiState{s.applied.fgColour, s.applied.bgColour, 0, 0};
  s.state.escapeCollecting = false;
  s.state.escBuffer.clear();
}

// The title on the right half: a box from row 3 with the head's lines, a
// separator and the body's lines.
void drawTitle(Session& s) {
  setNormalColours(s);
  s.console().setBorder(s.applied.bgColour & 15);
  s.console().locate(1, 39);
  setReverseColours(s);
  s.console().write("     MAKE SURE THAT YOUR MODEM IS ON    ");
  setNormalColours(s);
  using Lines = std::span<const std::string_view>;
  const Lines head = editions::kVariant ? Lines(kVariantTitleHead) : Lines(kTitleHead);
  const Lines body = editions::kVariant ? Lines(kVariantTitleBody) : Lines(kTitleBody);
  int row = 3;
  writeAt(s, row++, 39, ch(213) + repeat(38, '\xCD') + ch(184));
  const std::string bar = ch(179);
  for (std::string_view line : head) writeAt(s, row++, 39, bar + padded(line, 38) + bar);
  writeAt(s, row++, 39, bar + repeat(38, '\xC4') + bar);
  for (std::string_view line : body) writeAt(s, row++, 39, bar + padded(line, 38) + bar);
  writeAt(s, row, 39, ch(212) + repeat(38, '\xCD') + ch(190));
}

// The variant edition's pause before its title: "Hit any key to continue ..."
// on row 25 until a key is pressed (the key is dropped) or 2000 ticks have
// gone, the keyboard looked at before each pause of one tick.
[[maybe_unused]] void waitForAnyKey(Session& s) {
  setNormalColours(s);
  writeAt(s, 25, 1, "Hit any key to continue ...");
  for (int tick = 0; tick < kHitAnyKeyTicks; ++tick) {
    if (!s.platform.keyboard().poll().empty()) break;
    pause(s, 1);
  }
}

// The notice is overwritten with blanks; the title stays.
void blankNotice(Session& s) {
  for (int r = 1; r <= 23; ++r) writeAt(s, r, 1, repeat(38, ' '));
  writeAt(s, 24, 1, repeat(41, ' '));
}

// The settings, with the disk-error rule's retries.
void loadSettingsStep(Session& s) {
  constexpr int kDiskErrorRounds = 3;
  for (int round = 1;; ++round) {
    try {
      errors::PlaceGuard guard(errors::Place::earlyStartUp);
      settings::SettingsContext ctx = settingsContext(s);
      settings::loadSettings(ctx);
      return;
    } catch (const platform::PlatformError& e) {
      errors::Place place = errors::takeFailurePlace(errors::Place::earlyStartUp);
      const bool diskError =
          errors::decide(e.code(), place, switchesOf(s)).rule == errors::Rule::defaultDriveFailed;
      if (diskError && round < kDiskErrorRounds) {
        handleError(s, e.code(), errors::Place::earlyStartUp);  // message, a key
        continue;
      }
      if (!diskError) handleError(s, e.code(), place);  // its message (or the end)
      // The settings file cannot be written: the built-in values are put in
      // force without it, so the program is usable and nothing on disk is lost.
      settings::setBuiltInValues(s.defaults);
      settings::applyDefaults(s.defaults, s.applied, s.switchTargets(), s.platform.printer());
      tellAtStartUp(s, "*** Going on with the built-in settings; quendix.def was not written (" +
                           std::string(platform::errorText(e.code())) + ").");
      return;
    }
  }
}

// How far the start-up opening of the port has got.
struct PortRounds {
  bool reinitialized = false;
  bool portReplaced = false;
  int retries = 0;
};

// Settings that name a port this machine can never have (Alt-F saved
// "COM3:"): the built-in port is put in force for this run, with a notice,
// and the settings file is left as it is (Alt-F saves another port).  True
// when it was done.
bool replaceImpossiblePort(Session& s, PortRounds& rounds) {
  if (rounds.portReplaced || platform::isSerialPortName(s.applied.portName)) return false;
  rounds.portReplaced = true;
  settings::ProgramDefaults builtIn;
  settings::setBuiltInValues(builtIn);
  const std::string& port = builtIn.value[settings::commPort];
  s.startUpNotes.push_back("*** quendix.def names the port " + s.applied.portName +
                           ", which this machine cannot have; " + port +
                           " is used. Alt-F saves another port.");
  s.defaults.value[settings::commPort] = port;
  settings::applyDefaults(s.defaults, s.applied, s.switchTargets(), s.platform.printer());
  return true;
}

// Opens the port and sends the modem initialisation.  False when
// the title, key and port steps must run again (the settings were re-initialised).
bool openPortStep(Session& s, PortRounds& rounds) {
  for (;;) {
    int code = 0;
    std::string reason;
    try {
      errors::PlaceGuard guard(errors::Place::startUpPortOpen);
      settings::openPortAtStartUp(s.serial(), s.applied);
      return true;
    } catch (const platform::PlatformError& e) {
      errors::takeFailurePlace();
      code = e.code();
      reason = e.what();
    }
    try {
      s.serial().close();
    } catch (const platform::PlatformError&) {
    }
    const bool noPort = errors::decide(code, errors::Place::startUpPortOpen, switchesOf(s)).rule ==
                        errors::Rule::noSerialPortAtStartUp;
    if (noPort && replaceImpossiblePort(s, rounds)) continue;
    if (noPort)  // ends the program, the reason reported after the terminal is restored
      handleError(s, code, errors::Place::startUpPortOpen, withReason(reason));
    if (code == platform::err::kBadFileName && !rounds.reinitialized) {
      // Parameters the port refuses: the settings file is re-initialised
      // (the old one kept beside it) and start-up repeats from its title.
      rounds.reinitialized = true;
      s.console().locate(1, 1);
      settings::SettingsContext ctx = settingsContext(s);
      settings::reinitializeSettingsFile(ctx);
      return false;
    }
    if (code != platform::err::kBadFileName && rounds.retries < 1) {
      // A modem that does not answer is not the file's fault: try again, file kept.
      // Said on row 25 while it waits, where it covers neither the title nor the notice.
      ++rounds.retries;
      showStatusNotice(s, "*** The serial port did not answer; trying again ...");
      platform::Clock& clock = s.platform.clock();
      clock.waitUntil(clock.now() + std::chrono::seconds(kPortRetryWaitSeconds));
      continue;
    }
    beep(s);
    s.startUpNotes.push_back("*** The serial port could not be opened (" +
                             std::string(platform::errorText(code)) +
                             "); going on without it. Check the modem, then restart.");
    return true;
  }
}

// The session log the command line named (--log, QUENDIX_LOG) starts once,
// at the first start-up; a file that cannot be opened is told under
// "===Proceed ..." and the program goes on without the log.
[[maybe_unused]] void startLogOfTheCommandLine(Session& s) {
  const std::string& name = s.platform.sessionLogName();
  if (s.sessionLog.commandLineTried || name.empty()) return;
  s.sessionLog.commandLineTried = true;
  const std::string why = startSessionLog(s, name);
  if (!why.empty())
    s.startUpNotes.push_back("*** The session log " + name + " could not be opened (" + why +
                             "); going on without it.");
}

}  // namespace

void startUp(Session& s, StartStep from) {
  if (from == StartStep::notice) {
    prepareConsole(s);
    drawNotice(s);
    s.closeAllFiles();
    // Start-up from the beginning starts every part of the run afresh.
    s.state = TerminalState{};
    s.switches = SessionSwitches{};
    s.altKeyEdit = AltKeyEditor{};
    s.split = SplitScreen{};
    s.macros = KeyStrings{};
    s.flow = FlowControl{};
    s.line = LineState{};
    s.ansi = core::AnsiState{};
    s.startUpNotes.clear();
    s.ibm3101 = core::Ibm3101State{};
  }
  if constexpr (!editions::kVariant) startLogOfTheCommandLine(s);
  if (from != StartStep::functionKeys) {
    loadSettingsStep(s);
    if constexpr (editions::kVariant) waitForAnyKey(s);
  }

  errors::PlaceGuard guard(errors::Place::startUp);
  PortRounds rounds;
  bool titleSteps = from != StartStep::functionKeys;
  for (;;) {
    if (titleSteps) {
      resetColourState(s);
      drawTitle(s);
    }
    keys::loadFunctionKeys(s);
    blankNotice(s);
    if (openPortStep(s, rounds)) break;
    titleSteps = true;
  }

  s.state.savedRow = 1;
  s.state.savedCol = 1;
  drawOrdinaryRow(s);
  s.console().locate(1, 1);
  s.console().showCursor(true);
  showLine(s, kProceedText);
  // What happened to the settings file and the port, readable under the
  // title's left edge until received text scrolls it away.
  for (const std::string& note : s.startUpNotes) showInLeftHalf(s, note);
  s.startUpNotes.clear();
}

}  // namespace terminal
