// Row 25, the program's own row, and the command summary.
//
// Row 25 never scrolls; it keeps what was last drawn there until one of these
// routines draws it again.  It shows, in order of precedence: that the line
// is closed, while the serial port is (a reopening failed: nothing typed is
// sent, nothing is received); the Alt-key strip while any of the ten Alt keys
// holds a string (drawStatusRow only); the notice of a running capture or
// transmit; the help line; or blanks.
// The highlighted notice bar (showStatusNotice) is drawn on request.  The
// split screen's input line is drawn by split_screen.
//
// The command summary (Home) is a box of 20 help lines drawn over the right
// half of rows 1-24; it stays until received text scrolls it away.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "editions/edition.h"
#include "settings/text.h"

namespace core {

struct Session;

// The help line shown on row 25 from column 2 (76 characters; the variant
// edition's has 78).
inline constexpr std::string_view kHelpLine =
    editions::kVariant ? "^PrtSc=prnt  Alt- T=tran R=recv V=view D=dial E=echo M=mesg X=exit <Home>=Help"
                       : "^PrtSc=prnt PgUp=tran PgDn=recv V=view D=dial E=echo M=mesg X=exit HOME=Help";

// Row 25 while the serial port is closed.
inline constexpr std::string_view kLineClosedText =
    "LINE CLOSED: nothing is sent or received.  Alt-P or Alt-F opens it again.";

// The 20 lines of the command summary of the edition being built, in order.
extern const std::array<std::string_view, 20> kSummaryLines;
// The summary's title line (between the frame glyphs of row 2).
inline constexpr std::string_view kSummaryTitle = "  ===QUENDIX III  COMMAND SUMMARY===  ";

// Draws row 25 without the Alt-key check; the cursor goes back to savedRow, savedCol.
void drawOrdinaryRow(Session& s);

// Remembers the cursor and draws row 25: the Alt-key strip when an Alt key
// holds a string, otherwise the ordinary row.
void drawStatusRow(Session& s);

// Draws the Alt-key strip on row 25: for each key a digit, then the first 7
// characters of its string in reverse (carriage returns as the substitute,
// other control characters as code + 64 highlighted); column 80 untouched.
// The cursor goes back to savedRow, savedCol.
void showAltKeyStrip(Session& s);

// Remembers the cursor and shows `text` (cut to 77) as the notice bar on
// row 25, between two triangles.  The variant edition cuts it to 78 and
// shows only the opening triangle, in the highlight colour.
void showStatusNotice(Session& s, std::string_view text);

// Home: draws the command summary at columns 39-78 of rows 1-24 and puts the
// cursor back at savedRow, savedCol.
void showCommandSummary(Session& s);

// The text with "a"-"z" made capitals; every other character unchanged.
using settings::toCapitals;

}  // namespace core
