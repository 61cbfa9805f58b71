// The speaker's queueing rule and the music player, on a clock that moves only when waited on.
#include "platform/sound/speaker.h"

#include <gtest/gtest.h>

#include "platform/sound/fake_clock.h"
#include "platform/sound/recording_output.h"

namespace platform {
namespace {

Micros ticks(double n) { return toMicros(Ticks(n)); }

class SpeakerTest : public ::testing::Test {
 protected:
  testing::FakeClock clock;
  RecordingOutput out{clock};
  Speaker speaker{clock, out};
};

TEST_F(SpeakerTest, BeepIs800HzForFourTicks) {
  speaker.beep();
  ASSERT_EQ(out.sounds().size(), 1u);
  EXPECT_EQ(out.sounds()[0], (PlayedSound{Micros{0}, 800, ticks(4)}));
  EXPECT_EQ(ticks(4), Micros{219780});
  EXPECT_TRUE(clock.waits.empty());  // a sound returns at once
}

TEST_F(SpeakerTest, PauseThenPauseWaitsForTheFirst) {
  speaker.sound(kSilentFrequency, Ticks(10));
  EXPECT_TRUE(clock.waits.empty());
  speaker.sound(kSilentFrequency, Ticks(1));
  EXPECT_EQ(clock.waits, std::vector<Micros>{ticks(10)});
  EXPECT_EQ(clock.now(), ticks(10));
  EXPECT_EQ(out.sounds().back().start, ticks(10));
  EXPECT_EQ(speaker.busyUntil(), ticks(10) + ticks(1));
  EXPECT_TRUE(out.audible().empty());  // pauses take time but make no sound
}

TEST_F(SpeakerTest, BeepAfterAToneStartsWhenTheToneEnds) {
  speaker.sound(900, Ticks(2));
  clock.advance(ticks(0.5));  // the program works meanwhile
  speaker.beep();
  EXPECT_EQ(clock.waits, std::vector<Micros>{ticks(2)});
  EXPECT_EQ(out.sounds().back(), (PlayedSound{ticks(2), 800, ticks(4)}));
}

// A beep asked for while a beep still sounds is dropped, not queued: a flood
// of BELs never holds the program.  Once it has ended the next one sounds.
TEST_F(SpeakerTest, BeepWhileABeepSoundsIsDropped) {
  speaker.beep();
  clock.advance(ticks(1));
  for (int i = 0; i < 255; ++i) speaker.beep();
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_EQ(out.sounds().size(), 1u);
  clock.advance(ticks(4));
  speaker.beep();
  EXPECT_EQ(out.sounds().size(), 2u);
  EXPECT_EQ(out.sounds().back().start, ticks(5));
}

// A beep queued behind a tone counts as sounding: the next beep is dropped,
// while pauses and tones after a beep keep the queueing rule.
TEST_F(SpeakerTest, TonesAndPausesStillQueueAroundBeeps) {
  speaker.sound(900, Ticks(2));
  speaker.beep();
  speaker.beep();
  EXPECT_EQ(clock.waits, std::vector<Micros>{ticks(2)});
  EXPECT_EQ(out.sounds().size(), 2u);
  speaker.sound(kSilentFrequency, Ticks(1));
  EXPECT_EQ(clock.waits.back(), ticks(6));
  speaker.beep();
  EXPECT_EQ(clock.waits.back(), ticks(7));
  EXPECT_EQ(out.sounds().back(), (PlayedSound{ticks(7), 800, ticks(4)}));
}

TEST_F(SpeakerTest, NoWaitWhenThePreviousSoundHasEnded) {
  speaker.sound(900, Ticks(2));
  clock.advance(ticks(3));
  speaker.beep();
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_EQ(out.sounds().back().start, ticks(3));
}

TEST_F(SpeakerTest, HangUpEndBeepsAreOneTickApart) {
  // tone 500/1, pause 1, tone 500/1: two short beeps with a tick of silence between.
  speaker.sound(500, Ticks(1));
  speaker.sound(kSilentFrequency, Ticks(1));
  speaker.sound(500, Ticks(1));
  std::vector<PlayedSound> expected = {{Micros{0}, 500, ticks(1)}, {ticks(2), 500, ticks(1)}};
  EXPECT_EQ(out.audible(), expected);
}

TEST_F(SpeakerTest, EmptyOrNegativeLengthTakesNoTimeButStillQueues) {
  speaker.sound(900, Ticks(2));
  speaker.sound(900, Ticks(0));
  EXPECT_EQ(clock.waits, std::vector<Micros>{ticks(2)});
  speaker.sound(900, Ticks(-5));
  EXPECT_EQ(out.sounds().size(), 1u);
  EXPECT_EQ(speaker.busyUntil(), ticks(2));
}

TEST_F(SpeakerTest, ForegroundMusicReturnsWhenItEnds) {
  EXPECT_TRUE(speaker.playMusic("MFT120O3CDE"));
  std::vector<PlayedSound> expected = {{Micros{0}, 262, Micros{437500}},
                                       {Micros{500000}, 294, Micros{437500}},
                                       {Micros{1000000}, 330, Micros{437500}}};
  EXPECT_EQ(out.audible(), expected);
  EXPECT_EQ(clock.waits, std::vector<Micros>{Micros{1500000}});
  EXPECT_EQ(clock.now(), Micros{1500000});
}

TEST_F(SpeakerTest, BackgroundMusicReturnsAtOnceAndTheNextSoundQueuesBehindIt) {
  EXPECT_TRUE(speaker.playMusic("MB O3 A P4 A"));
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_EQ(clock.now(), Micros{0});
  EXPECT_EQ(speaker.busyUntil(), Micros{1500000});
  std::vector<PlayedSound> expected = {{Micros{0}, 440, Micros{437500}},
                                       {Micros{1000000}, 440, Micros{437500}}};
  EXPECT_EQ(out.audible(), expected);
  speaker.sound(900, Ticks(2));
  EXPECT_EQ(clock.waits, std::vector<Micros>{Micros{1500000}});
  EXPECT_EQ(out.sounds().back().start, Micros{1500000});
}

// A beep asked for while music plays or waits would sound only after it (a
// BEL behind a queue of music would hold the program): it is dropped.  Once
// the music has ended, or been stopped, beeps sound again.
TEST_F(SpeakerTest, ABeepWhileMusicPlaysIsDropped) {
  ASSERT_TRUE(speaker.playMusic("MB T120 L4 CDE"));
  clock.advance(Micros{600'000});
  speaker.beep();
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_EQ(out.sounds().back().hz, kSilentFrequency);  // the last note's silent part, no beep
  speaker.stopMusic();
  speaker.beep();
  EXPECT_EQ(out.sounds().back(), (PlayedSound{Micros{600'000}, 800, ticks(4)}));
}

// Background music queues at most kMusicAhead ahead: notes that would start
// later are dropped, and once time has moved on there is room again.
TEST_F(SpeakerTest, BackgroundMusicQueuesOnlyAFewSecondsAhead) {
  const Micros note{500'000};  // a quarter note at tempo 120
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(speaker.queueMusic("MB T120 L4 CDEFGAB"));
  EXPECT_LE(speaker.busyUntil(), kMusicAhead + note);
  EXPECT_GE(speaker.busyUntil(), kMusicAhead);
  EXPECT_LE(out.audible().size(), size_t(kMusicAhead / note + 1));
  clock.advance(Micros{2'000'000});
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(speaker.queueMusic("CDEFGAB"));
  EXPECT_GE(speaker.busyUntil(), Micros{2'000'000} + kMusicAhead);
  EXPECT_LE(speaker.busyUntil(), Micros{2'000'000} + kMusicAhead + note);
  EXPECT_TRUE(clock.waits.empty());
}

// Foreground music is not cut to the limit: it holds its caller, who can end it.
TEST_F(SpeakerTest, ForegroundMusicIsQueuedWhole) {
  ASSERT_TRUE(speaker.queueMusic("MF T32 L1 CDEF"));
  EXPECT_EQ(out.audible().size(), 4u);
  EXPECT_EQ(speaker.busyUntil(), Micros{30'000'000});
}

// stopMusic ends music and what is queued behind it, and leaves other sounds alone.
TEST_F(SpeakerTest, StopMusicEndsOnlyMusic) {
  speaker.sound(900, Ticks(10));
  speaker.stopMusic();
  EXPECT_EQ(speaker.busyUntil(), ticks(10));
  EXPECT_FALSE(speaker.musicPlaying());
  ASSERT_TRUE(speaker.queueMusic("MB T120 L4 CDE"));
  EXPECT_TRUE(speaker.musicPlaying());
  clock.advance(Micros{1'000'000});
  speaker.stopMusic();
  EXPECT_FALSE(speaker.musicPlaying());
  EXPECT_EQ(speaker.busyUntil(), Micros{1'000'000});
  for (const PlayedSound& p : out.sounds()) EXPECT_LE(p.end(), Micros{1'000'000});
}

TEST_F(SpeakerTest, MusicStartsAfterTheSoundPlaying) {
  speaker.beep();
  EXPECT_TRUE(speaker.playMusic("MB O3 A"));
  EXPECT_EQ(out.audible().back().start, ticks(4));
}

TEST_F(SpeakerTest, SilencesFillTheWholeLengthOfTheMusic) {
  EXPECT_TRUE(speaker.playMusic("MB MS C P8"));
  std::vector<PlayedSound> expected = {{Micros{0}, 523, Micros{375000}},
                                       {Micros{375000}, kSilentFrequency, Micros{125000}},
                                       {Micros{500000}, kSilentFrequency, Micros{250000}}};
  EXPECT_EQ(out.sounds(), expected);
}

TEST_F(SpeakerTest, InvalidMusicPlaysNothing) {
  for (const char* s : {"O7", "T20", "L65", "N85", "Z", "CDEZ"}) {
    EXPECT_FALSE(speaker.playMusic(s)) << s;
  }
  EXPECT_TRUE(out.sounds().empty());
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_EQ(speaker.musicState(), MusicState{});
}

TEST_F(SpeakerTest, QueuedForegroundMusicReturnsAtOnceAndSilenceEndsIt) {
  ASSERT_TRUE(speaker.queueMusic("MF T120 L4 C D E"));
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_FALSE(speaker.musicState().background);
  EXPECT_EQ(speaker.busyUntil(), Micros{1'500'000});
  clock.advance(Micros{600'000});  // into the second note
  speaker.silence();
  EXPECT_EQ(speaker.busyUntil(), Micros{600'000});
  ASSERT_EQ(out.audible().size(), 2u);
  EXPECT_EQ(out.audible()[1].end(), Micros{600'000});
  for (const PlayedSound& s : out.sounds()) EXPECT_LE(s.end(), Micros{600'000});
  speaker.beep();  // nothing left to wait for
  EXPECT_TRUE(clock.waits.empty());
}

TEST_F(SpeakerTest, InaudibleMusicKeepsItsLength) {
  ASSERT_TRUE(speaker.queueMusic("MB T120 L4 C D", false));
  EXPECT_TRUE(out.audible().empty());
  EXPECT_EQ(speaker.busyUntil(), Micros{1'000'000});
}

TEST_F(SpeakerTest, MusicStatePersistsBetweenStrings) {
  EXPECT_TRUE(speaker.playMusic("O2 MB"));
  EXPECT_TRUE(speaker.playMusic("A"));
  EXPECT_EQ(out.audible().back().hz, 220);
  EXPECT_TRUE(clock.waits.empty());  // still in the background mode
}

// Foreground music that can be stopped: asked before each note, and once it
// answers true no further note is handed over; without a stop it plays whole.
TEST_F(SpeakerTest, StoppableMusicEndsAtTheStopAndOtherwisePlaysWhole) {
  int asked = 0;
  EXPECT_TRUE(speaker.playMusic("T120 L4 CDEFG", [&] { return ++asked > 2; }));
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(out.audible().size(), 2u);
  EXPECT_GE(clock.now(), speaker.busyUntil());  // it returns when what was handed over has ended

  out.clear();
  EXPECT_TRUE(speaker.playMusic("CDE", [] { return false; }));
  EXPECT_EQ(out.audible().size(), 3u);
  EXPECT_FALSE(speaker.playMusic("Z", [] { return false; }));  // invalid: nothing played
  EXPECT_EQ(out.audible().size(), 3u);
}

TEST_F(SpeakerTest, StoppableBackgroundMusicIsQueuedWhole) {
  EXPECT_TRUE(speaker.playMusic("MB CDE", [] { return true; }));
  EXPECT_EQ(out.audible().size(), 3u);
  EXPECT_TRUE(clock.waits.empty());
}

}  // namespace
}  // namespace platform
