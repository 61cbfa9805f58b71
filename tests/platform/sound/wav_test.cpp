// The WAV header, the square-wave samples and the recording on the clock's time line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sound/fake_clock.h"
#include "platform/sound/wav_writer.h"

namespace platform {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

uint32_t le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[at + i]);
  return v;
}
uint16_t le16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

std::string tempPath(const char* name) { return ::testing::TempDir() + name; }

TEST(WavHeader, DescribesEightBitMonoPcm) {
  std::string h = wavHeader(8000, 100);
  ASSERT_EQ(h.size(), kWavHeaderBytes);
  EXPECT_EQ(h.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(h, 4), 136u);
  EXPECT_EQ(h.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32(h, 16), 16u);
  EXPECT_EQ(le16(h, 20), 1);      // PCM
  EXPECT_EQ(le16(h, 22), 1);      // mono
  EXPECT_EQ(le32(h, 24), 8000u);  // sample rate
  EXPECT_EQ(le32(h, 28), 8000u);  // byte rate
  EXPECT_EQ(le16(h, 32), 1);      // block align
  EXPECT_EQ(le16(h, 34), 8);      // bits per sample
  EXPECT_EQ(h.substr(36, 4), "data");
  EXPECT_EQ(le32(h, 40), 100u);
}

TEST(SquareWave, PeriodFollowsTheFrequencyAndSilenceIsFlat) {
  SquareWave w(8000);
  std::string s;
  w.append(s, 1000, 16);  // 8 samples per period: 4 high, 4 low
  const char hi = char(SquareWave::kSilence + SquareWave::kAmplitude);
  const char lo = char(SquareWave::kSilence - SquareWave::kAmplitude);
  EXPECT_EQ(s, std::string(4, hi) + std::string(4, lo) + std::string(4, hi) + std::string(4, lo));
  for (int hz : {0, kSilentFrequency, 4000, 12000}) {  // silent, or too high for the rate
    std::string q;
    w.append(q, hz, 10);
    EXPECT_EQ(q, std::string(10, char(SquareWave::kSilence))) << hz;
  }
}

TEST(WavWriter, LengthsAndHeaderMatchTheAudio) {
  const std::string path = tempPath("quendix_sound_writer.wav");
  {
    WavWriter w(kWavRateLow);
    ASSERT_TRUE(w.open(path));
    w.append(800, Micros{250000});
    w.append(kSilentFrequency, Micros{125000});
    // Lengths that are not whole samples do not drift: 3 x 1/3 ms make 1 ms.
    for (int i = 0; i < 3; ++i) w.append(800, Micros{333});
    EXPECT_EQ(w.dataBytes(), 2000u + 1000u + 8u);
    // The header is already right before close (a crash leaves a valid file).
    std::string mid = readFile(path);
    EXPECT_EQ(le32(mid, 40), 3008u);
    EXPECT_EQ(mid.size(), 44u + 3008u);
  }
  std::string f = readFile(path);
  std::remove(path.c_str());
  EXPECT_EQ(le32(f, 4), 36u + 3008u);
  EXPECT_EQ(le32(f, 40), 3008u);
  EXPECT_EQ(f.size(), 44u + 3008u);
  EXPECT_EQ(f.substr(44 + 2000, 1000), std::string(1000, char(SquareWave::kSilence)));
}

TEST(WavWriter, OddDataGetsAPadByte) {
  const std::string path = tempPath("quendix_sound_odd.wav");
  {
    WavWriter w(kWavRateLow);
    ASSERT_TRUE(w.open(path));
    w.append(800, Micros{125});  // one sample
  }
  std::string f = readFile(path);
  std::remove(path.c_str());
  EXPECT_EQ(f.size(), 44u + 2u);
  EXPECT_EQ(le32(f, 40), 1u);
  EXPECT_EQ(le32(f, 4), 36u + 2u);
}

TEST(WavWriter, OpenFailsForAnImpossiblePath) {
  WavWriter w;
  EXPECT_FALSE(w.open(tempPath("no/such/dir/x.wav")));
  w.append(800, Micros{1000});  // harmless
  EXPECT_EQ(w.dataBytes(), 0u);
}

TEST(WavOutput, LaysSoundsOnTheTimeLineAndShortensLongGaps) {
  testing::FakeClock clock;
  const std::string path = tempPath("quendix_sound_output.wav");
  {
    WavOutput out(clock, path, kWavRateLow);
    ASSERT_TRUE(out.ok());
    out.toneAt(Micros{5'000'000}, 800, Micros{100000});   // the file starts with the first sound
    out.toneAt(Micros{5'600'000}, 800, Micros{100000});   // 0.5 s gap kept
    out.toneAt(Micros{60'000'000}, 800, Micros{100000});  // long idle time shortened
    out.toneAt(Micros{60'050'000}, 800, Micros{100000});  // overlapping: only the new part
  }
  std::string f = readFile(path);
  std::remove(path.c_str());
  const uint32_t expected = 800 + 4000 + 800 + 16000 + 800 + 400;
  EXPECT_EQ(le32(f, 40), expected);
  EXPECT_EQ(f.substr(44 + 800, 4000), std::string(4000, char(SquareWave::kSilence)));
}

TEST(WavOutput, CancelTakesOutWhatWasWrittenAheadOfTheCut) {
  testing::FakeClock clock;
  const std::string path = tempPath("quendix_sound_cancel.wav");
  {
    WavOutput out(clock, path, kWavRateLow);
    ASSERT_TRUE(out.ok());
    out.toneAt(Micros{1'000'000}, 800, Micros{500'000});  // music queued ahead of the clock
    out.toneAt(Micros{1'500'000}, 600, Micros{500'000});
    out.cancelFrom(Micros{1'250'000});
    out.cancelFrom(Micros{3'000'000});                    // nothing after the end: no change
    out.toneAt(Micros{1'250'000}, 400, Micros{250'000});  // the next sound follows the cut
  }
  std::string f = readFile(path);
  std::remove(path.c_str());
  EXPECT_EQ(le32(f, 40), 2000u + 2000u);
  EXPECT_EQ(f.size(), 44u + 4000u);
}

}  // namespace
}  // namespace platform
