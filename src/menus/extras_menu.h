// The extras menu (F12, or Ctrl-] then x): what this program adds to the
// terminal it rebuilds, in a small boxed window over the right half of the
// top rows.  Its first entry switches the reading of received text between
// the ANSI-BBS screen and the classic reading; its second turns the session
// log on and off; its third steps through the display speeds; its fourth
// reviews the scrollback; the fifth to eighth are the YMODEM, XMODEM-CRC and
// XMODEM-1K transfers (run through the session's links: the transfers sit in
// a layer above the menus).
//
// Data model: one table of entries, each a key, a name, the value it shows
// and the routine that carries it out; a later addition is one more row.
// Pressing an entry's key closes the window and runs the entry; Esc, Enter
// or F12 again close it with nothing changed; any other key beeps.  The
// window gives back what it covered (characters, colours, the cursor), so a
// host's full screen is left as it was.  The full edition only: the
// variant's dispatcher knows no extras key.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace core {
struct Session;
}

namespace menus {

// The extended code of the key that opens the menu (F12).

// One entry of the menu.
struct ExtraEntry {
  char key;                                         // the key that chooses it
  std::string_view name;                            // what it is
  std::string_view (*value)(const core::Session&);  // its state now, shown highlighted
  void (*run)(core::Session&);                      // carries it out
};

// The entries, in the order shown.
std::span<const ExtraEntry> extraEntries();

// The first entry: the other reading of received text is put in force and
// row 25 says which one now is.
void switchReading(core::Session& s);

// The second entry: stops the session log when it runs (row 25 says so);
// otherwise asks for the file's name (offering the last one, or
// SESSION.LOG) and starts the log, saying in the text area what came of it.
void switchSessionLog(core::Session& s);

// The row-25 notice of the reading in force.
std::string readingNotice(const core::Session& s);

// The second entry: the next display speed of the cycle off, 300, ...,
// 115200, off is put in force and row 25 says which one now is.
void nextDisplaySpeed(core::Session& s);

// The row-25 notice of the display speed in force.
std::string displaySpeedNotice(const core::Session& s);

// The ninth entry: ZMODEM auto-start on or off; row 25 says which now.
void switchZmodemAutoStart(core::Session& s);

// The row-25 notice of the auto-start in force.
std::string autoStartNotice(const core::Session& s);

// The extras menu: shows it and runs the entry chosen.
void showExtrasMenu(core::Session& s);

}  // namespace menus
