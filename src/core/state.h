// The parts of the session's run-time state, and the program's fixed
// constants.
//
// Each part is a plain record that lives for the whole run and that a
// function takes alone when it needs nothing else: the switches of the
// command keys, the Alt-key editor, the split screen's line, the key macros,
// flow control, the line's own state, and the terminal loop's buffers
// (TerminalState).  The values the settings put in force are
// settings::AppliedSettings; the file commands' values are TransferState.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/transfer_state.h"
#include "platform/types.h"
#include "settings/records.h"

namespace core {

using settings::StripPair;

// Control characters and marks.
inline constexpr char BS = 8;
inline constexpr char LF = 10;
inline constexpr char CR = 13;
inline constexpr char BEL = 7;
inline constexpr char XON = 17;
inline constexpr char XOFF = 19;
inline constexpr char SOH = 1;
inline constexpr char EOT = 4;
inline constexpr char ACK = 6;
inline constexpr char NAK = 21;
inline constexpr char CAN = 24;
inline constexpr char ESC = 27;
inline constexpr char EOF_MARK = 26;

inline constexpr char kFrameGlyph = static_cast<char>(179);
inline constexpr const char kEnterGlyph[] = "\x11\xC4\xD9";  // codes 17, 196, 217
inline constexpr const char* kProceedText = "===Proceed ...";
inline constexpr const char* kFiller = "--";
using settings::kSettingsFileName;
inline constexpr const char* kKeyFileName = "quendix.key";
inline constexpr const char* kDirectoryFileName = "quendix.dir";
using settings::kMarker;
inline constexpr int kSilentFrequency = 32767;
inline const std::string kBlankLine(79, ' ');
inline constexpr int kMaxText = 255;

// The colour state of the classic reading's ANSI sequences: the colours in force at the end of
// start-up (the reset sequence returns to them) and the bold/blink additions.
struct AnsiState {
  int fgReset = 7;
  int bgReset = 0;
  int bold = 0;   // 0 or 8
  int blink = 0;  // 0 or 16
  bool operator==(const AnsiState&) const = default;
};

// IBM 3101 mode: where the interpreter stands between two received characters.
enum class Ibm3101Escape {
  text = 0,       // ordinary text
  afterEsc = 1,   // an ESC has come; the command letter is awaited
  rowCode = 2,    // ESC "Y" has come; the row character is awaited
  columnCode = 3  // the column character is awaited
};

// IBM 3101 mode's own state (the mode switch itself is TerminalState.ibm3101On).
struct Ibm3101State {
  Ibm3101Escape escape = Ibm3101Escape::text;
  bool operator==(const Ibm3101State&) const = default;
};

// A word format put on the line: the parity letter (N, O, E, M, S) and the
// data bits (5-8); one stop bit.
struct WordFormat {
  char parity = 'N';
  int dataBits = 8;
  bool operator==(const WordFormat&) const = default;
};

// The one record of run-time switches, buffers and settings-derived values.
// The switches the command keys turn on and off.
struct SessionSwitches {
  bool echoOn = false;
  bool messagesOn = false;
  bool printoutOn = false;
  bool silentOn = false;
  bool splitScreenOn = false;
  bool ibm3101On = false;
  bool captureOn = false;
  bool transmitOn = false;
};

// The row-25 editor of the ten temporary Alt keys (Alt-K).
struct AltKeyEditor {
  bool altKeyAwaitingNumber = false;
  bool altKeyEditing = false;
  int altKeyNumber = 0;    // the Alt key being set, 1-10 (10 is Alt-0)
  std::string altKeyText;  // the text typed for it so far
};

// The split screen's typed line (the switch is Switches::splitScreenOn).
struct SplitScreen {
  std::string splitInput;
  int splitInputCol = 1;
};

// The strings of the forty function keys and the ten Alt keys, and the
// function-key directory's page.
struct KeyStrings {
  int keyPage = 0;  // the function-key directory's page, 1-4 (0 before its first use)
  std::array<std::string, 10> altKeys{};
  std::array<std::string, 40> functionKeys{};
  // Whether any Alt key holds a string.
  bool anyAltKey() const {
    return std::any_of(altKeys.begin(), altKeys.end(), [](const std::string& k) { return !k.empty(); });
  }
};

// Flow control of the remote: whether an XOFF is outstanding (written by
// core/flow_control only).
struct FlowControl {
  bool xoffSent = false;  // written by core/flow_control only
};

// The line's own state: the last number dialed, the hang-up tries, a
// direct network line that went down, the word format and speed last set.
struct LineState {
  int hangupTries = 0;
  // A direct network line (tcp:, telnet:) whose connection has ended (the
  // remote closed it, Alt-H ended it, or connecting again failed): typed
  // text is not sent, and Alt-H connects again.
  bool directLineDown = false;
  // The word format programLineControl last put on the line; none before its first call.
  std::optional<WordFormat> lineWordFormat;
  // The variant's parameters menu set the adapter's divisor for 450 baud
  // (choice 5 or 6); only the menu's status display reads it.
  bool baud450Active = false;
  std::string lastDialed;
};

// The display speed's pace (terminal/display_pacing): characters shown
// since `origin`, the time the first of them was due.
struct DisplayPacing {
  int bps = 0;  // the speed the count was made at
  platform::Micros origin{0};
  long long shown = 0;
  bool emptied = true;  // the last characters shown emptied the receive buffer
};

// The terminal loop's buffers: typed keys, the received block, the
// printer's buffer, the escape sequence being collected.
struct TerminalState {
  int marginColumn = 0;
  std::string typedKeys;
  std::string rxBlock;
  std::string printBuffer;
  bool escapeCollecting = false;  // an ESC began a sequence the classic reading is collecting
  std::string escBuffer;
  int savedRow = 1;
  int savedCol = 1;
  // The last bytes of the received text, where a ZMODEM header split by a
  // block boundary begins.
  std::string zmodemTail;
};

}  // namespace core
