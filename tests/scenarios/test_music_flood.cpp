// A remote that sends ANSI music over and over, in both readings of received
// text: the keyboard keeps working.  A key pressed while received music plays
// or waits ends all of it and then does what it always does; background music
// queues only a few seconds ahead, so nothing the program does later waits
// behind a long queue, even after the remote has gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "scenarios/harness.h"

namespace scenario {
namespace {

using platform::AnsiMode;

constexpr int kAltX = 45, kAltB = 48;

// Seven sixty-fourth notes at tempo 255: about 0.1 s of music per string.
const std::string kForeground = "\x1b[MFT255L64O4CDEFGAB\x0e";
const std::string kBackground = "\x1b[MBT255L64O4CDEFGAB\x0e";

// The remote sends `music` every 20 ms from 1 s to `until`, then hangs up
// when `hangUp` is set.
void flood(Scenario& sc, const std::string& music, Micros until, bool hangUp = false) {
  for (Micros t = sec(1); t < until; t += ms(20)) sc.line().sendAt(t, music);
  if (hangUp) sc.line().closeAt(until);
}

const char* name(AnsiMode m) { return m == AnsiMode::bbs ? "bbs" : "classic"; }

struct CommandCase {
  bool background;  // MB strings instead of MF
  bool silent;      // Alt-B pressed before the flood
  int key;          // the command key pressed in the middle of the flood
  const char* answer;
  bool hangUp;  // the remote stops and hangs up at 4 s, before the key
};

// Alt-X and Alt-B answer within a second of being pressed in the middle of
// the flood, in both readings, with sound on and off, for foreground and
// background music, and after the remote has hung up.
TEST(MusicFlood, CommandKeysAnswerWithinASecond) {
  const CommandCase cases[] = {
      {false, false, kAltX, "===EXIT TO DOS===", false},
      {true, false, kAltX, "===EXIT TO DOS===", false},
      {false, true, kAltX, "===EXIT TO DOS===", false},
      {true, true, kAltX, "===EXIT TO DOS===", false},
      {false, false, kAltB, "===Silent Operation On", false},
      {true, false, kAltB, "===Silent Operation On", false},
      {false, true, kAltB, "===Silent Operation Off", false},
      {true, true, kAltB, "===Silent Operation Off", false},
      {true, false, kAltX, "===EXIT TO DOS===", true},
      {true, true, kAltX, "===EXIT TO DOS===", true},
  };
  for (AnsiMode mode : {AnsiMode::classic, AnsiMode::bbs}) {
    for (const CommandCase& c : cases) {
      Scenario sc;
      sc.platform().setAnsiMode(mode);
      if (c.silent) sc.extendedKeyAt(sec(0.5), kAltB);
      flood(sc, c.background ? kBackground : kForeground, c.hangUp ? sec(4) : sec(8), c.hangUp);
      sc.extendedKeyAt(sec(5), c.key);
      bool answered = false;
      std::string screen;
      sc.at(sec(6), [&] {
        answered = sc.screenContains(c.answer);
        screen = sc.dump();
      });
      sc.run(sec(10));
      EXPECT_TRUE(answered) << name(mode) << (c.background ? " MB" : " MF") << (c.silent ? " silent " : " ")
                            << c.answer << (c.hangUp ? " after hang-up" : "") << "\n"
                            << screen;
    }
  }
}

// The key that ends the music ends everything queued behind it: after Alt-X
// no note of the remote's music sounds any more (the exit question's beep is
// the program's own).
TEST(MusicFlood, TheKeyEndsAllQueuedMusic) {
  for (AnsiMode mode : {AnsiMode::classic, AnsiMode::bbs}) {
    for (const std::string* music : {&kForeground, &kBackground}) {
      Scenario sc;
      sc.platform().setAnsiMode(mode);
      flood(sc, *music, sec(8));
      sc.extendedKeyAt(sec(5), kAltX);
      sc.run(sec(10));
      int heardBefore = 0;
      Micros lastEnd{0};
      for (const auto& p : sc.platform().sounds().played) {
        if (!platform::isAudible(p.hz) || p.hz == 800) continue;
        heardBefore += p.at < sec(5);
        lastEnd = std::max(lastEnd, p.at + p.length);
      }
      EXPECT_LE(lastEnd.count(), sec(5).count()) << name(mode) << " " << music->substr(2, 3);
      EXPECT_GT(heardBefore, 0) << name(mode);  // the flood did play
    }
  }
}

// Typed text reaches the line while the music keeps coming: a key that ends
// the music is not used up by it.
TEST(MusicFlood, TypedTextStillReachesTheLine) {
  for (AnsiMode mode : {AnsiMode::classic, AnsiMode::bbs}) {
    for (const std::string* music : {&kForeground, &kBackground}) {
      Scenario sc;
      sc.platform().setAnsiMode(mode);
      flood(sc, *music, sec(8));
      sc.typeAt(sec(5), "hello", ms(100));
      sc.run(sec(10));
      std::string typed;
      for (const auto& c : sc.line().sent())
        for (char b : c.bytes)
          if (c.at >= sec(5) && b != '\x11' && b != '\x13') typed += b;  // without XON and XOFF
      EXPECT_EQ(typed, "hello") << name(mode) << " " << music->substr(2, 3);
    }
  }
}

}  // namespace
}  // namespace scenario
