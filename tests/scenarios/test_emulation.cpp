// IBM 3101 mode and the ANSI-style sequences in the whole program: Alt-O,
// the 3101 keys, printout in 3101 mode, the input request, music (with its
// WAV recording and the key that ends it) and the page the user is shown.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/files/memory_printer.h"
#include "platform/keyboard/scan_codes.h"
#include "platform/sound/wav_writer.h"
#include "scenarios/harness.h"

namespace scenario {
namespace {

using namespace platform::scan;

TEST(Ibm3101Mode, AltOAddressesTheCursorAndTheKeysSendTheirCodes) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltO);
  sc.line().sendAt(sec(2), "\x1BY$)HI");  // row 5, column 10
  sc.extendedKeyAt(sec(3), kUp);
  sc.extendedKeyAt(sec(3.5), kPgDn);
  sc.keyAt(sec(4), "\x1B");
  sc.run();
  EXPECT_TRUE(sc.screenContains("===I.B.M. 3101 Operation On")) << sc.dump();
  EXPECT_EQ(sc.text(5, 10, 2), "HI") << sc.dump();
  EXPECT_EQ(sentTextFrom(sc, sec(3)),
            "\x1B"
            "A\x17\x1BL");
}

TEST(Ibm3101Mode, TextAfterTheToggleStartsBelowItsLine) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltO);
  sc.line().sendAt(sec(2), "abc\r\ndef\r\n");
  sc.run();
  int on = 0;
  for (int r = 1; r <= 24; ++r)
    if (sc.row(r).starts_with("===I.B.M. 3101 Operation On")) on = r;
  ASSERT_GT(on, 0) << sc.dump();
  EXPECT_EQ(sc.text(on + 1, 1, 3), "abc") << sc.dump();
  EXPECT_EQ(sc.text(on + 2, 1, 3), "def") << sc.dump();
}

TEST(Ibm3101Mode, ReceivedTextIsNotPrinted) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kCtrlPgUp);
  sc.line().sendAt(sec(2), "before\r\n");
  sc.extendedKeyAt(sec(3), kAltO);
  sc.line().sendAt(sec(4), "during\r\n");
  sc.run();
  auto& printer = static_cast<platform::MemoryPrinter&>(sc.platform().printer());
  EXPECT_EQ(printer.output(), "before\r");
  EXPECT_TRUE(sc.screenContains("during")) << sc.dump();
}

TEST(AnsiInput, TheRemoteAsksForALineAndGetsItWithACarriageReturn) {
  Scenario sc;
  sc.line().sendAt(sec(1), "\x1B[|");
  sc.typeAt(sec(2), "  abc,def\r");
  sc.run();
  EXPECT_EQ(sentTextFrom(sc, sec(1)), "abc\r");
  EXPECT_TRUE(sc.screenContains("?   abc,def")) << sc.dump();
}

// The frequency of a square wave in `samples` (8-bit unsigned): rising crossings per second.
double frequency(const std::string& samples, size_t from, size_t count, int rate) {
  int rising = 0;
  for (size_t i = from + 1; i < from + count && i < samples.size(); ++i)
    rising += static_cast<uint8_t>(samples[i - 1]) < 128 && static_cast<uint8_t>(samples[i]) >= 128;
  return rising * double(rate) / double(count);
}

TEST(AnsiMusic, MFT120O3CDEPlaysThreeQuarterNotesInTheWavRecording) {
  Scenario sc;
  const std::string wavPath = (sc.dir() / "music.wav").string();
  platform::WavOutput wav(sc.platform().clock(), wavPath);
  ASSERT_TRUE(wav.ok());
  sc.at(sec(1.5), [&] { sc.platform().sounds().copy = &wav; });  // after the start-up sounds
  sc.line().sendAt(sec(2), std::string("\x1B[MFT120O3CDE\x0E") + "after");
  sc.run();
  sc.platform().sounds().copy = nullptr;
  wav.close();
  std::ifstream in(wavPath, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(file.size(), platform::kWavHeaderBytes);
  const std::string pcm = file.substr(platform::kWavHeaderBytes);
  const int rate = platform::kWavRateHigh;
  // Tempo 120: a quarter note lasts 0.5 s, of which 7/8 sound.
  const size_t note = rate / 2, sounding = note * 7 / 8;
  EXPECT_NEAR(pcm.size(), 3 * note, rate / 100);
  const double want[] = {261.6, 293.7, 329.6};  // C, D, E of octave 3
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(frequency(pcm, i * note, sounding, rate), want[i], 3.0) << i;
    EXPECT_NEAR(frequency(pcm, i * note + sounding + 10, note - sounding - 20, rate), 0.0, 1.0) << i;
  }
  EXPECT_TRUE(sc.screenContains("after"));
}

TEST(AnsiMusic, AKeyEndsForegroundMusicAtOnce) {
  Scenario sc;
  // Four whole notes at tempo 32: half a minute of music.
  sc.line().sendAt(sec(1), std::string("\x1B[MFT32L1CDEF\x0E") + "after");
  sc.keyAt(sec(5), "x");
  bool shownSoon = false;
  sc.at(sec(5.5), [&] { shownSoon = sc.screenContains("after"); });
  sc.run();
  EXPECT_TRUE(shownSoon) << sc.dump();
  for (const auto& p : sc.platform().sounds().played) EXPECT_LE(p.at + p.length, sec(5)) << p.hz;
  // The key ended the music and then went to the line like any typed key.
  EXPECT_EQ(sentTextFrom(sc, sec(1)), "x");
}

TEST(AnsiMusic, ForegroundMusicHoldsTheTerminalForItsOwnLength) {
  Scenario sc;
  sc.line().sendAt(sec(1), std::string("\x1B[MFT120L4CD\x0E") + "after");
  bool shownDuring = true, shownAfter = false;
  sc.at(sec(1.9), [&] { shownDuring = sc.screenContains("after"); });
  sc.at(sec(2.1), [&] { shownAfter = sc.screenContains("after"); });
  sc.run();
  EXPECT_FALSE(shownDuring);
  EXPECT_TRUE(shownAfter);
}

TEST(AnsiPages, AKeyBringsBackThePageTheProgramWritesTo) {
  Scenario sc;
  sc.line().sendAt(sec(1), "\x1B[00;01;01;00]hidden");
  int visualBefore = -1;
  sc.at(sec(1.5), [&] { visualBefore = sc.screen().visualPage(); });
  sc.keyAt(sec(2), "a");
  sc.run();
  EXPECT_EQ(visualBefore, 0);
  EXPECT_EQ(sc.screen().activePage(), 1);
  EXPECT_EQ(sc.screen().visualPage(), 1);
  EXPECT_NE(sc.screen().visible().at(1, 1).ch, ' ');  // "hidden" is in sight now
  EXPECT_EQ(sc.screen().visible().at(1, 1).ch, 'h');
}

TEST(AnsiPages, TheInputRequestIsAskedOnThePageInSight) {
  Scenario sc;
  sc.line().sendAt(sec(1), "\x1B[00;01;02;00]\x1B[|");
  int visualAtPrompt = -1;
  sc.at(sec(1.5), [&] { visualAtPrompt = sc.screen().visualPage(); });
  sc.typeAt(sec(2), "yes\r");
  sc.run();
  EXPECT_EQ(visualAtPrompt, 2);
  EXPECT_EQ(sentTextFrom(sc, sec(1)), "yes\r");
}

}  // namespace
}  // namespace scenario
