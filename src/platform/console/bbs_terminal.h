// The ANSI-BBS screen: a second reader of received text, chosen at start
// instead of the classic escape collection, for today's bulletin boards and
// for hosts that use the terminfo entries `ansi` and `pcansi`.
//
// The reader is the DEC/ANSI escape-sequence state machine (ground, escape,
// escape intermediate, CSI entry, CSI parameters, CSI intermediates, CSI
// ignore, and a control-string state for OSC/DCS/SOS/PM/APC), plus one state
// of its own for ANSI music.  Control codes are acted on in every state, a
// byte that cannot belong to a sequence ends it and is shown, and a sequence
// it does not know is read to its end and ignored: text is never swallowed.
// CAN and SUB cancel a sequence and show nothing, NUL and DEL are dropped,
// FF clears the window, BS moves left without erasing, and the control codes
// without a meaning here show their code page 437 glyphs.
//
// The sequences (each labelled with its mnemonic in bbs_terminal.cpp): the
// cursor moves CUU CUD CUF CUB CNL CPL CHA HPA VPA CUP HVP, the erases ED EL
// ECH, the edits ICH DCH IL DL, the scrolls SU SD and the scrolling region
// DECSTBM, REP, SGR, the saved cursor SCP/RCP and DECSC/DECRC, the status
// reports DSR/CPR, the tab stops HT CHT CBT HTS TBC, IND NEL RI RIS.  Where
// terminals disagree the screen does what tmux shows, except where a
// bulletin board counts on ANSI.SYS or CTerm: ED 2 also homes the cursor, a
// saved cursor keeps a held wrap, and IL, DL, ICH and DCH act only inside
// the scrolling region.  ESC [ M is Delete Line; ANSI music comes with
// ESC [ | and ESC [ N, and with ESC [ M too once the remote selects CTerm's
// music mode 2 (ESC [ = 2 M); ESC [ = 0 M leaves only ESC [ |.  iCE
// colours (ESC [ ? 33 h, off again with ESC [ ? 33 l or RIS) make the
// console show blink as a bright background.
//
// The screen is the 80x25 console model: rows 1-24 are the terminal window
// (row 25 is the program's status row: never written or scrolled here, and a
// scrolling region never reaches it), columns wrap after column 80 with the
// wrap held until the next character (so an 80-column line ended by CR LF
// takes one row; while it is held the cursor counts as one past column 80),
// and SGR colour numbers map to the PC colours.  The default colours (SGR 0,
// 39, 49) are the program's colours.
//
// CTerm's ESC [ Ps1 ; Ps2 * r asks for a display speed (the displaySpeed
// hook): Ps1 empty, 0 or 1 (the host's line; other lines are ignored), Ps2
// 0 or missing for none, 1-11 for 300, 600, 1200, 2400, 4800, 9600, 19200,
// 38400, 57600, 76800 and 115200 bps; a larger Ps2 is ignored.
//
// A line that leaves the window's top as the region scrolls up (a line feed
// at its bottom, IND, NEL, SU) is kept in the console's scrollback when the
// region starts at row 1; DL and a clear keep nothing.
//
// Pure apart from the console and its hooks (bell, music, reply to the
// remote, display speed), so tests drive it on a bare Console.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/console/console.h"

namespace platform {

// What the screen asks of the rest of the program.
struct BbsHooks {
  std::function<void()> bell;                   // BEL
  std::function<void(std::string_view)> music;  // a music string of the PC music language
  std::function<void(std::string_view)> reply;  // bytes to send to the remote (status reports)
  std::function<void(int)> displaySpeed;        // CTerm's ESC [ * r: bits per second, 0 for none
};

// The graphic rendition: colours are PC colour numbers (0-15 foreground, 0-7
// background) or -1 for the default (the program's colour).
struct BbsPen {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool conceal = false;  // SGR 8: the foreground takes the background colour
  bool operator==(const BbsPen&) const = default;
};

class BbsTerminal {
 public:
  // The states of the reader.
  enum class State : uint8_t {
    ground,
    escape,
    escapeIntermediate,
    csiEntry,
    csiParam,
    csiIntermediate,
    csiIgnore,
    controlString,
    music
  };

  // The last row of the terminal window; the row below it is the status row.
  static constexpr int kLastRow = 24;
  // Which introducers start a music string (CTerm's music modes, set by ESC [ = n M).
  enum class MusicMode : uint8_t { barOnly = 0, bananaCom = 1, all = 2 };

  // Longest music string and longest control string kept or read.
  static constexpr size_t kMaxMusic = 255;
  static constexpr size_t kMaxControlString = 255;
  // Parameters beyond this many are read and dropped; a value is capped.
  static constexpr int kMaxParams = 16;
  static constexpr int kMaxParamValue = 9999;

  // The program's colours, which the default pen shows (foreground 0-31, background 0-15).
  void setDefaultColours(int fg, int bg);

  // Reads received bytes onto the console, in order, acting on each.
  void receive(platform::Console& console, std::string_view bytes, const BbsHooks& hooks);

  State state() const { return state_; }
  MusicMode musicMode() const { return musicMode_; }
  const BbsPen& pen() const { return pen_; }
  // The console colours (foreground with bold and blink, background) the pen writes with.
  std::pair<int, int> penColours() const;

 private:
  void step(uint8_t c);
  bool execute(uint8_t c);  // a control code; false when it is not one the screen acts on
  void print(uint8_t c);
  void printRun(std::string_view run);
  void escDispatch(uint8_t final);
  void csiDispatch(uint8_t final);
  void privateDispatch(uint8_t final);
  void selectGraphicRendition();
  void setDisplaySpeed();
  void startMusic(bool afterM);
  void musicStep(uint8_t c);
  void beginSequence(State s);
  void reset();

  // Cursor and screen operations on rows 1-24.
  int row() const;
  int col() const;
  int columnOrPast() const;       // the column, or 81 while a wrap is held
  void moveTo(int row, int col);  // clamped to the window; ends a held wrap
  void moveVertically(int rows);  // up (negative) or down, stopping at the region's edge
  void lineFeed();
  void tab(int stops);                      // forward (positive) or back over tab stops
  void erase(int row, int col, int count);  // col may be 81: from the start of the next row
  void scroll(int top, int lines);          // rows top..bottom of the region up, or down if negative
  void scrollUp(int lines);                 // the region up; from row 1 into the scrollback
  void applyPen();
  bool wrapHeld() const;
  void saveCursor();
  void restoreCursor();

  int param(int i, int fallback) const;  // parameter i, `fallback` when missing or 0

  platform::Console* con_ = nullptr;
  const BbsHooks* hooks_ = nullptr;
  State state_ = State::ground;
  std::array<int, kMaxParams> params_{};
  int paramCount_ = 0;
  bool paramStarted_ = false;
  uint8_t privateMarker_ = 0;
  int intermediates_ = 0;
  uint8_t intermediate_ = 0;  // the last intermediate byte of the sequence
  size_t stringLength_ = 0;
  std::string music_;
  bool musicAfterM_ = false;  // the music string came with ESC [ M (its M may be the string's)
  MusicMode musicMode_ = MusicMode::bananaCom;
  BbsPen pen_;
  int defaultFg_ = 7;
  int defaultBg_ = 0;
  int savedRow_ = 1;
  int savedCol_ = 1;
  bool savedWrap_ = false;
  // The wrap held after a character written in column 80: valid while the cursor is still there.
  bool wrapPending_ = false;
  int wrapRow_ = 0;
  // The scrolling region (DECSTBM), within rows 1-24.
  int top_ = 1;
  int bottom_ = kLastRow;
  // Tab stops by column (1-80); every eighth column from 9 at first.
  std::array<bool, platform::kCols + 1> tabStops_ = defaultTabStops();
  // The character REP repeats: the last one shown, -1 once anything but a character came after it.
  int lastChar_ = -1;

  static std::array<bool, platform::kCols + 1> defaultTabStops();
};

}  // namespace platform
