// The music-string parser: frequencies, lengths, styles, state and validity.
#include "platform/sound/music.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Frequencies of the sounding notes of a string parsed from the default state.
std::vector<int> tones(std::string_view s) {
  MusicState st;
  auto notes = parseMusic(s, st);
  EXPECT_TRUE(notes) << s;
  std::vector<int> hz;
  if (notes)
    for (const Note& n : *notes) hz.push_back(n.hz);
  return hz;
}

// The single note of a string parsed from the default state.
Note only(std::string_view s) {
  MusicState st;
  auto notes = parseMusic(s, st);
  EXPECT_TRUE(notes && notes->size() == 1) << s;
  return notes && !notes->empty() ? notes->back() : Note{};
}

TEST(NoteFrequency, EqualTemperamentFromA440) {
  EXPECT_EQ(noteFrequency(46), 440);   // O3 A
  EXPECT_EQ(noteFrequency(58), 880);   // O4 A
  EXPECT_EQ(noteFrequency(37), 262);   // O3 C, middle C
  EXPECT_EQ(noteFrequency(1), 33);     // O0 C
  EXPECT_EQ(noteFrequency(84), 3951);  // O6 B
}

TEST(ParseMusic, Pitches) {
  struct Case {
    const char* music;
    std::vector<int> hz;
  };
  const Case cases[] = {
      {"O3A", {440}},
      {"o3a", {440}},
      {" O 3 A ", {440}},
      {"A", {880}},  // octave 4 by default
      {"N1", {33}},
      {"N46", {440}},
      {"N84", {3951}},
      {"O3A#", {466}},
      {"O3A+", {466}},
      {"O3B-", {466}},
      {"O3C-", {247}},  // a flat C is the B below it
      {"O3E#", {349}},  // a sharp E is F
      {"O3CDEFGAB", {262, 294, 330, 349, 392, 440, 494}},
      {"O3A>A<<A", {440, 880, 220}},
      {"O0<C", {33}},    // < stops at octave 0
      {"O6>B", {3951}},  // > stops at octave 6
      {"O2A O5A", {220, 1760}},
      {"N0", {0}},  // a rest
  };
  for (const Case& c : cases) EXPECT_EQ(tones(c.music), c.hz) << c.music;
}

TEST(ParseMusic, LengthsAtTempo) {
  // At the default tempo 120 a quarter note lasts 0.5 s; normal style sounds 7/8 of it.
  struct Case {
    const char* music;
    long total;  // microseconds
  };
  const Case cases[] = {
      {"C", 500000},       {"L8C", 250000},  {"C8", 250000},  {"C4.", 750000},   {"C4..", 1125000},
      {"C.", 750000},      {"L1C", 2000000}, {"L64C", 31250}, {"T60C", 1000000}, {"T240C", 250000},
      {"T32L1C", 7500000}, {"N1.", 750000},  {"P4", 500000},  {"P8.", 375000},   {"L2N0", 1000000},
  };
  for (const Case& c : cases) {
    Note n = only(c.music);
    EXPECT_EQ((n.sounding + n.silent).count(), c.total) << c.music;
  }
}

TEST(ParseMusic, LengthAfterNoteIsForThatNoteOnly) {
  MusicState st;
  auto notes = parseMusic("C8C", st);
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->size(), 2u);
  EXPECT_EQ(((*notes)[0].sounding + (*notes)[0].silent).count(), 250000);
  EXPECT_EQ(((*notes)[1].sounding + (*notes)[1].silent).count(), 500000);
}

TEST(ParseMusic, StylesSplitSoundAndSilence) {
  EXPECT_EQ(only("C"), (Note{523, Micros{437500}, Micros{62500}}));
  EXPECT_EQ(only("MNC"), (Note{523, Micros{437500}, Micros{62500}}));
  EXPECT_EQ(only("MLC"), (Note{523, Micros{500000}, Micros{0}}));
  EXPECT_EQ(only("MSC"), (Note{523, Micros{375000}, Micros{125000}}));
  EXPECT_EQ(only("P4"), (Note{0, Micros{0}, Micros{500000}}));
  EXPECT_EQ(only("MLP4"), (Note{0, Micros{0}, Micros{500000}}));
}

TEST(ParseMusic, InvalidStringsChangeNothing) {
  const char* invalid[] = {
      "O7",  "O",    "O-1",  "T20",    "T31", "T256", "T",           "L65", "L0", "L",
      "N85", "N",    "P0",   "P65",    "P",   "C0",   "C65",         "Z",   "MX", "M",
      "C;",  "O6B#", "O0C-", "CDEFGZ", "X1;", "C4=X", "C1.........",  // nine dots make a whole note longer
                                                                      // than a minute
  };
  for (const char* s : invalid) {
    MusicState st;
    st.octave = 2;
    st.tempo = 60;
    const MusicState before = st;
    EXPECT_FALSE(parseMusic(s, st)) << s;
    EXPECT_EQ(st, before) << s;
  }
}

TEST(ParseMusic, EdgesOfTheRangesAreValid) {
  for (const char* s : {"", "   ", "T32", "T255", "L1", "L64", "O0", "O6", "N0", "N84", "P1", "P64", "C1",
                        "C64", "MFT120O3CDE", "mb ml ms mn mf"}) {
    MusicState st;
    EXPECT_TRUE(parseMusic(s, st)) << s;
  }
}

TEST(ParseMusic, StateCarriesOverBetweenStrings) {
  MusicState st;
  ASSERT_TRUE(parseMusic("O2 L8 T60 MS MB", st));
  EXPECT_EQ(st, (MusicState{2, 8, 60, 6, true}));
  auto notes = parseMusic("A", st);
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->front(), (Note{220, Micros{375000}, Micros{125000}}));
  ASSERT_TRUE(parseMusic("MFML", st));
  EXPECT_EQ(st, (MusicState{2, 8, 60, 8, false}));
}

TEST(ParseMusic, MfT120O3CDE) {
  MusicState st;
  auto notes = parseMusic("MFT120O3CDE", st);
  ASSERT_TRUE(notes);
  std::vector<Note> expected = {{262, Micros{437500}, Micros{62500}},
                                {294, Micros{437500}, Micros{62500}},
                                {330, Micros{437500}, Micros{62500}}};
  EXPECT_EQ(*notes, expected);
  EXPECT_EQ(st.octave, 3);
  EXPECT_FALSE(st.background);
}

}  // namespace
}  // namespace platform
