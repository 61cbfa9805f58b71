// The bell output, the choice of the real output from QUENDIX_SOUND, the
// aplay feeder (against a stand-in player) and the host clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/sound/bell_output.h"
#include "platform/sound/fake_clock.h"
#include "platform/sound/posix_sound.h"
#include "platform/sound/speaker.h"

namespace platform {
namespace {

class BellTest : public ::testing::Test {
 protected:
  testing::FakeClock clock;
  int rings = 0;
  // The bell's ring callback only counts, so each test reads its rings from this field, against a
  // FakeClock that starts at zero.
  BellOutput bell{clock, [this] { ++rings; }};
};

TEST_F(BellTest, AudibleTonesRingAtMostOncePer100ms) {
  bell.toneAt(clock.now(), 800, Micros{200000});
  clock.advance(Micros{50000});
  // At 50 ms this tone falls within 100 ms of the first ring and is swallowed; the one at 110 ms
  // rings again.
  bell.toneAt(clock.now(), 800, Micros{200000});
  EXPECT_EQ(rings, 1);
  clock.advance(Micros{60000});
  bell.toneAt(clock.now(), 800, Micros{200000});
  EXPECT_EQ(rings, 2);
}

TEST_F(BellTest, SilenceHighTonesAndQueuedTonesDoNotRing) {
  bell.toneAt(clock.now(), kSilentFrequency, Micros{200000});
  bell.toneAt(clock.now(), 0, Micros{200000});
  // Neither silence (kSilentFrequency or 0) nor a 12000 Hz tone rings, and a tone due 500 ms ahead
  // does not ring when it is queued.
  bell.toneAt(clock.now(), 12000, Micros{50000});
  bell.toneAt(clock.now() + Micros{500000}, 800, Micros{200000});
  EXPECT_EQ(rings, 0);
}

TEST_F(BellTest, BackgroundMusicRingsOnce) {
  Speaker speaker(clock, bell);
  // All seven notes of this background music together give a single ring.
  ASSERT_TRUE(speaker.playMusic("MB CDEFGAB"));
  EXPECT_EQ(rings, 1);
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // The whole file as bytes; a file that cannot be opened gives an empty string.
  return {std::istreambuf_iterator<char>(f), {}};
}

TEST(MakeSoundOutput, SettingsAndTheirWarnings) {
  testing::FakeClock clock;
  std::string warning;
  // Every setting, even an unknown or broken one, still yields an output; a problem shows up only
  // as warning text, which stays empty when there is none.
  EXPECT_TRUE(makeSoundOutput(clock, -1, "off", &warning));
  EXPECT_EQ(warning, "");
  EXPECT_TRUE(makeSoundOutput(clock, -1, "bell", &warning));
  EXPECT_EQ(warning, "");
  EXPECT_TRUE(makeSoundOutput(clock, -1, "loud", &warning));
  EXPECT_NE(warning.find("unknown setting \"loud\""), std::string::npos) << warning;
  EXPECT_TRUE(makeSoundOutput(clock, -1, "wav:", &warning));
  EXPECT_NE(warning.find("no file"), std::string::npos) << warning;
  EXPECT_TRUE(makeSoundOutput(clock, -1, "wav:" + ::testing::TempDir() + "no/such/dir/x.wav", &warning));
  EXPECT_NE(warning.find("cannot create"), std::string::npos) << warning;
}

TEST(MakeSoundOutput, WavSettingRecordsTheSpeaker) {
  testing::FakeClock clock;
  const std::string path = ::testing::TempDir() + "quendix_sound_env.wav";
  std::string warning;
  {
    auto out = makeSoundOutput(clock, -1, "wav8k:" + path, &warning);
    EXPECT_EQ(warning, "");
    Speaker speaker(clock, *out);
    speaker.beep();
    speaker.sound(kSilentFrequency, Ticks(1));
  }
  std::string f = readFile(path);
  std::remove(path.c_str());
  ASSERT_GE(f.size(), 44u);
  EXPECT_EQ(f.substr(0, 4), "RIFF");
  // 5 ticks of 1/18.2 s at 8000 samples a second.
  EXPECT_EQ(f.size() - 44, 2198u);
}

// A stand-in for aplay that saves its arguments and its input.
class FakePlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ::testing::TempDir() + "quendix_fake_aplay";
    mkdir(dir.c_str(), 0700);
    std::ofstream script(dir + "/aplay");
    // The script writes its arguments to args and its whole input to pcm, then ends when its input
    // closes.
    script << "#!/bin/sh\necho \"$@\" > '" << dir << "/args'\ncat > '" << dir << "/pcm'\n";
    script.close();
    chmod((dir + "/aplay").c_str(), 0700);
    const char* p = std::getenv("PATH");
    oldPath = p ? p : "";
    // Putting the script's directory first on PATH makes the PATH lookup find it before any real
    // aplay; TearDown puts the old PATH back.
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }
  std::string dir, oldPath;
};

TEST_F(FakePlayer, AplayGetsRawPcmOfTheTonesInOrder) {
  testing::FakeClock clock;
  std::string warning;
  {
    auto out = makeSoundOutput(clock, -1, "aplay", &warning);
    EXPECT_EQ(warning, "");
    out->toneAt(Micros{0}, 1000, Micros{100000});
    out->toneAt(Micros{100000}, kSilentFrequency, Micros{100000});  // silence: no samples
    out->toneAt(Micros{300000}, 1000, Micros{100000});              // queued: a lead of silence first
  }  // the player gets end of input and is reaped
  // Raw unsigned 8-bit mono at 22050 samples a second, read from standard input.
  EXPECT_EQ(readFile(dir + "/args"), "-q -t raw -f U8 -c 1 -r 22050 --buffer-time=100000 -\n");
  std::string pcm = readFile(dir + "/pcm");
  // At 22050 a second, 100 ms is 2205 samples: the first tone, then 200 ms of lead from 100 to 300
  // ms (4410), then the second tone.
  EXPECT_EQ(pcm.size(), 2205u + 4410u + 2205u);
  // The lead is all 128, the midpoint of unsigned 8-bit samples.
  EXPECT_EQ(pcm.substr(2205, 4410), std::string(4410, char(128)));
}

TEST(PosixClock, MonotonicAndWaitsForAnAbsoluteTime) {
  PosixClock clock;
  Micros a = clock.now();
  clock.waitUntil(a + Micros{2000});
  EXPECT_GE(clock.now(), a + Micros{2000});
  // waitUntil takes an absolute time, so one already past returns at once; time of day and date
  // are checked only for their ranges.
  clock.waitUntil(Micros{0});  // in the past: returns at once
  TimeOfDay t = clock.timeOfDay();
  EXPECT_TRUE(t.hours >= 0 && t.hours < 24 && t.minutes < 60 && t.seconds < 60 && t.hundredths < 100);
  Date d = clock.date();
  EXPECT_TRUE(d.year >= 2000 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31);
}

}  // namespace
}  // namespace platform
