// The music-string parser: a scanner over the string with blanks dropped and
// letters folded to capitals, one branch per command letter.
#include "platform/sound/music.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace platform {

namespace {

// Semitones above C of the note letters A to G.
constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};

// Limits of the numeric arguments.
constexpr int kLowestOctave = 0, kHighestOctave = 6;
constexpr int kShortestLength = 1, kLongestLength = 64;
constexpr int kSlowestTempo = 32, kFastestTempo = 255;
// Note number of A of octave 3, the 440 Hz reference.
constexpr int kReferenceNote = 46;
// A note (or rest) stretched by dots beyond this length is refused, so that a
// string cannot hold the player for ever.
constexpr double kLongestNoteSeconds = 60.0;

// Reads the blank-free, upper-case string left to right.
class Scanner {
 public:
  explicit Scanner(std::string text) : s_(std::move(text)) {}
  bool done() const { return i_ >= s_.size(); }
  char next() { return s_[i_++]; }
  // Consumes `c` when it comes next.
  bool take(char c) {
    if (done() || s_[i_] != c) return false;
    ++i_;
    return true;
  }
  // Reads a decimal number if one comes next (capped so that it cannot overflow).
  std::optional<int> number() {
    if (done() || !isDigit(s_[i_])) return std::nullopt;
    int v = 0;
    while (!done() && isDigit(s_[i_])) v = std::min(v * 10 + (s_[i_++] - '0'), 1000000);
    return v;
  }
  // Counts the dots that come next.
  int dots() {
    int n = 0;
    while (take('.')) ++n;
    return n;
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  std::string s_;
  size_t i_ = 0;
};

bool inRange(std::optional<int> v, int lo, int hi) { return v && *v >= lo && *v <= hi; }

// Builds a note of number `n` (0 = rest) of length 1/`length` with `dots`;
// nothing when the dots make it longer than the player accepts.
std::optional<Note> makeNote(int n, int length, int dots, const MusicState& st) {
  double seconds = 240.0 / (double(length) * st.tempo);
  for (int d = 0; d < dots; ++d) {
    seconds *= 1.5;
    if (seconds > kLongestNoteSeconds) return std::nullopt;
  }
  const Micros total{std::llround(seconds * 1e6)};
  if (n == 0) return Note{0, Micros{0}, total};
  const Micros sounding{total.count() * st.style / 8};
  return Note{noteFrequency(n), sounding, total - sounding};
}

}  // namespace

int noteFrequency(int n) { return int(std::lround(440.0 * std::pow(2.0, (n - kReferenceNote) / 12.0))); }

std::optional<std::vector<Note>> parseMusic(std::string_view music, MusicState& state) {
  std::string text;
  for (char c : music) {
    if (c == ' ' || c == '\t') continue;
    text += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  Scanner in(std::move(text));
  MusicState st = state;
  std::vector<Note> notes;
  // Appends a note, failing the whole string when it is refused.
  auto add = [&](int n, int length, int dots) {
    auto note = makeNote(n, length, dots, st);
    if (note) notes.push_back(*note);
    return note.has_value();
  };
  while (!in.done()) {
    const char c = in.next();
    if (c >= 'A' && c <= 'G') {
      int n = st.octave * 12 + kSemitone[c - 'A'] + 1;
      if (in.take('#') || in.take('+')) {
        ++n;
      } else if (in.take('-')) {
        --n;
      }
      int length = st.length;
      if (auto v = in.number()) {
        if (!inRange(v, kShortestLength, kLongestLength)) return std::nullopt;
        length = *v;
      }
      if (n < 1 || n > kHighestNote || !add(n, length, in.dots())) return std::nullopt;
      continue;
    }
    switch (c) {
      case 'N': {
        auto v = in.number();
        if (!inRange(v, 0, kHighestNote) || !add(*v, st.length, in.dots())) return std::nullopt;
        break;
      }
      case 'P': {
        auto v = in.number();
        if (!inRange(v, kShortestLength, kLongestLength) || !add(0, *v, in.dots())) return std::nullopt;
        break;
      }
      case 'O': {
        auto v = in.number();
        if (!inRange(v, kLowestOctave, kHighestOctave)) return std::nullopt;
        st.octave = *v;
        break;
      }
      case '<':
        if (st.octave > kLowestOctave) --st.octave;
        break;
      case '>':
        if (st.octave < kHighestOctave) ++st.octave;
        break;
      case 'L': {
        auto v = in.number();
        if (!inRange(v, kShortestLength, kLongestLength)) return std::nullopt;
        st.length = *v;
        break;
      }
      case 'T': {
        auto v = in.number();
        if (!inRange(v, kSlowestTempo, kFastestTempo)) return std::nullopt;
        st.tempo = *v;
        break;
      }
      case 'M': {
        if (in.done()) return std::nullopt;
        switch (in.next()) {
          case 'N':
            st.style = 7;
            break;
          case 'L':
            st.style = 8;
            break;
          case 'S':
            st.style = 6;
            break;
          case 'F':
            st.background = false;
            break;
          case 'B':
            st.background = true;
            break;
          default:
            return std::nullopt;
        }
        break;
      }
      default:
        return std::nullopt;
    }
  }
  state = st;
  return notes;
}

}  // namespace platform
