// A remote that sends ANSI music over and over, in both readings of received
// text: the keyboard keeps working.  A key pressed while received music plays
// or waits ends all of it and then does what it always does; background music
// queues only a few seconds ahead, so nothing the program does later waits
// behind a long queue, even after the remote has gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"

namespace scenario {
namespace {

using platform::AnsiMode;

using namespace platform::scan;

// Seven sixty-fourth notes at tempo 255: about 0.1 s of music per string.
const std::string kForeground = "\x1b[MFT255L64O4CDEFGAB\x0e";
const std::string kBackground = "\x1b[MBT255L64O4CDEFGAB\x0e";
// Background music with a bell after it: the bell must not wait behind the queue.
const std::string kBackgroundBell = kBackground + "\a";

// The tune as the reading expects it: the classic reading plays ESC [ M ...
// Ctrl-N, the ANSI-BBS screen (where ESC [ M deletes lines) ESC [ | M ...
std::string inReading(AnsiMode mode, const std::string& music) {
  return mode == AnsiMode::bbs ? "\x1b[|" + music.substr(2) : music;
}

// The remote sends `music` every 20 ms from 1 s to `until`, then hangs up
// when `hangUp` is set.
void flood(Scenario& sc, AnsiMode mode, const std::string& music, Micros until, bool hangUp = false) {
  const std::string tune = inReading(mode, music);
  for (Micros t = sec(1); t < until; t += ms(20)) sc.line().sendAt(t, tune);
  if (hangUp) sc.line().closeAt(until);
}

const char* name(AnsiMode m) { return m == AnsiMode::bbs ? "bbs" : "classic"; }

// What the program sent from `from` on, without its XON and XOFF.
std::string typedFrom(Scenario& sc, Micros from) {
  std::string typed = sentTextFrom(sc, from);
  std::erase_if(typed, [](char b) { return b == '\x11' || b == '\x13'; });
  return typed;
}

struct CommandCase {
  const std::string* music;
  bool silent;  // Alt-B pressed before the flood
  int key;      // the command key pressed in the middle of the flood
  const char* answer;
  bool hangUp;  // the remote stops and hangs up at 4 s, before the key
};

// Alt-X and Alt-B answer within a second of being pressed in the middle of
// the flood, in both readings, with sound on and off, for foreground and
// background music, and after the remote has hung up.
TEST(MusicFlood, CommandKeysAnswerWithinASecond) {
  const std::string* mf = &kForeground;
  const std::string* mb = &kBackground;
  const CommandCase cases[] = {
      {mf, false, kAltX, "===EXIT TO DOS===", false},
      {mb, false, kAltX, "===EXIT TO DOS===", false},
      {mf, true, kAltX, "===EXIT TO DOS===", false},
      {mb, true, kAltX, "===EXIT TO DOS===", false},
      {mf, false, kAltB, "===Silent Operation On", false},
      {mb, false, kAltB, "===Silent Operation On", false},
      {mf, true, kAltB, "===Silent Operation Off", false},
      {mb, true, kAltB, "===Silent Operation Off", false},
      {mb, false, kAltX, "===EXIT TO DOS===", true},
      {mb, true, kAltX, "===EXIT TO DOS===", true},
      {&kBackgroundBell, false, kAltX, "===EXIT TO DOS===", false},
      {&kBackgroundBell, false, kAltB, "===Silent Operation On", false},
  };
  for (AnsiMode mode : {AnsiMode::classic, AnsiMode::bbs}) {
    for (const CommandCase& c : cases) {
      Scenario sc;
      sc.platform().setAnsiMode(mode);
      if (c.silent) sc.extendedKeyAt(sec(0.5), kAltB);
      flood(sc, mode, *c.music, c.hangUp ? sec(4) : sec(8), c.hangUp);
      sc.extendedKeyAt(sec(5), c.key);
      bool answered = false;
      std::string screen;
      sc.at(sec(6), [&] {
        answered = sc.screenContains(c.answer);
        screen = sc.dump();
      });
      sc.run(sec(10));
      EXPECT_TRUE(answered) << name(mode) << " " << c.music->substr(2, 2)
                            << (c.music->back() == '\a' ? " BEL" : "") << (c.silent ? " silent " : " ")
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
      flood(sc, mode, *music, sec(8));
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

// Background music queues only a few seconds ahead: a remote that floods it
// and hangs up is heard for a few seconds more, not for hours.
TEST(MusicFlood, BackgroundMusicEndsSoonAfterTheRemoteHangsUp) {
  for (AnsiMode mode : {AnsiMode::classic, AnsiMode::bbs}) {
    Scenario sc;
    sc.platform().setAnsiMode(mode);
    flood(sc, mode, kBackground, sec(4), true);
    sc.run(sec(60));
    Micros lastEnd{0};
    for (const auto& p : sc.platform().sounds().played)
      if (platform::isAudible(p.hz)) lastEnd = std::max(lastEnd, p.at + p.length);
    EXPECT_GT(lastEnd.count(), sec(4).count()) << name(mode);
    EXPECT_LE(lastEnd.count(), (sec(4) + platform::kMusicAhead + ms(200)).count()) << name(mode);
  }
}

// Typed text reaches the line while the music keeps coming: a key that ends
// the music is not used up by it.
TEST(MusicFlood, TypedTextStillReachesTheLine) {
  for (AnsiMode mode : {AnsiMode::classic, AnsiMode::bbs}) {
    for (const std::string* music : {&kForeground, &kBackground}) {
      Scenario sc;
      sc.platform().setAnsiMode(mode);
      flood(sc, mode, *music, sec(8));
      sc.typeAt(sec(5), "hello", ms(100));
      sc.run(sec(10));
      EXPECT_EQ(typedFrom(sc, sec(5)), "hello") << name(mode) << " " << music->substr(2, 3);
    }
  }
}

// Keys that end the music while an Alt key is being set go to the row-25
// editor, as they would without music: Alt-3 is set to "HI" and sends it.
TEST(MusicFlood, KeysThatEndTheMusicReachTheAltKeyEditor) {
  for (AnsiMode mode : {AnsiMode::classic, AnsiMode::bbs}) {
    Scenario sc;
    sc.platform().setAnsiMode(mode);
    flood(sc, mode, kForeground, sec(8));
    sc.extendedKeyAt(sec(3), kShiftTab);
    sc.keyAt(sec(3.2), "3");
    sc.typeAt(sec(3.4), "HI\r", ms(50));
    sc.extendedKeyAt(sec(5), kAlt3);
    sc.run(sec(10));
    EXPECT_EQ(typedFrom(sc, sec(3)), "HI") << name(mode);
  }
}

}  // namespace
}  // namespace scenario
