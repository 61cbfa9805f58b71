// The forty function-key strings: which key sends which string, their load
// from quendix.key at start-up, and the function-key directory (Alt-K,
// Alt-J), a boxed window over the right half of rows 1-19 with its revise
// dialogue on the lower screen.
//
// Data model: KeyStrings.functionKeys (index 1-40 stored at 0-39: F1-F10,
// Alt-F1..Alt-F10, Shift-F1..Shift-F10, Ctrl-F1..Ctrl-F10), each 0-126
// characters with carriage returns stored as CR; KeyStrings.keyPage, the
// directory page shown (1-4, kept for the run).  The file is key_file.h's.
// While the revise dialogue runs the key file borrows file slot 2 from a
// running capture, which is reopened for appending when the directory ends.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace core {
struct Session;
}

namespace keys {

// The four pages' names, page 1 first.
inline constexpr std::array<std::string_view, 4> kPageNames{"Func", " Alt", "Shft", "Ctrl"};

// The index 1-40 of a function key's extended code (F1-F10 59-68,
// Alt-F1..F10 104-113, Shift-F1..F10 84-93, Ctrl-F1..F10 94-103), or nothing.
std::optional<int> functionKeyIndex(int code);

// The label of key `index` (1-40) in the revise dialogue: its page's name,
// "-F", a blank and the key number 1-10 ("Func-F 3", " Alt-F 10").
std::string keyLabel(int index);

// Alt-K, Alt-J: the function-key directory.  Returns to the terminal loop
// with the cursor at savedRow, savedCol and "===Proceed ..." in the window.
void showFunctionKeyDirectory(core::Session& s);

// Draws the directory window (rows 1-19 from column 39) for keyPage and the
// three command lines; the rest of the screen is left as it is.
void drawKeyDirectory(core::Session& s);

// Loads the 40 function-key strings from quendix.key (creating the file when
// missing).
void loadFunctionKeys(core::Session& s);

}  // namespace keys
