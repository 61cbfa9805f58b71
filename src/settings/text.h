// Small text helpers of the settings: capitals as the program makes them, and
// the integer-reading rule used for every numeric setting.
//
// Texts are 8-bit code page 437 byte strings; only the ASCII letters a-z have
// capitals here, every other byte is left alone.
#pragma once

#include <string>
#include <string_view>

namespace settings {

// Returns `text` with "a"-"z" made capitals (code AND 95); all other bytes unchanged.
std::string toCapitals(std::string_view text);

// The leading decimal number of a text: leading blanks skipped, then an
// optional sign, digits and an optional fraction; anything after the number
// is ignored; no number gives 0.  ("  12.5kb" = 12.5, "-3" = -3, "abc" = 0.)
double readNumber(std::string_view text);

// Reads a text as an integer: readNumber rounded to the nearest integer (a
// half away from zero), held within the range of a 32-bit int.
int readInteger(std::string_view text);

// Holds a value within the range of a signed 16-bit integer (-32768..32767),
// the range the program's numeric settings are stored in.
int clampToInt16(int value);

}  // namespace settings
