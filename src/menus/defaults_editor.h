// The set-new-defaults editor (Alt-F): the 29 program defaults in two
// columns, an editing pass over them, and on acceptance the values put in
// force, the line reopened with the default parameters and, on request, the
// settings file written.
//
// Data model: the editor keeps nothing between runs.  While it runs it holds
// the working copy of the values (pending), whether the user has accepted
// them (until the line is reopened or the reopening has failed) and whether
// ESC ended the editing pass early.  Setting i (1-29) stands at row i + 4,
// column 1 for i <= 15 and at row i - 11, column 32 after that; its value 16
// columns to the right.
//
// Safe forms beyond the plain rules: a double quote is refused while typing
// (the settings file has no way to hold one); control characters inside a
// value are shown as the character 64 codes higher in the highlight colour,
// like the first one, and a value longer than its column is cut with a
// highlighted "»", so drawing never moves the cursor or leaves the screen;
// when a permanent write is followed by a reopening that fails, the file the
// user had before is kept as quendix.bak.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core {
struct Session;
}

namespace menus {

// Row and columns of setting i (1-29).
struct SettingPosition {
  int row;
  int labelCol;
  int valueCol;
};
SettingPosition settingPosition(int i);

// Columns a value of setting i takes before the next item (12 or 30).
int valueWidth(int i);

// A value as the editor draws it: one character per cell, and which cells
// are in the highlight colour.  `length` is what the cursor and the trailing
// blanks count (0 for an empty value, shown as "''").
struct ShownValue {
  std::string cells;
  std::vector<bool> highlighted;
  int length = 0;
  bool operator==(const ShownValue&) const = default;
};
ShownValue shownValue(std::string_view value, int width);

// Alt-F: runs the editor; returns to the terminal loop.
void showDefaultsEditor(core::Session& s);

}  // namespace menus
