// Line control in the whole program: the Alt-H hang-up against a simulated
// Hayes modem, and the Ctrl-End break, with the exact bytes sent and their
// virtual times.
#include <gtest/gtest.h>

#include <functional>

#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"

namespace scenario {
namespace {

using namespace platform::scan;
constexpr int kHangUpTone = 900, kEndTone = 500;

// `t` plus n clock ticks, as the speaker counts them.
Micros after(Micros t, int n) { return t + platform::toMicros(platform::Ticks(n)); }

// A Hayes modem on the simulated line: it answers "+++" and each command
// line starting with "AT" through `answer` ("" = no answer), 20 ms later.
class HayesModem {
 public:
  using Answer = std::function<std::string(const std::string& command)>;
  HayesModem(Scenario& sc, Answer answer) : sc_(sc), answer_(std::move(answer)) {
    sc_.line().onReceive([this](std::string_view bytes) { received(bytes); });
  }

 private:
  void received(std::string_view bytes) {
    if (bytes == "+++") {
      reply(answer_("+++"));
      return;
    }
    for (char c : bytes) {
      if (c != '\r') {
        line_ += c;
        continue;
      }
      if (line_.rfind("AT", 0) == 0) reply(answer_(line_));
      line_.clear();
    }
  }
  void reply(const std::string& text) {
    if (!text.empty()) sc_.line().sendAfter(ms(20), "\r\n" + text + "\r\n");
  }

  Scenario& sc_;
  Answer answer_;
  std::string line_;
};

std::vector<Micros> tonesOf(Scenario& sc, int hz) {
  std::vector<Micros> out;
  for (const auto& p : sc.platform().sounds().played)
    if (p.hz == hz) out.push_back(p.at);
  return out;
}

const Micros T = sec(1);  // Alt-H is pressed here

TEST(HangUp, ModemInCommandStateAnswersOkToTheFirstAth0) {
  Scenario sc;
  HayesModem modem(sc, [](const std::string&) { return std::string("OK"); });
  sc.extendedKeyAt(T, kAltH);
  sc.run();
  const Micros init = after(T, 2), ath0 = after(init, 10), replyRead = after(ath0, 10);
  EXPECT_EQ(sentFrom(sc, T), (Sends{{init, "\r"}, {ath0, "ATH0\r"}}));
  EXPECT_EQ(tonesOf(sc, kHangUpTone), (std::vector<Micros>{T}));
  const Micros end1 = after(replyRead, 25);
  EXPECT_EQ(tonesOf(sc, kEndTone), (std::vector<Micros>{end1, after(end1, 2)}));
  // Start-up's open, the attempt's reopening and the end's.
  EXPECT_EQ(sc.line().opens(), 3);
  EXPECT_EQ(sc.line().closes(), 2);
  EXPECT_TRUE(sc.line().dtr());
  EXPECT_FALSE(sc.screenContains("FAILURE")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===Proceed ..."));
}

TEST(HangUp, NoCarrierAnswerToTheEscapeEndsWithoutAnotherAttempt) {
  Scenario sc;
  HayesModem modem(sc, [](const std::string& c) { return c == "+++" ? std::string("NO CARRIER") : ""; });
  sc.extendedKeyAt(T, kAltH);
  sc.run();
  const Micros init = after(T, 2), ath0 = after(init, 10), escape = after(ath0, 10);
  EXPECT_EQ(sentFrom(sc, T), (Sends{{init, "\r"}, {ath0, "ATH0\r"}, {escape, "+++"}}));
  EXPECT_EQ(tonesOf(sc, kHangUpTone), (std::vector<Micros>{T}));
  const Micros replyRead = after(escape, 25), end1 = after(replyRead, 30);
  EXPECT_EQ(tonesOf(sc, kEndTone), (std::vector<Micros>{end1, after(end1, 2)}));
  EXPECT_FALSE(sc.screenContains("FAILURE")) << sc.dump();
  EXPECT_EQ(sc.line().opens(), 3);
}

TEST(HangUp, SecondPhaseAfterOkToTheEscape) {
  Scenario sc;
  int ath0 = 0;
  // Online: the first ATH0 goes to the remote unanswered; "+++" gets OK; then
  // the modem hangs up on the next ATH0.
  HayesModem modem(sc, [&](const std::string& c) {
    if (c == "+++") return std::string("OK");
    if (c == "ATH0" && ++ath0 == 2) return std::string("NO CARRIER");
    return std::string();
  });
  sc.extendedKeyAt(T, kAltH);
  sc.run();
  const Micros init = after(T, 2), first = after(init, 10), escape = after(first, 10),
               second = after(escape, 25);
  EXPECT_EQ(sentFrom(sc, T), (Sends{{init, "\r"}, {first, "ATH0\r"}, {escape, "+++"}, {second, "ATH0\r"}}));
  const Micros end1 = after(after(second, 30), 30);
  EXPECT_EQ(tonesOf(sc, kEndTone), (std::vector<Micros>{end1, after(end1, 2)}));
  EXPECT_FALSE(sc.screenContains("FAILURE")) << sc.dump();
}

TEST(HangUp, ModemThatNeverAnswersGetsFourAttemptsAndTheVerificationMessage) {
  Scenario sc;
  HayesModem modem(sc, [](const std::string&) { return std::string(); });
  sc.extendedKeyAt(T, kAltH);
  sc.run();
  Sends expected;
  std::vector<Micros> attempts;
  Micros start = T, lastCheck{};
  for (int k = 0; k < 4; ++k) {
    attempts.push_back(start);
    const Micros init = after(start, 2), ath0 = after(init, 10), escape = after(ath0, 10);
    expected.insert(expected.end(), {{init, "\r"}, {ath0, "ATH0\r"}, {escape, "+++"}});
    lastCheck = after(escape, 25);
    start = after(lastCheck, 30);
  }
  EXPECT_EQ(sentFrom(sc, T), expected);
  EXPECT_EQ(tonesOf(sc, kHangUpTone), attempts);
  // The two end beeps, one tick apart, after the last attempt's pause.
  const Micros end1 = after(lastCheck, 30);
  EXPECT_EQ(tonesOf(sc, kEndTone), (std::vector<Micros>{end1, after(end1, 2)}));
  // Start-up, four attempts and the end: the port was reopened each time.
  EXPECT_EQ(sc.line().opens(), 6);
  EXPECT_TRUE(sc.line().dtr());
  for (int r = 2; r <= 4; ++r)
    EXPECT_EQ(head(sc, r, 44), "1rst PHASE FAILURE . . .  I'M RETRYING . . .") << sc.dump();
  EXPECT_EQ(head(sc, 5, 52), "I HAVEN'T RECEIVED HANGUP VERIFICATION AFTER 4 TRIES");
  EXPECT_EQ(sc.cell(5, 1).attr, platform::makeAttr(15, 0));  // the highlight colour
  EXPECT_EQ(head(sc, 6, 46), "Check Modem CD lite.  If lit, try ALT-H again.");
  EXPECT_EQ(sc.cell(6, 1).attr, platform::makeAttr(7, 0));
  EXPECT_EQ(head(sc, 7, 38), "");
  EXPECT_EQ(head(sc, 8, 38), "===Proceed ...");
}

// A modem that answers OK to "+++" but never to "ATH0": the second phase is
// bounded (four "ATH0" per attempt) and the attempts still end after four.
TEST(HangUp, SecondPhaseIsBoundedWhenTheModemStopsAnswering) {
  Scenario sc;
  HayesModem modem(sc, [](const std::string& c) { return c == "+++" ? std::string("OK") : ""; });
  sc.extendedKeyAt(T, kAltH);
  sc.run(sec(600));
  int ath0 = 0, escapes = 0;
  for (const Sent& s : sentFrom(sc, T)) {
    ath0 += s.bytes == "ATH0\r";
    escapes += s.bytes == "+++";
  }
  EXPECT_EQ(escapes, 4);
  EXPECT_EQ(ath0, 4 * (1 + 4));
  EXPECT_TRUE(sc.screenContains("I HAVEN'T RECEIVED HANGUP VERIFICATION AFTER 4 TRIES")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("2nd PHASE FAILURE  . . ."));
  EXPECT_EQ(tonesOf(sc, kEndTone).size(), 2u);
}

TEST(HangUp, InSilentModeTheTonesAreInaudibleButKeepTheirTiming) {
  Scenario sc;
  HayesModem modem(sc, [](const std::string&) { return std::string("OK"); });
  sc.extendedKeyAt(ms(500), kAltB);
  sc.extendedKeyAt(T, kAltH);
  sc.run();
  EXPECT_TRUE(tonesOf(sc, kHangUpTone).empty());
  EXPECT_TRUE(tonesOf(sc, kEndTone).empty());
  const Micros init = after(T, 2);
  EXPECT_EQ(sentFrom(sc, T), (Sends{{init, "\r"}, {after(init, 10), "ATH0\r"}}));
}

TEST(Break, CtrlEndHoldsTheLineInBreakForThreeTicks) {
  Scenario sc;
  sc.extendedKeyAt(T, kCtrlEnd);
  std::string before;
  sc.at(ms(500), [&] { before = sc.dump(); });
  sc.run();
  std::vector<platform::sim::LineEvent> breaks;
  for (const auto& e : sc.line().lineEvents())
    if (e.at >= T) breaks.push_back(e);
  ASSERT_EQ(breaks.size(), 2u);
  EXPECT_TRUE(breaks[0].breakOn);
  EXPECT_EQ(breaks[0].at, T);
  EXPECT_FALSE(breaks[1].breakOn);
  EXPECT_EQ(breaks[1].at, after(T, 3));
  // The word format is untouched and nothing is shown or sent.
  EXPECT_EQ(breaks[1].format.parity, 'E');
  EXPECT_EQ(breaks[1].format.dataBits, 7);
  EXPECT_EQ(sc.dump(), before);
  EXPECT_EQ(sc.line().sentText(), "\r");
}

// ---- direct network lines (tcp:, telnet:): no modem ----

// Alt-H on a direct line ends the connection without a modem command and
// without connecting again; typed text then goes nowhere; Alt-H again
// connects again.
TEST(HangUp, OnADirectLineAltHEndsTheConnectionAndAltHAgainConnects) {
  Scenario sc;
  sc.line().direct = true;
  sc.extendedKeyAt(sec(2), kAltH);
  sc.typeAt(sec(3), "abc");
  std::string row25;
  int opensBefore = 0, opensAfterHangUp = 0;
  sc.at(sec(1.5), [&] { opensBefore = sc.line().opens(); });
  sc.at(sec(3.5), [&] {
    row25 = sc.row(25);
    opensAfterHangUp = sc.line().opens();
  });
  sc.extendedKeyAt(sec(4), kAltH);
  sc.typeAt(sec(5), "x");
  sc.run(sec(8));
  EXPECT_EQ(sc.line().disconnects(), 1);
  EXPECT_EQ(opensAfterHangUp, opensBefore);
  EXPECT_NE(row25.find("CONNECTION CLOSED -- Alt-H connects again"), std::string::npos) << row25;
  EXPECT_EQ(sentTextFrom(sc, sec(2)), "x");  // no +++, no ATH0, no init string, no "abc"
  EXPECT_EQ(sc.line().opens(), opensBefore + 1);
  EXPECT_TRUE(sc.line().connected());
  EXPECT_EQ(sc.row(25).find("CONNECTION CLOSED"), std::string::npos) << sc.dump();
}

// When the remote closes a direct line, row 25 says so, typed text is not
// sent, and Alt-H connects again.
TEST(HangUp, WhenTheRemoteClosesADirectLineRow25SaysSoAndAltHConnectsAgain) {
  Scenario sc;
  sc.line().direct = true;
  sc.line().sendAt(sec(1), "bye\r\n");
  sc.line().closeAt(sec(1.5));
  sc.typeAt(sec(3), "abc");
  std::string row25;
  int opens = 0;
  sc.at(sec(2), [&] {
    row25 = sc.row(25);
    opens = sc.line().opens();
  });
  sc.extendedKeyAt(sec(4), kAltH);
  sc.typeAt(sec(5), "x");
  sc.run(sec(8));
  EXPECT_NE(row25.find("CONNECTION CLOSED -- Alt-H connects again"), std::string::npos) << row25;
  EXPECT_EQ(sentTextFrom(sc, sec(1.5)), "x");
  EXPECT_EQ(sc.line().opens(), opens + 1);
  EXPECT_EQ(sc.line().disconnects(), 0);
  EXPECT_TRUE(sc.screenContains("bye"));
}

// The exit path sends no "ATZ" to a direct line: there is no modem.
TEST(HangUp, ExitSendsNoModemResetToADirectLine) {
  Scenario sc;
  sc.line().direct = true;
  sc.extendedKeyAt(sec(1), kAltX);
  sc.keyAt(sec(2), "y");
  ASSERT_TRUE(sc.run(sec(5)).has_value());
  EXPECT_EQ(sentTextFrom(sc, sec(1)), "");
}

}  // namespace
}  // namespace scenario
