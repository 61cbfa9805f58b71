// The terminal loop in virtual time: keys to the line, the line to the
// screen, XON/XOFF under a flood, and failures inside the loop.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/error.h"
#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"
#include "settings/defaults.h"

namespace scenario {
namespace {

std::string settingsFile(int setting, std::string value) {
  settings::ProgramDefaults d;
  settings::setBuiltInValues(d);
  d.value[setting] = std::move(value);
  return settings::settingsFileText(d) + "\x1A";
}

TEST(TerminalLoop, TypedTextGoesOutAndReceivedTextAppears) {
  Scenario sc;
  sc.typeAt(sec(1), "AT\r");
  sc.line().sendAt(sec(2), "OK\r\n");
  sc.run();
  EXPECT_EQ(sc.line().sentText(), "\rAT\r");
  EXPECT_EQ(sc.trimmedRow(2), "OK") << sc.dump();  // echo is off: the typed text is not shown
  EXPECT_EQ(sc.screen().row(), 3);
}

TEST(TerminalLoop, EchoShowsTypedTextAndTheMarginAlarmBeeps) {
  Scenario sc;
  std::string def = settingsFile(settings::echo, "Y");
  sc.writeFile("quendix.def", def);
  // A key every 300 ms: the beep of one key has ended when the next comes
  // (a beep asked for while one sounds is dropped).
  sc.typeAt(sec(1), std::string(71, 'x'), ms(300));
  sc.run();
  EXPECT_EQ(sc.trimmedRow(2), std::string(71, 'x'));
  int beeps = 0;
  for (const auto& p : sc.platform().sounds().played) beeps += p.hz == 800;
  EXPECT_EQ(beeps, 2);  // the 70th and the 71st key
}

TEST(TerminalLoop, IdlesWhenNothingHappens) {
  Scenario sc;
  sc.line().sendAt(sec(100), "late\r\n");
  EXPECT_FALSE(sc.run().has_value());
  EXPECT_EQ(sc.trimmedRow(2), "late");
  // Between start-up and the text, the loop waited instead of spinning.
  EXPECT_LT(sc.platform().idleCalls(), 10u);
}

TEST(TerminalLoop, OverflowShowsItsNoticeSendsXoffAndLaterOneXon) {
  Scenario sc;
  sc.at(sec(1), [&] { sc.line().failNextRead = platform::err::kBufferOverflow; });
  sc.line().sendAt(sec(1), "abc");
  sc.run();
  EXPECT_NE(sc.row(2).find("<<OVERFLOW>>"), std::string::npos) << sc.dump();
  std::string sent = sc.line().sentText();
  EXPECT_EQ(sent, std::string("\r\x13\x11"));
  EXPECT_NE(sc.row(2).find("abc"), std::string::npos) << sc.dump();
}

// A network line (tcp:, telnet:, the built-in modem) holds the remote by
// itself: under a flood of numbered lines the program sends no XON or XOFF
// (they would reach the remote as typed characters) and stops reading while
// its buffer is nearly full; every line still reaches the screen, and keys
// typed meanwhile go out at once.
TEST(TerminalLoop, FloodOnANetworkLineSendsNoXonXoffAndLosesNothing) {
  Scenario sc;
  sc.line().direct = true;
  std::string flood;
  for (int n = 1; n <= 3000; ++n) {
    char line[32];
    std::snprintf(line, sizeof line, "N%06d ", n);
    flood += std::string(line) + std::string(40, 'y') + "\r\n";
  }
  sc.line().sendAt(sec(1), flood);  // 150 KB at once
  const std::string captured = "b:net.txt";
  sc.extendedKeyAt(ms(500), platform::scan::kAltR);  // a capture keeps everything shown
  sc.typeAt(ms(600), captured + "\r", ms(20));
  sc.typeAt(sec(1) + ms(1), "ab", ms(1));
  sc.run(sec(30));
  const std::string sent = sc.line().sentText();
  EXPECT_EQ(sent.find('\x13'), std::string::npos);
  EXPECT_EQ(sent.find('\x11'), std::string::npos);
  EXPECT_EQ(sc.line().inWire(), 0u);
  EXPECT_NE(sc.readFile("NET.TXT").find(flood), std::string::npos);
  EXPECT_TRUE(sc.screenContains("N003000 yyyy")) << sc.dump();
  for (const auto& c : sc.line().sent()) {
    if (c.bytes == "a") {
      EXPECT_LE(c.at, sec(1) + ms(2));
    }
  }
}

TEST(TerminalLoop, AFailureNoRuleCoversEndsWithTheNotice) {
  Scenario sc;
  sc.at(sec(1), [&] { sc.line().failNextRead = platform::err::kDeviceFault; });
  sc.line().sendAt(sec(1), "abc");
  auto status = sc.run();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 25);
  EXPECT_EQ(sc.text(25, 2, 45), " Sorry, NON-RECOVERABLE ERROR  25 at line 22 ");
  EXPECT_NE(sc.platform().failureReport().find("Device Fault"), std::string::npos);
  EXPECT_FALSE(sc.platform().serial().isOpen());
}

// 1 MB of numbered lines arrives in bursts larger than the receive buffer.
// The loop sends XOFF at every block read while the room is below 128 and
// one XON once the buffer has emptied; every line reaches the screen whole
// and in order.
TEST(TerminalLoop, FloodIsCarriedWithXonXoffAndNothingLost) {
  Scenario sc;
  sc.line().honourXonXoff = true;
  constexpr int kLineLength = 64;     // "L0000001 " + 53 x + CR LF
  constexpr int kLinesPerBurst = 22;  // 1408 bytes: more than the 1024-byte buffer
  const int bursts = (1 << 20) / (kLineLength * kLinesPerBurst) + 1;
  auto lineText = [](int n) {
    char head[16];
    std::snprintf(head, sizeof head, "L%07d ", n);
    return std::string(head) + std::string(kLineLength - 11, 'x');
  };
  int next = 1;
  int failures = 0;
  for (int b = 0; b < bursts; ++b) {
    std::string burst;
    for (int i = 0; i < kLinesPerBurst; ++i) burst += lineText(next++) + "\r\n";
    const int last = next - 1;
    const Micros when = sec(1) + ms(20) * b;
    sc.line().sendAt(when, burst);
    // Right after the burst: rows 1-23 hold the last 23 lines, whole and in order.
    sc.at(when + ms(1), [&sc, &failures, last, lineText] {
      for (int r = 1; r <= 23 && failures < 5; ++r) {
        const int n = last - 23 + r;
        if (n < 1) continue;
        std::string want = lineText(n);
        want.resize(80, ' ');
        // The first 22 lines land beside the title (columns 39-78), which
        // stays until it scrolls away: only their left half is theirs.
        const size_t width = n < 23 ? 38 : 80;
        if (sc.row(r).substr(0, width) != want.substr(0, width)) {
          ++failures;
          ADD_FAILURE() << "row " << r << " after line " << last << ":\n" << sc.dump();
        }
      }
    });
  }
  sc.run();
  EXPECT_EQ(failures, 0);
  EXPECT_GE(static_cast<long>(bursts) * kLinesPerBurst * kLineLength, 1L << 20);

  // Flow control: XOFFs while the room is low, exactly one XON after each drain.
  std::string flow;
  for (char c : sc.line().sentText())
    if (c == 17 || c == 19) flow += c;
  int xons = 0;
  bool xoffSinceXon = false;
  for (char c : flow) {
    if (c == 19) xoffSinceXon = true;
    if (c == 17) {
      EXPECT_TRUE(xoffSinceXon) << "an XON without an XOFF before it";
      xoffSinceXon = false;
      ++xons;
    }
  }
  EXPECT_FALSE(xoffSinceXon) << "the last XOFF was never followed by an XON";
  EXPECT_EQ(xons, bursts);
  EXPECT_GT(flow.size(), static_cast<size_t>(2 * bursts));  // several XOFFs per burst
  EXPECT_FALSE(sc.line().stopped());
}

}  // namespace
}  // namespace scenario
