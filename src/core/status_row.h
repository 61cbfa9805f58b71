// Row 25, the program's own row: the ordinary row (capture or transmit
// notice, help line or blanks), the highlighted notice bar, and capitals.
//
// Row 25 never scrolls; it keeps what was last drawn there until one of these
// routines draws it again.  The split screen and the Alt-key strip are drawn
// by their own features.
#pragma once

#include <string>
#include <string_view>

namespace core {

struct Session;

// The help line shown on row 25 from column 2 (76 characters).
inline constexpr std::string_view kHelpLine =
    "^PrtSc=prnt PgUp=tran PgDn=recv V=view D=dial E=echo M=mesg X=exit HOME=Help";

// Draws row 25 without the Alt-key check; the cursor goes back to savedRow, savedCol.
void drawOrdinaryRow(Session& s);

// Remembers the cursor and draws row 25 (the Alt-key strip is not drawn yet:
// the ordinary row is shown).
void drawStatusRow(Session& s);

// Remembers the cursor and shows noticeText (cut to 77) as the notice bar on row 25.
void showStatusNotice(Session& s);

// The text with "a"-"z" made capitals; every other character unchanged.
std::string toCapitals(std::string_view text);

}  // namespace core
