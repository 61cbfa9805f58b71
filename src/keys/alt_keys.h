// The ten temporary Alt keys (Alt-1..Alt-9, Alt-0): setting one on row 25
// with Shift-Tab while received text keeps arriving, and saving and loading
// all ten in a text file of the user's choice (Alt-U, Alt-I).
//
// Data model: KeyStrings.altKeys (index 1-10 stored at 0-9), each 0-50
// characters with carriage returns stored as CR; the editing state
// altKeyAwaitingNumber (the digit is awaited), altKeyEditing (a key is being
// typed, or received text interrupted the editor), altKeyNumber (1-10) and
// altKeyText.  Setting a key is a mode of the terminal loop: the editor
// polls the keyboard, hands over to the loop's receive step whenever
// characters wait on the line, and the loop comes back to it.
//
// The Alt-key file holds ten lines, one per key: a double quote, the string
// with each CR written as the substitute character, a double quote, CR LF;
// one Ctrl-Z after the tenth line.  A double quote inside a string is written
// doubled, so it reads back; a file without doubled quotes reads as before.
// With no substitute character, CRs are written and read as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/links.h"

namespace core {
struct Session;
}

namespace keys {

inline constexpr int kAltKeyCount = 10;
inline constexpr size_t kMaxAltKey = 50;
// Longest file name taken at the Alt-I and Alt-U prompts (a DOS path).
inline constexpr int kMaxAltFileName = 63;

// ---- pure pieces: the file's lines ----

// The line written for a key: the string with CRs as the substitute and
// double quotes doubled, in double quotes, with CR LF.
std::string altKeyFileLine(std::string_view key, const std::optional<char>& crSubstitute);
// The key an item read back stands for: substitutes turned into CRs, cut to 50.
std::string altKeyOfItem(std::string_view item, const std::optional<char>& crSubstitute);
// The key's text as shown when it is saved: CRs as the substitute.
std::string altKeyShown(std::string_view key, const std::optional<char>& crSubstitute);

// ---- commands ----

// Shift-Tab: asks on row 25 for the digit of the key to set, then runs the
// editor until Enter stores the key, the terminal loop showing received text
// in between.
void beginAltKeyEdit(core::Session& s);

// What the editor does next after a step.
enum class AltEdit {
  goOn,     // keep polling the keyboard
  receive,  // characters wait on the line: the terminal loop shows them first
  stored,   // Enter stored the key; the editor has ended
};

// One key read without waiting ("" when none was pressed) for the editor.
AltEdit altKeyEditStep(core::Session& s, const std::string& key);

// Alt-I: reads the ten keys from a file named by the user.
void loadAltKeys(core::Session& s);
// Alt-U: writes the ten keys into a file named by the user.
void saveAltKeys(core::Session& s);

// The Alt-key editor; answers receive (characters arrived) or start (the
// key was stored).
core::LoopStep altKeyEditor(core::Session& s);

}  // namespace keys
