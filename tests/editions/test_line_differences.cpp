// The editions' differences on the serial line and in dialing: the
// parameters menu (the 450-baud choices, the texts, reopening the port), the
// status display at 450 baud, the redial loop, the dialing directory's
// prompt and revise questions, and manual dialing.  Every case runs the
// whole program on the simulated platform with the same keys and remote in
// both editions; each holds what both editions must show, send or run at,
// and a test checks the one of the edition it was built for.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "dialing/directory_file.h"
#include "editions/edition.h"
#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"
#include "settings/defaults.h"

namespace scenario {
namespace {

using namespace platform::scan;
const std::string kEnter = "\r";

// One expectation per edition; `get` gives the one of the edition under test.
template <typename T>
struct Both {
  T full;
  T variant;
  const T& get() const { return editions::kVariant ? variant : full; }
};

// The variant waits at start-up for a key ("Hit any key to continue ...");
// Alt-A ends that wait and does nothing anywhere else in either edition.
void startUp(Scenario& sc) { sc.extendedKeyAt(ms(1), kAltA); }

Micros after(Micros t, double ticks) { return t + platform::toMicros(platform::Ticks(ticks)); }

// Clock ticks from `from` to `to`.
double ticksBetween(Micros from, Micros to) {
  return std::chrono::duration_cast<platform::Ticks>(to - from).count();
}

// The settings file with the connect prompt and the redial delay given.
void writeSettings(Scenario& sc, const std::string& connectPrompt, int redialDelay = 20) {
  settings::ProgramDefaults d;
  settings::setBuiltInValues(d);
  d.value[settings::connectPrompt] = connectPrompt;
  d.value[settings::redialDelay] = std::to_string(redialDelay);
  sc.writeFile("quendix.def", settings::settingsFileText(d) + "\x1A");
}

// quendix.dir with entry 1 named HOST at number 5551212 (300,E,7,1) and
// entry 2 at 1200,N,8,1; dialing command ATDT.
void writeDirectory(Scenario& sc) {
  auto entry = [](std::string name, std::string baud, std::string parity, std::string bits) {
    dialing::DirectoryEntry e = dialing::emptyEntry();
    e.name = dialing::leftIn(name, 24);
    e.setNumber("5551212");
    e.baud = baud;
    e.parity = parity;
    e.dataBits = bits;
    return e;
  };
  std::string bytes =
      dialing::recordOf(dialing::markerEntry()) + dialing::recordOf(dialing::headerEntry("ATDT")) +
      dialing::recordOf(dialing::headerEntry("")) + dialing::recordOf(dialing::headerEntry(""));
  for (int n = 1; n <= 60; ++n) {
    dialing::DirectoryEntry e = dialing::emptyEntry();
    if (n == 1) e = entry("HOST", " 300", "E", "7");
    if (n == 2) e = entry("FAST", "1200", "N", "8");
    bytes += dialing::recordOf(e);
  }
  sc.writeFile("quendix.dir", bytes);
}

// A Hayes modem: echoes each command line (CR LF after it) 5 ms after its
// CR and, for a dial command, sends `answer` (CR LF around it) `delay` later.
class Modem {
 public:
  Modem(Scenario& sc, std::string answer, Micros delay) : sc_(sc), answer_(std::move(answer)), delay_(delay) {
    sc_.line().onReceive([this](std::string_view bytes) {
      for (char c : bytes) {
        if (c != '\r') {
          line_ += c;
          continue;
        }
        if (line_.rfind("AT", 0) == 0) {
          sc_.line().sendAfter(ms(5), line_ + "\r\n");
          if (line_.rfind("ATD", 0) == 0 && !answer_.empty())
            sc_.line().sendAfter(delay_, "\r\n" + answer_ + "\r\n");
        }
        line_.clear();
      }
    });
  }

 private:
  Scenario& sc_;
  std::string answer_;
  Micros delay_;
  std::string line_;
};

// The times at which the program sent exactly `bytes`, from `from` on.
std::vector<Micros> sentTimes(Scenario& sc, Micros from, const std::string& bytes) {
  std::vector<Micros> out;
  for (const auto& c : sc.line().sent())
    if (c.at >= from && c.bytes == bytes) out.push_back(c.at);
  return out;
}

// The first row (1-24) that starts with `prefix`, without trailing blanks; empty when none.
std::string rowStarting(Scenario& sc, const std::string& prefix) {
  for (int r = 1; r <= 24; ++r)
    if (sc.trimmedRow(r).rfind(prefix, 0) == 0) return sc.trimmedRow(r);
  return {};
}

platform::LineFormat format(int baud, char parity, int dataBits) { return {baud, parity, dataBits, 1}; }

// ---- the parameters menu ----

TEST(ParamsMenuEditions, TheOptionsBlock) {
  Scenario sc;
  startUp(sc);
  sc.extendedKeyAt(sec(1), kAltP);
  sc.run(sec(3));
  const Both<std::vector<std::string>> rows{
      {"   1 -  300,E,7,1  (text)      2 -  300,N,8,1  (binary)",
       "   3 - 1200,E,7,1  (text)      4 - 1200,N,8,1  (binary)",
       "               F - reset params to defaults", "               X - exit to terminal", "",
       "WARNING: The selection of options 3 or 4 may cause you to lose your connection", "", "Choose:"},
      {"   1 -  300,E,7,1  (text)      2 -  300,N,8,1  (binary)",
       "   3 - 1200,E,7,1  (text)      4 - 1200,N,8,1  (binary)",
       "   5 -  450,E,7,1  (text)      6 -  450,N,8,1  (binary)",
       "               F - reset params to defaults", "               X - exit to terminal", "", "",
       "Choose:"}};
  for (size_t i = 0; i < rows.get().size(); ++i)
    EXPECT_EQ(sc.trimmedRow(static_cast<int>(i) + 9), rows.get()[i]) << sc.dump();
}

// One use of the menu from the built-in 300,E,7,1: the keys after Alt-P.
struct MenuCase {
  std::string name;
  std::vector<std::string> keys;
  Both<std::string> shown;          // a line of the screen afterwards (found by its start)
  Both<platform::LineFormat> line;  // the line's format afterwards
  Both<int> reopens;                // times the port was opened again
  Both<int> beeps;                  // beeps from Alt-P on (the menu's own one included)
  int refuseBaud = 0;               // a speed the device refuses
};

class ParamsMenuChoices : public ::testing::TestWithParam<MenuCase> {};

TEST_P(ParamsMenuChoices, ShowAndPutInForce) {
  const MenuCase& c = GetParam();
  Scenario sc;
  sc.line().refuseBaud = c.refuseBaud;
  startUp(sc);
  sc.extendedKeyAt(sec(1), kAltP);
  // Apart by more than a beep, so that no beep falls into the one before it.
  press(sc, sec(1.5), c.keys, ms(300));
  int opensBefore = 0;
  sc.at(sec(1) - ms(1), [&] { opensBefore = sc.line().opens(); });
  sc.run(sec(10));
  EXPECT_EQ(rowStarting(sc, c.shown.get().substr(0, 12)), c.shown.get()) << sc.dump();
  EXPECT_EQ(sc.line().format(), c.line.get());
  EXPECT_EQ(sc.line().opens() - opensBefore, c.reopens.get());
  EXPECT_EQ(beepsFrom(sc, sec(1)), c.beeps.get());
}

const platform::LineFormat k300E7 = format(300, 'E', 7);

INSTANTIATE_TEST_SUITE_P(
    Editions, ParamsMenuChoices,
    ::testing::Values(
        MenuCase{"X",
                 {"x"},
                 {"(present parameters still in effect)", "(Present parameters still in effect)"},
                 {k300E7, k300E7},
                 {0, 0},
                 {1, 1}},
        // The full edition beeps at 5 and goes on reading; the variant opens
        // the port at 300 baud and sets the divisor for 450.
        MenuCase{"Choice5",
                 {"5", "X"},
                 {"(present parameters still in effect)", "New parameters are: 450,E,7,1"},
                 {k300E7, format(450, 'E', 7)},
                 {0, 1},
                 {2, 1}},
        MenuCase{"Choice6",
                 {"6", "X"},
                 {"(present parameters still in effect)", "New parameters are: 450,N,8,1"},
                 {k300E7, format(450, 'N', 8)},
                 {0, 1},
                 {2, 1}},
        // A choice at the speed in force: the full edition only reprograms the
        // line-control register, the variant reopens the port.
        MenuCase{"Choice2",
                 {"2"},
                 {"New parameters are: 300,N,8,1,", "New parameters are: 300,N,8,1,"},
                 {format(300, 'N', 8), format(300, 'N', 8)},
                 {0, 1},
                 {1, 1}},
        MenuCase{"Choice3",
                 {"3"},
                 {"New parameters are: 1200,E,7,1", "New parameters are: 1200,E,7,1"},
                 {format(1200, 'E', 7), format(1200, 'E', 7)},
                 {1, 1},
                 {1, 1}},
        // Keys outside the choices beep and are ignored.
        MenuCase{"Choice7",
                 {"7", "0", "x"},
                 {"(present parameters still in effect)", "(Present parameters still in effect)"},
                 {k300E7, k300E7},
                 {0, 0},
                 {3, 3}},
        // A device that cannot run at 450 baud: the variant says so, beeps,
        // and the line stays at 300 baud.
        MenuCase{"Choice5Refused",
                 {"5", "X"},
                 {"(present parameters still in effect)",
                  "*** The serial device cannot run at 450 baud; the line stays at 300 baud"},
                 {k300E7, k300E7},
                 {0, 1},
                 {2, 2},
                 450}),
    [](const auto& info) { return info.param.name; });

TEST(ParamsMenuEditions, Choice5OpensAt300ThenSetsTheDivisorAndTheNextMenuShows450) {
  Scenario sc;
  startUp(sc);
  sc.extendedKeyAt(sec(1), kAltP);
  press(sc, sec(1.5), {"5", "X"});
  sc.extendedKeyAt(sec(3), kAltP);
  size_t eventsBefore = 0;
  sc.at(sec(1), [&] { eventsBefore = sc.line().lineEvents().size(); });
  sc.run(sec(5));
  EXPECT_EQ(sc.trimmedRow(4),
            editions::kVariant ? "Present parameters: 450,E,7,1" : "Present parameters: 300,E,7,1,")
      << sc.dump();
  // The formats the line ran at, each once.
  std::vector<platform::LineFormat> formats;
  for (size_t i = eventsBefore; i < sc.line().lineEvents().size(); ++i)
    if (formats.empty() || formats.back() != sc.line().lineEvents()[i].format)
      formats.push_back(sc.line().lineEvents()[i].format);
  const Both<std::vector<platform::LineFormat>> expected{{}, {format(300, 'E', 7), format(450, 'E', 7)}};
  EXPECT_EQ(formats, expected.get());
}

TEST(ParamsMenuEditions, AfterChoice5Choice1ReopensAt300AndTheStatusShowsTheOpenStringAgain) {
  Scenario sc;
  startUp(sc);
  sc.extendedKeyAt(sec(1), kAltP);
  press(sc, sec(1.5), {"5", "X"});
  sc.extendedKeyAt(sec(3), kAltP);
  press(sc, sec(3.5), {"1"});
  int opensBefore = 0;
  sc.at(sec(3), [&] { opensBefore = sc.line().opens(); });
  sc.run(sec(6));
  EXPECT_EQ(rowStarting(sc, "New parameters are:"), "New parameters are: 300,E,7,1,") << sc.dump();
  EXPECT_EQ(sc.line().format(), k300E7);
  const Both<int> reopens{0, 1};  // the full edition's 1 at 300,E,7,1 keeps the port open
  EXPECT_EQ(sc.line().opens() - opensBefore, reopens.get());
}

TEST(ParamsMenuEditions, FAfterChoice5ShowsTheDefaultsAgain) {
  Scenario sc;
  startUp(sc);
  sc.extendedKeyAt(sec(1), kAltP);
  press(sc, sec(1.5), {"6", "X"});
  sc.extendedKeyAt(sec(3), kAltP);
  press(sc, sec(3.5), {"f"});
  sc.run(sec(6));
  EXPECT_EQ(rowStarting(sc, "Parameters reset to:"), "Parameters reset to:300,E,7,1,") << sc.dump();
  // "F" does not reopen the port: the line still runs as chosen.
  const Both<platform::LineFormat> line{k300E7, format(450, 'N', 8)};
  EXPECT_EQ(sc.line().format(), line.get());
}

// Dialing an entry reopens the port at the entry's speed: the status shows
// the entry's parameters, not 450 baud, in both editions.
TEST(ParamsMenuEditions, AReopeningByDialingEndsThe450Display) {
  Scenario sc;
  writeDirectory(sc);
  startUp(sc);
  sc.extendedKeyAt(sec(1), kAltP);
  press(sc, sec(1.5), {"5", "X"});
  sc.extendedKeyAt(sec(3), kAltD);
  sc.typeAt(sec(3.5), "2\r");
  sc.extendedKeyAt(sec(5), kAltP);
  sc.run(sec(7));
  EXPECT_EQ(sc.trimmedRow(4), "Present parameters: 1200,N,8,1") << sc.dump();
  EXPECT_EQ(sc.line().format(), format(1200, 'N', 8));
}

// ---- the redial loop ----

// Alt-Q, after entry 1 was dialed from the directory and the modem's answer
// to that dial has come.
const Micros Q = sec(10);

void dialThenRedial(Scenario& sc) {
  writeDirectory(sc);
  startUp(sc);
  sc.extendedKeyAt(sec(1), kAltD);
  sc.typeAt(sec(1.5), "1\r");
  sc.extendedKeyAt(Q, kAltQ);
}

// A modem that answers BUSY 6 s after each dial command, well after its echo.
//   Full edition: steps at 40, 58.5, 77, 95.5, 114 ticks after the dial; the one
//   at 114 reads BUSY, and the next dial goes out when the step pause then
//   running ends, at 132.5.
//   Variant: the answer waits of 40 ticks end at 42 (echo read) and 83 (the
//   echo: wait again), 124 (BUSY read) and 165; then 19 rounds of 21 ticks
//   end at 564, and the next dial follows the 5000 Hz tone, which waits for
//   the last round's tick: 565.
TEST(RedialEditions, ABusyAnswerDialsAgainAfterTheEditionsWait) {
  Scenario sc;
  writeSettings(sc, "CONNECT");
  Modem modem(sc, "BUSY", sec(6));
  dialThenRedial(sc);
  sc.keyAt(Q + sec(40), " ");
  sc.run(sec(60));
  const std::vector<Micros> dials = sentTimes(sc, Q, "ATDT5551212\r");
  ASSERT_GE(dials.size(), 2u) << sc.dump();
  EXPECT_EQ(dials[0], Q);
  const Both<double> second{132.5, 565};
  EXPECT_NEAR(ticksBetween(Q, dials[1]), second.get(), 0.01);
  if constexpr (editions::kVariant) {
    int tones = 0;
    for (const auto& p : sc.platform().sounds().played) tones += p.hz == 5000 && p.at >= Q;
    EXPECT_EQ(tones, static_cast<int>(dials.size()));
  }
}

// A key during the wait after a busy answer ends the run.
struct TerminateCase {
  std::string name;
  std::string key;
  Both<bool> terminated;
  Both<std::string> text;  // the start of the first row afterwards
  Both<std::string> sent;  // what the ending sent to the modem
};

class RedialTerminate : public ::testing::TestWithParam<TerminateCase> {};

TEST_P(RedialTerminate, AKeyDuringTheWait) {
  const TerminateCase& c = GetParam();
  Scenario sc;
  writeSettings(sc, "CONNECT");
  Modem modem(sc, "BUSY", sec(6));
  dialThenRedial(sc);
  // The variant's rounds after the busy answer run from 165 to 564 ticks.
  const Micros key = after(Q, 300);
  sc.keyAt(key, c.key);
  std::string first;
  sc.at(key + sec(4), [&] { first = sc.trimmedRow(1); });
  sc.run(key + sec(5));
  EXPECT_EQ(first.substr(0, c.text.get().size()), c.text.get()) << sc.dump();
  if (c.terminated.get()) {
    EXPECT_EQ(sc.trimmedRow(2), "===Proceed ...");
    EXPECT_EQ(sentTextFrom(sc, key), c.sent.get());
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, RedialTerminate,
                         ::testing::Values(TerminateCase{"Blank",
                                                         " ",
                                                         {true, true},
                                                         {"===REDIAL TERMINATED...Back in Terminal Mode ===",
                                                          "===REDIAL TERMINATED...back in terminal mode"},
                                                         {"A", "\r\r"}},
                                           // Any key ends the variant's run; the full edition ignores it.
                                           TerminateCase{"Letter",
                                                         "x",
                                                         {false, true},
                                                         {"  ===REDIALING HOST",
                                                          "===REDIAL TERMINATED...back in terminal mode"},
                                                         {"", "\r\r"}}),
                         [](const auto& info) { return info.param.name; });

// The modem's answer to a redialled call, judged by the connect prompt.  The
// prompt is matched exactly: "Connect" does not match a modem that answers
// "CONNECT 300"; the user sets "CONNECT" and the call connects.  A fast modem
// answers within the same readings as the echo of its dial command: the
// answer after the echo is still seen.  (Judging the whole text, the echo
// would make the variant wait for an answer that had already come, until the
// user pressed a key.)
struct RedialAnswerCase {
  std::string name;
  std::string prompt;
  std::string answer;
  Micros answerDelay;  // after the dial command's CR
  Micros look;         // when the screen and row 25 are read, after Q
  Micros key;          // when "k" ends the variant's alarm or run, after Q
  bool connects;
};

class RedialAnswer : public ::testing::TestWithParam<RedialAnswerCase> {};

TEST_P(RedialAnswer, ConnectsWhenTheAnswerMatchesThePrompt) {
  const RedialAnswerCase& c = GetParam();
  Scenario sc;
  writeSettings(sc, c.prompt);
  Modem modem(sc, c.answer, c.answerDelay);
  dialThenRedial(sc);
  sc.keyAt(Q + c.key, "k");
  std::string during, notice;
  sc.at(Q + c.look, [&] {
    during = sc.dump();
    notice = sc.row(25);
  });
  sc.run(Q + c.key + sec(2));
  // The full edition shows the connection during the alarm, the variant after the key.
  const Both<std::string> connected{"<<<  CONNECTED WITH HOST", "===CONNECTED WITH HOST"};
  const std::string screen = editions::kVariant ? sc.dump() : during;
  EXPECT_EQ(screen.find(connected.get()) != std::string::npos, c.connects) << screen;
  EXPECT_EQ(notice.find("REMOTE COMPUTER ON LINE") != std::string::npos, c.connects) << notice;
  EXPECT_EQ(sentTimes(sc, Q, "ATDT5551212\r").size() > 1, !c.connects) << sc.dump();
}

// With the answer 6 s after the dial and no connection, the variant dials
// again after its rounds (31 s after the first dial), the full edition once
// the delay period has expired and the call was abandoned (22.5 s): "k"
// comes after both.
INSTANTIATE_TEST_SUITE_P(
    Editions, RedialAnswer,
    ::testing::Values(
        RedialAnswerCase{"MixedCasePrompt", "Connect", "CONNECT 300", sec(6), sec(14), sec(33), false},
        RedialAnswerCase{"CapitalsPrompt", "CONNECT", "CONNECT 300", sec(6), sec(14), sec(33), true},
        RedialAnswerCase{"FastConnect", "CONNECT", "CONNECT 300", ms(100), sec(10), sec(40), true},
        RedialAnswerCase{"FastBusy", "CONNECT", "BUSY", ms(100), sec(10), sec(40), false}),
    [](const auto& info) { return info.param.name; });

// A redial delay below 2 waits one round of 21 ticks (as 2 does) instead of for ever.
TEST(RedialEditions, ARedialDelayBelowTwoWaitsOneRound) {
  if constexpr (!editions::kVariant) GTEST_SKIP() << "the full edition's delay period counts steps";
  Scenario sc;
  writeSettings(sc, "CONNECT", 0);
  Modem modem(sc, "BUSY", sec(6));
  dialThenRedial(sc);
  sc.keyAt(Q + sec(30), " ");
  sc.run(Q + sec(32));
  const std::vector<Micros> dials = sentTimes(sc, Q, "ATDT5551212\r");
  ASSERT_GE(dials.size(), 2u) << sc.dump();
  // The answer's second reading ends at 165 (above); one round, then the tone's tick.
  EXPECT_NEAR(ticksBetween(Q, dials[1]), 165 + 21 + 1, 0.01);
}

// ---- the dialing directory and manual dialing ----

TEST(DirectoryEditions, ThePrompt) {
  Scenario sc;
  writeDirectory(sc);
  startUp(sc);
  sc.extendedKeyAt(sec(1), kAltD);
  sc.run(sec(3));
  const Both<std::string> prompt{"Enter Dir. #:             | or...", "Dial entry #:             | or..."};
  EXPECT_EQ(sc.text(21, 1, 33), prompt.get()) << sc.dump();
}

// Revising entry 1 with the same answers: the variant asks "Echo on (y/n)? "
// right after the parameters question, so the answers fall one question
// earlier than in the full edition.
TEST(DirectoryEditions, RevisingAnEntryAsksEchoDirectly) {
  Scenario sc;
  writeDirectory(sc);
  startUp(sc);
  sc.extendedKeyAt(sec(1), kAltD);
  Micros t = press(sc, sec(1.5), {"R", kEnter, "1", kEnter, kEnter, kEnter, kEnter});
  std::string question;
  sc.at(t + ms(50), [&] { question = sc.trimmedRow(22); });
  press(sc, t + ms(100), {"N", kEnter, "Y", kEnter, kEnter, kEnter, kEnter, "Y", kEnter, "X", kEnter});
  sc.run(sec(8));
  const Both<std::string> asked{"Are the remaining parameters ok (y/n)?", "Echo on (y/n)?"};
  EXPECT_EQ(question, asked.get()) << sc.dump();
  const dialing::DirectoryEntry e = dialing::entryFromRecord(sc.readFile("quendix.dir").substr(4 * 128, 128));
  const Both<std::string> echoAndMessages{"YN", "NY"};
  EXPECT_EQ(e.echo + e.messages, echoAndMessages.get());
}

// Manual dialing after choice 4 (1200,N,8,1) with the keys "1", the number
// and Enter: the full edition takes "1" as "use current" and calls at 1200;
// the variant takes it as the first digit and calls on the defaults.
TEST(DirectoryEditions, ManualDialing) {
  Scenario sc;
  writeDirectory(sc);
  Modem modem(sc, "", sec(1));
  startUp(sc);
  sc.extendedKeyAt(sec(1), kAltP);
  press(sc, sec(1.5), {"4"});
  sc.extendedKeyAt(sec(3), kAltD);
  const Micros m = sec(3.5);
  press(sc, m, {"M", kEnter, "1"});
  sc.typeAt(m + ms(400), "5551212\r");
  std::string prompt;
  sc.at(m + ms(350), [&] { prompt = rowStarting(sc, "===DIAL PHONE #"); });
  sc.run(sec(8));
  const Both<std::string> asked{"===DIAL PHONE # w/o Dial Command: (cr=Cancel)", "===DIAL PHONE #:1"};
  EXPECT_EQ(prompt, asked.get()) << sc.dump();
  const Both<std::string> dialed{"ATDT5551212\r", "ATDT15551212\r"};
  EXPECT_EQ(sentTextFrom(sc, m), dialed.get());
  const Both<platform::LineFormat> line{format(1200, 'N', 8), k300E7};
  EXPECT_EQ(sc.line().format(), line.get());
}

TEST(DirectoryEditions, ManualDialingCancelled) {
  Scenario sc;
  writeDirectory(sc);
  startUp(sc);
  sc.extendedKeyAt(sec(1), kAltP);
  press(sc, sec(1.5), {"4"});
  sc.extendedKeyAt(sec(3), kAltD);
  const Micros m = sec(3.5);
  // The full edition takes the first Enter as "use current".
  press(sc, m,
        editions::kVariant ? std::vector<std::string>{"M", kEnter, kEnter}
                           : std::vector<std::string>{"M", kEnter, kEnter, kEnter});
  sc.extendedKeyAt(sec(6), kAltP);
  std::string cancelled;
  sc.at(sec(5.5), [&] { cancelled = rowStarting(sc, "(cancelled)"); });
  sc.run(sec(8));
  EXPECT_EQ(cancelled, "(cancelled)");
  EXPECT_EQ(sentTextFrom(sc, m), "");
  // Nothing changed: the parameters of choice 4 are still in force.
  EXPECT_EQ(sc.trimmedRow(4), "Present parameters: 1200,N,8,1") << sc.dump();
  EXPECT_EQ(sc.line().format(), format(1200, 'N', 8));
}

}  // namespace
}  // namespace scenario
