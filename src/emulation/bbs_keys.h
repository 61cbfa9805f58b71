// The keys of the ANSI-BBS screen: the cursor keys send what an ANSI
// terminal sends (terminfo's `ansi` names them: kcuu1 ESC [ A, kcud1 ESC [ B,
// kcuf1 ESC [ C, kcub1 ESC [ D, kich1 ESC [ L), so a host's shell history and
// editors work.
//
// Data model: one constexpr table of (extended key code, text sent), looked
// up by the dispatcher before its general table while the ANSI-BBS reading
// is in force (and IBM 3101 mode is off).  Only keys the general table
// leaves free, or gives a single character (Left, Right), are here: Home,
// PgUp, PgDn, Shift-Tab and the Alt keys stay commands.  End and Del are
// absent because `ansi` names no sequence for them (no kend, no kdch1): a
// host reading TERM=ansi would take any sequence sent for them as an Esc
// followed by typed text.
#pragma once

#include <optional>
#include <string_view>

namespace emulation {

// One key of the table: its extended code and the text it sends.
struct BbsKey {
  int code;
  std::string_view text;
};

// The text a key sends while the ANSI-BBS reading is in force (the cursor
// keys as an ANSI terminal sends them), or nothing when the key keeps its
// meaning of the key table.
std::optional<std::string_view> bbsKeyText(int code);

}  // namespace emulation
