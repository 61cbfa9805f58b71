// Drawing row 25 and the command summary.
#include "core/status_row.h"

#include <algorithm>

#include "core/screen.h"
#include "core/session.h"

namespace core {

namespace {

// The full edition's twenty summary lines, drawn by showCommandSummary on rows 4-23. Each is cut
// or padded to 38 columns, except the first, which gets 36 because it follows a blank and an
// arrow.
const std::array<std::string_view, 20> kFullSummaryLines{{
    " PrtSc Print Screen Contents",
    " ^PrtSc Continuous Printout (^PgUp)",
    " XMODEM '=x'  Pacing '=p'  Binary '=b'",
    " Shft-TAB  Set/Clear Temp Alt Keys",
    " Alt-B  Silent Mode Toggle",
    " Alt-C  Clearscreen   Alt-D  Dial Nmbr",
    " Alt-E  Echo Toggle   Alt-F  Defaults",
    " Alt-G  Get a New Subdirectory",
    " Alt-H  Hang up (Disconnect)",
    " Alt-I  Set Alt-1/0 from file",
    " Alt-K  Set/Clear Func Keys (Alt-J)",
    " Alt-L  Default Drv  Alt-M  Messages",
    " Alt-O  IBM 3101     Alt-P  Com Parms",
    " Alt-Q  Redial Nmbr  Alt-R  Recv File",
    " Alt-S  Screendump   Alt-T  Xmit File",
    " Alt-U  Save Alt-1/0 Alt-V  View File",
    " Alt-W  Set Margin Width Alarm",
    " Alt-X  eXit to DOS",
    " Alt-Y  Delete a File    Alt-Z  Time",
    "Ctrl-End = Send Sustained Break Signal",
}};

// The variant edition's twenty summary lines, in the same order and with the same width rules as
// the full edition's.
const std::array<std::string_view, 20> kVariantSummaryLines{{
    "PrtSc =  print screen contents",
    " ^PrtSc =  contin. printout (or ^PgUp)",
    "  Alt-R =  Receive a file  (or PgDn)",
    "  Alt-T =  Transmit a file  (or PgUp)",
    " transmit: pacing '=p'  binary '=b'",
    "tran/recv: XMODEM '=x'",
    "  Alt-V =  View file   Alt-Y = delete",
    "  Alt-D =  Dialing directory",
    "  Alt-Q =  redial last number",
    "  Alt-K =  set/clear Func keys (Alt-J)",
    "  Alt-=    set/clear temp Alt keys",
    " Alt-E = Echo toggle  Alt-M = Message",
    " Alt-S = Screendump   Alt-C = Clearsc",
    "  Alt-P =  communications Parameters",
    "  Alt-F =  set program deFaults",
    "  Alt-L =  change Logged drive",
    "  Alt-W =  set margin Width alarm",
    "  Alt-Z =  elapsed time/current call",
    "  Alt-X =  eXit to DOS",
    "Ctrl-End = send sustained Break signal",
}};

}  // namespace

// Picked at compile time by editions::kVariant, so only one of the two tables is ever shown.
const std::array<std::string_view, 20> kSummaryLines =
    editions::kVariant ? kVariantSummaryLines : kFullSummaryLines;

namespace {

constexpr char kLeftBarEnd = 16;   // right-pointing triangle
constexpr char kRightBarEnd = 17;  // left-pointing triangle
constexpr int kBlinkingWhite = 31;
// Ten fields of 8 columns span the 80-column row: a digit, then 7 characters. Key 4 (i = 3), for
// example, starts at column 25.
constexpr int kStripField = 8;  // columns per Alt key on the strip
constexpr int kStripChars = 7;  // characters of each string shown
// The box is one corner glyph, 38 inner columns and another corner glyph, 40 in all, so it covers
// columns 39-78.
constexpr int kSummaryCol = 39;
// The summary box's bottom corners.
constexpr int kBottomLeft = editions::kVariant ? 192 : 212;
constexpr int kBottomRight = editions::kVariant ? 217 : 190;

std::string repeat(int n, char c) { return std::string(static_cast<size_t>(n), c); }
std::string ch(int code) { return std::string(1, static_cast<char>(code)); }
// Cuts to `width`, then pads with blanks. padded("abc", 5) gives "abc  ", and padded("abcdef", 3)
// gives "abc".
std::string padded(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// A plain reverse bar: a blank and the text, 79 columns in all.
void plainBar(Session& s, std::string_view text) {
  // At most 78 characters of text follow the leading blank. The bar is padded to 79 so that it
  // overwrites the whole of any earlier row, while column 80 is left alone.
  std::string bar = " " + std::string(text.substr(0, 78));
  bar.resize(79, ' ');
  s.console().locate(25, 1);
  setReverseColours(s);
  s.console().write(bar);
}

// One character of a strip field: itself, or code + 64 highlighted on the
// foreground colour for a control character.
void stripChar(Session& s, unsigned char c) {
  // A control character is shown as its letter, so code 1 appears as 'A' and 13 (CR) as 'M', drawn
  // in the highlight colour on the low four bits of the foreground colour.
  if (c >= 32) {
    setReverseColours(s);
    s.console().put(c);
  } else {
    setColoursSafely(s, s.applied.hiColour, s.applied.fgColour & 15);
    s.console().put(static_cast<uint8_t>(c + 64));
  }
}

}  // namespace

// The first matching case wins: closed port, capture, transmit, help line, blanks. The cursor
// returns to the position remembered by the caller's earlier rememberCursor.
void drawOrdinaryRow(Session& s) {
  if (!s.serial().isOpen()) {
    plainBar(s, kLineClosedText);
  } else if (s.switches.captureOn) {
    plainBar(s, s.transfer.captureStatusText);
  } else if (s.switches.transmitOn) {
    plainBar(s, s.transfer.transmitStatusText);
  } else if (s.applied.line25Help) {
    s.console().locate(25, 1);
    setNormalColours(s);
    // Column 1 stays a normal-colour blank, and the help line starts at column 2.
    s.console().write(" ");
    setReverseColours(s);
    s.console().write(kHelpLine);
  } else {
    s.console().locate(25, 1);
    setNormalColours(s);
    s.console().write(kBlankLine);
  }
  // Reset so that later screen writes do not inherit the reverse or highlight colours.
  setNormalColours(s);
  restoreCursor(s);
}

void drawStatusRow(Session& s) {
  // Remembered before either branch, because both end by restoring the cursor.
  rememberCursor(s);
  // The strip is only used while the port is open, so a closed line still shows its notice.
  if (s.macros.anyAltKey() && s.serial().isOpen()) {
    showAltKeyStrip(s);
    restoreCursor(s);
    return;
  }
  drawOrdinaryRow(s);
}

void showAltKeyStrip(Session& s) {
  for (int i = 0; i < 10; ++i) {
    // Key 10 (i = 9) starts at column 73. Its digit is there and its six characters fill columns
    // 74-79.
    const int col = 1 + kStripField * i;
    // Key 10's field ends at column 79: column 80 is never written.
    const int shown = i == 9 ? kStripChars - 1 : kStripChars;
    s.console().locate(25, col);
    setNormalColours(s);
    // (i + 1) % 10 labels keys 1-9 with their digits and key 10 with '0'.
    s.console().put(static_cast<uint8_t>('0' + (i + 1) % 10));
    const std::string& key = s.macros.altKeys[static_cast<size_t>(i)];
    for (int k = 0; k < shown; ++k) {
      // A string shorter than the field is padded with reverse blanks, which overwrite the
      // previous strip.
      if (k >= static_cast<int>(key.size())) {
        setReverseColours(s);
        s.console().put(' ');
        continue;
      }
      // A CR is shown as crSubstitute when one is set. Otherwise it stays CR, and stripChar turns
      // it into a highlighted 'M'.
      const char c = key[static_cast<size_t>(k)] == CR ? s.applied.crSubstitute.value_or(CR)
                                                       : key[static_cast<size_t>(k)];
      stripChar(s, static_cast<unsigned char>(c));
    }
    setNormalColours(s);
  }
  restoreCursor(s);
}

void showStatusNotice(Session& s, std::string_view text) {
  // The variant edition's bar: a wider text, the triangle in the highlight
  // colour and no closing triangle.
  constexpr size_t width = editions::kVariant ? 78 : 77;
  const int triangleColour = editions::kVariant ? s.applied.hiColour : kBlinkingWhite;
  rememberCursor(s);
  // The full edition uses triangle + 77 + triangle and the variant uses triangle + 78, so either
  // way the bar fills columns 1-79.
  std::string body(text.substr(0, width));
  body.resize(width, ' ');
  s.console().locate(25, 1);
  setColoursSafely(s, triangleColour, s.applied.bgColour);
  s.console().put(static_cast<uint8_t>(kLeftBarEnd));
  setReverseColours(s);
  s.console().write(body);
  if constexpr (!editions::kVariant) {
    setColoursSafely(s, kBlinkingWhite, s.applied.bgColour);
    s.console().put(static_cast<uint8_t>(kRightBarEnd));
  }
  setNormalColours(s);
  restoreCursor(s);
}

// Draws rows 1-24 from column 39 in normal colours. Rows 1-3 hold the top edge, the title and a
// divider, rows 4-23 the twenty lines, and row 24 the bottom edge.
void showCommandSummary(Session& s) {
  const std::string bar = ch(179);
  setNormalColours(s);
  writeAt(s, 1, kSummaryCol, ch(213) + repeat(38, '\xCD') + ch(184));
  writeAt(s, 2, kSummaryCol, bar + padded(kSummaryTitle, 38) + bar);
  writeAt(s, 3, kSummaryCol, ch(195) + repeat(38, '\xC4') + ch(180));
  // The first line follows an up arrow (character 24) standing for the Shift key.
  writeAt(s, 4, kSummaryCol, bar + " " + ch(24) + padded(kSummaryLines[0], 36) + bar);
  for (size_t i = 1; i < kSummaryLines.size(); ++i)
    writeAt(s, 4 + static_cast<int>(i), kSummaryCol, bar + padded(kSummaryLines[i], 38) + bar);
  // The bottom corner glyphs depend on the edition, through kBottomLeft and kBottomRight.
  writeAt(s, 24, kSummaryCol, ch(kBottomLeft) + repeat(38, '\xCD') + ch(kBottomRight));
  restoreCursor(s);
}

}  // namespace core
