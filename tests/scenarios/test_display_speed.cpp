// The display speed in the whole program on the simulated platform: received
// text shown ten bits a character at the speed in force, CTerm's ESC [ * r
// setting it, keys answered while text is paced, and the remote held by flow
// control while the receive buffer is full.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"

namespace scenario {
namespace {

using platform::AnsiMode;

// The '@' characters on rows 1-24 (the start-up title has none).
int shownAts(Scenario& sc) {
  int n = 0;
  for (int r = 1; r <= 24; ++r)
    for (char c : sc.row(r)) n += c == '@';
  return n;
}

// Looks at the screen every millisecond from `from` to `to`; `seen` gets
// the first time `count` '@' characters were on it.
void whenShown(Scenario& sc, int count, Micros from, Micros to, std::shared_ptr<std::optional<Micros>> seen) {
  for (Micros t = from; t <= to; t += ms(1))
    sc.at(t, [&sc, seen, count, t] {
      if (!*seen && shownAts(sc) >= count) *seen = t;
    });
}

// N characters take N * 10 / bps seconds (the first shown at once); off shows them all at once.
TEST(DisplaySpeed, TextTakesTenBitsACharacterAtTheSpeedInForce) {
  constexpr int kChars = 960;  // twelve rows of 80
  const struct {
    int bps;
    double seconds;  // from the first character to the last
  } cases[] = {{0, 0.0}, {2400, 959.0 / 240}, {9600, 959.0 / 960}, {115200, 959.0 / 11520}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bps);
    Scenario sc;
    sc.platform().setDisplaySpeed(c.bps);
    const Micros start = sec(1);
    sc.line().sendAt(start, std::string(kChars, '@'));
    auto last = std::make_shared<std::optional<Micros>>();
    auto half = std::make_shared<std::optional<Micros>>();
    whenShown(sc, kChars, start, start + sec(c.seconds + 1), last);
    whenShown(sc, kChars / 2, start, start + sec(c.seconds + 1), half);
    sc.run(sec(c.seconds + 10));
    ASSERT_TRUE(last->has_value()) << sc.dump();
    EXPECT_NEAR(static_cast<double>((**last - start).count()), c.seconds * 1e6, ticks(1).count());
    EXPECT_NEAR(static_cast<double>((**half - start).count()), c.seconds * 1e6 / 2, ticks(1).count());
  }
}

// ESC [ Ps1 ; Ps2 * r sets the speed by CTerm's index; another line, an
// index past 11, another intermediate or a private marker leave it, and
// nothing of the sequence is shown.
TEST(DisplaySpeed, CtermSequenceSetsAndClearsTheSpeed) {
  const struct {
    const char* sequence;
    int bps;
  } cases[] = {
      {"\x1b[0;4*r", 2400},   {"\x1b[1;11*r", 115200}, {"\x1b[;6*r", 9600},   {"\x1b[0;1*r", 300},
      {"\x1b[1;10*r", 76800}, {"\x1b[0;7*r", 19200},   {"\x1b[*r", 0},        {"\x1b[1*r", 0},
      {"\x1b[0;0*r", 0},      {"\x1b[2;4*r", 1200},    {"\x1b[0;12*r", 1200}, {"\x1b[0;4+r", 1200},
      {"\x1b[?0;4*r", 1200},  {"\x1b[0;4r", 1200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sequence + 1);
    Scenario sc;
    sc.platform().setAnsiMode(AnsiMode::bbs);
    sc.platform().setDisplaySpeed(1200);
    sc.line().sendAt(sec(1), std::string("<") + c.sequence + ">");
    sc.run(sec(5));
    EXPECT_EQ(sc.platform().displaySpeed(), c.bps);
    EXPECT_TRUE(sc.screenContains(">")) << sc.dump();
    EXPECT_FALSE(sc.screenContains("r>")) << sc.dump();
  }
}

// The characters right after the sequence come at its speed, though they arrived with it.
TEST(DisplaySpeed, TheSequenceTakesEffectAtTheNextCharacter) {
  Scenario sc;
  sc.platform().setAnsiMode(AnsiMode::bbs);
  sc.line().sendAt(sec(1), "\x1b[0;4*r" + std::string(480, '@'));
  auto last = std::make_shared<std::optional<Micros>>();
  whenShown(sc, 480, sec(1), sec(4), last);
  sc.run(sec(10));
  ASSERT_TRUE(last->has_value()) << sc.dump();
  EXPECT_NEAR(static_cast<double>((**last - sec(1)).count()), 479.0 / 240 * 1e6, ticks(1).count());
}

// A key typed while text is paced goes out at once, and the text goes on at its pace.
TEST(DisplaySpeed, KeysAnswerWhileTextIsPaced) {
  Scenario sc;
  sc.platform().setDisplaySpeed(300);  // 30 characters a second: 900 take half a minute
  sc.line().sendAt(sec(1), std::string(900, '@'));
  sc.keyAt(sec(3), "k");
  int shownAtKey = 0;
  sc.at(sec(3) - ms(1), [&] { shownAtKey = shownAts(sc); });
  sc.extendedKeyAt(sec(4), platform::scan::kF12);  // the extras menu: 3 steps to 600 bps
  sc.keyAt(sec(5), "3");
  int shownAt10 = 0;
  sc.at(sec(10), [&] { shownAt10 = shownAts(sc); });
  sc.run(sec(60));
  const Sends sent = sentFrom(sc, sec(3));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].bytes, "k");
  EXPECT_LE(sent[0].at - sec(3), ticks(1));
  EXPECT_NEAR(shownAtKey, 60, 1);  // 30 a second from 1 s
  EXPECT_EQ(sc.platform().displaySpeed(), 600);
  // 91 by the menu at 4 s (nothing is shown while it is open), then 60 a second from 5 s.
  EXPECT_NEAR(shownAt10, 91 + 301, 3);
  EXPECT_EQ(shownAts(sc), 900);
}

// The Alt-key editor (Shift-Tab) takes its keys between paced pieces of text.
TEST(DisplaySpeed, AnAltKeyIsSetWhileTextIsPaced) {
  Scenario sc;
  sc.platform().setDisplaySpeed(300);
  sc.line().sendAt(sec(1), std::string(900, '@'));  // shown until 31 s
  sc.extendedKeyAt(sec(2), platform::scan::kShiftTab);
  sc.keyAt(sec(2.1), "3");
  sc.typeAt(sec(2.2), "HI", ms(20));
  sc.keyAt(sec(2.3), "\r");
  sc.extendedKeyAt(sec(3), platform::scan::kAlt3);
  int shownAt3 = 0;
  sc.at(sec(3), [&] { shownAt3 = shownAts(sc); });
  sc.run(sec(60));
  const Sends sent = sentFrom(sc, sec(2));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].bytes, "HI");
  EXPECT_LE(sent[0].at - sec(3), ticks(1));
  EXPECT_NEAR(shownAt3, 60, 2);  // the text went on meanwhile
  EXPECT_EQ(shownAts(sc), 900);
}

// "L0001" ... as lines of 40 characters with CR LF.
std::string numberedLines(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    char head[16];
    std::snprintf(head, sizeof head, "L%04d ", n);
    text += head + std::string(34, '-') + "\r\n";
  }
  return text;
}

// Text arriving faster than it is shown fills the receive buffer: a serial
// remote is held by one XOFF and let go by an XON once half the buffer is
// free; a network line is held by not reading it.  Every line reaches the
// screen in order.
TEST(DisplaySpeed, TheRemoteIsHeldWhileTheBufferIsFull) {
  constexpr int kLines = 100;  // 4200 bytes, four buffers full
  for (const bool network : {false, true}) {
    SCOPED_TRACE(network ? "network" : "serial");
    Scenario sc;
    sc.line().honourXonXoff = true;
    sc.line().direct = network;
    sc.line().charsPerSecond = 960;       // a 9600 bps line
    sc.platform().setDisplaySpeed(2400);  // shown at a quarter of its speed
    sc.line().sendAt(sec(1), numberedLines(kLines));
    bool heldMidway = false;
    size_t inWireMidway = 0;
    for (Micros t = sec(1); t < sec(10); t += ms(100))
      sc.at(t, [&] {
        heldMidway = heldMidway || sc.line().stopped();
        inWireMidway = std::max(inWireMidway, sc.line().inWire());
      });
    sc.run(sec(60));
    std::string flow;
    for (char c : sc.line().sentText())
      if (c == 17 || c == 19) flow += c == 19 ? 'X' : 'O';
    if (network) {
      EXPECT_EQ(flow, "");  // nothing is sent: the port stops reading
      EXPECT_GT(inWireMidway, 0u);
    } else {
      EXPECT_TRUE(heldMidway);
      ASSERT_FALSE(flow.empty());
      // One XOFF each time the buffer fills, one XON each time half of it is free.
      for (size_t i = 0; i < flow.size(); ++i) EXPECT_EQ(flow[i], i % 2 == 0 ? 'X' : 'O') << flow;
      EXPECT_EQ(flow.back(), 'O');
      EXPECT_FALSE(sc.line().stopped());
    }
    // The last 23 lines, whole and in order, above the cursor's empty row.
    for (int r = 1; r <= 23; ++r) {
      char want[16];
      std::snprintf(want, sizeof want, "L%04d ", kLines - 23 + r);
      EXPECT_EQ(sc.row(r).substr(0, 6), want) << sc.dump();
    }
  }
}

}  // namespace
}  // namespace scenario
