// The PC music-string language: a pure parser from a music string to notes.
//
// A string is validated and translated in one pass; the player state (octave,
// default length, tempo, style, foreground/background) carries over between
// strings.  A Note is one sounding part followed by one silent part; a rest is
// a note with hz 0 and no sounding part.  Frequencies follow equal temperament
// with note number 1 (N1) the C of octave 0 and octave 3's A (N46) at 440 Hz.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace platform {

// The player state that persists between music strings.
struct MusicState {
  int octave = 4;           // current octave, 0-6
  int length = 4;           // default note length, 1-64 (1 whole, 4 quarter)
  int tempo = 120;          // quarter notes per minute, 32-255
  int style = 7;            // eighths of a note that sound: 7 normal (MN), 8 legato (ML), 6 staccato (MS)
  bool background = false;  // MB: the player returns at once; MF (false): it waits for the end
  bool operator==(const MusicState&) const = default;
};

// One note of a parsed string: `hz` for `sounding`, then silence for `silent`.
struct Note {
  int hz = 0;  // 0 = rest
  Micros sounding{0};
  Micros silent{0};
  bool operator==(const Note&) const = default;
};

// Highest note number of the language (B of octave 6).
inline constexpr int kHighestNote = 84;

// The frequency of note number `n` (1-84), rounded to whole hertz.
int noteFrequency(int n);

// Parses a music string.  On success returns its notes and leaves `state` as
// the string leaves it; on an unknown character or an out-of-range value
// returns nothing and leaves `state` untouched.
std::optional<std::vector<Note>> parseMusic(std::string_view music, MusicState& state);

}  // namespace platform
