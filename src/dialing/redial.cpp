// The redial loop and the call timer.
#include "dialing/redial.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/error_handler.h"
#include "core/line_input.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "core/text.h"
#include "dialing/dial.h"
#include "editions/edition.h"
#include "errors/place_guard.h"
#include "platform/error.h"
#include "settings/comm_params.h"
#include "settings/text.h"

namespace dialing {

namespace {

using core::Session;

constexpr double kCommaTicks = 38;   // the modem's dial pause for a comma
constexpr double kStepTicks = 18.5;  // one step of a pass, about a second
constexpr int kBusyTicks = 26;
constexpr int kRecycleTicks = 30;
constexpr int kMinimumDelay = 10;
constexpr int kBlinkingWhite = 31;
constexpr const char* kRedialNotice = "  Redialing...  *** HIT R TO RECYCLE. HIT SPACE BAR TO TERMINATE ***";
constexpr const char* kConnectedNotice = " REMOTE COMPUTER ON LINE *** HIT ANY KEY TO PROCEED ***";

// How a pass ended.
enum class PassEnd { busy, expired, recycle, connected, terminate };

// An inaudible sound of a (possibly fractional) number of ticks.
void pauseTicks(Session& s, double ticks) {
  if (ticks > 0) s.platform.speaker().sound(core::kSilentFrequency, platform::Ticks(ticks));
}

// Text in the highlight colour, then the normal colours again.
void highlighted(Session& s, std::string_view text) {
  core::setHighlightColours(s);
  core::showText(s, text);
  core::setNormalColours(s);
}

bool contains(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

// The answer to the new-delay question: nullopt when it is not a number.
// Empty and 0 restore the setting, anything below the minimum is the minimum.
std::optional<int> newDelayOf(std::string_view answer, int setting) {
  size_t i = answer.find_first_not_of(' ');
  if (i == std::string_view::npos) return setting;
  std::string_view t = answer.substr(i);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  size_t d = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  bool digits = false, point = false;
  for (; d < t.size(); ++d) {
    if (t[d] >= '0' && t[d] <= '9') {
      digits = true;
    } else if (t[d] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  const int v = settings::clampToInt16(settings::readInteger(t));
  if (v == 0) return setting;
  return std::max(v, kMinimumDelay);
}

class RedialRun {
 public:
  explicit RedialRun(Session& s) : s_(s), a_(s.applied) {}

  void run() {
    delayPeriod_ = a_.redialDelay;
    commaWait_ = kCommaTicks *
                 static_cast<double>(std::count(s_.line.lastDialed.begin(), s_.line.lastDialed.end(), ','));
    s_.console().clear();
    startTime_ = timeOfDayText(s_);
    s_.console().showCursor(false);
    core::writeAt(s_, 20, 4, "To change disconnect delay time press ");
    highlighted(s_, "]");
    core::showText(s_, " after '**REDIALING:' appears above.");
    for (;;) {
      startPass();
      switch (runSteps()) {
        case PassEnd::busy:
          atMessagePosition();
          core::setHighlightColours(s_);
          core::showLine(s_, "  *** LINE BUSY OR NO CARRIER ***");
          core::setNormalColours(s_);
          core::pause(s_, kBusyTicks);
          clearMessageArea();
          break;
        case PassEnd::expired:
          atMessagePosition();
          highlighted(s_, "  ** DELAY PERIOD EXPIRED **");
          core::setColoursSafely(s_, 7, s_.applied.bgColour);
          recycle();
          break;
        case PassEnd::recycle:
          recycle();
          break;
        case PassEnd::connected:
          connected();
          core::showText(s_, question_);
          return;
        case PassEnd::terminate:
          terminate();
          return;
      }
    }
  }

 private:
  void startPass() {
    core::showStatusNotice(s_, kRedialNotice);
    core::writeAt(s_, 2, 54, "Redial Started at: ");
    highlighted(s_, startTime_);
    response_.clear();
    core::writeAt(s_, 1, 1, "  ===REDIALING " + a_.dialedName);
    core::writeAt(s_, 1, 45, "Time at Start of This Pass: ");
    highlighted(s_, timeOfDayText(s_));
    s_.serial().write(a_.dialCommand + s_.line.lastDialed + core::CR);
    s_.console().locate(2, 1);
    core::rememberCursor(s_);
    const double baud = settings::readNumber(a_.commParams.baud);
    pauseTicks(s_, (baud > 0 ? 12000 / baud : 0) + commaWait_);
    passSteps_ = 0;
    ++tryCount_;
    dialInfoShown_ = false;
  }

  PassEnd runSteps() {
    for (;;) {
      if (passSteps_ >= delayPeriod_) return PassEnd::expired;
      core::writeAt(s_, 22, 4,
                    "THIS IS TRY #: " + core::numberText(tryCount_) + "  ELAPSED TIME THIS PASS " +
                        core::numberText(passSteps_));
      const std::string key = s_.platform.keyboard().poll();
      if (key == "R" || key == "r") return PassEnd::recycle;
      if (key == " ") return PassEnd::terminate;
      if (key == "]") askNewDelay();
      readModem();
      // The call waits for the user (the modem asks for a password): it is
      // answered on the terminal, so the alarm calls the user there, where
      // the question is shown again.
      if (s_.serial().isOpen() && s_.serial().answerWanted()) {
        question_ = afterDialCommand(response_);
        return PassEnd::connected;
      }
      ++passSteps_;
      const bool prompt =
          a_.connectPrompt.empty() ? !response_.empty() : contains(response_, a_.connectPrompt);
      if (prompt) return PassEnd::connected;
      if (contains(response_, "BUSY") || contains(response_, "NO CARRIER")) return PassEnd::busy;
      pauseTicks(s_, kStepTicks);
    }
  }

  // Reads what waits into the pass's response; a reception error shows its
  // notice and the step goes on at the check for the echo.
  void readModem() {
    try {
      errors::PlaceGuard guard(errors::Place::redialRead);
      platform::SerialPort& port = s_.serial();
      while (int n = port.waiting()) response_ += port.read(n);
    } catch (const platform::PlatformError& e) {
      const errors::Place place = errors::takeFailurePlace(errors::Place::redialRead);
      const errors::Continuation c = core::handleError(s_, e.code(), place);
      if (c != errors::Continuation::redialEchoCheck) {
        s_.console().showCursor(true);  // the run ends; the terminal gets its cursor back
        core::goOn(c);
      }
    }
    const std::string command = a_.dialCommand + s_.line.lastDialed;
    if (dialInfoShown_ || !contains(response_, command)) return;
    atMessagePosition();
    core::showLine(s_, "  ** DIALING: " + command);
    core::showLine(s_, "  ** COM PARAMS: " + settings::openStringParams(s_.applied.portOpenString));
    core::showLine(s_, "  ** DISCONNECT DELAY PERIOD IS: " + core::numberText(delayPeriod_));
    dialInfoShown_ = true;
    core::rememberCursor(s_);
  }

  // Row 13 asks for the delay period; the pass stands still meanwhile.
  void askNewDelay() {
    for (;;) {
      core::writeAt(s_, 13, 1, "GIVE NEW DELAY IN SECONDS (10 sec. minimum  cr=default)? ");
      s_.console().showCursor(true);
      const std::optional<int> delay = newDelayOf(core::lineInput(s_, 6), a_.redialDelay);
      s_.console().showCursor(false);
      core::writeAt(s_, 13, 1, std::string(78, ' '));
      if (delay) {
        delayPeriod_ = *delay;
        return;
      }
      core::beep(s_);
    }
  }

  void atMessagePosition() { core::restoreCursor(s_); }

  void clearMessageArea() {
    for (int r = 2; r <= 5; ++r) core::writeAt(s_, r, 1, std::string(40, ' '));
    s_.console().locate(1, 1);
  }

  // The modem abandons the call; the port is closed (dropping DTR) and reopened.
  void recycle() {
    s_.serial().write(std::string("A") + core::CR);
    core::pause(s_, kRecycleTicks);
    clearMessageArea();
    settings::openSerialLine(s_.serial(), s_.applied.portOpenString);
  }

  // What the modem said after the echo of the dial command's line.
  std::string afterDialCommand(const std::string& text) const {
    const std::string command = a_.dialCommand + s_.line.lastDialed;
    const size_t echo = text.rfind(command);
    if (echo == std::string::npos) return text;
    const size_t lineEnd = text.find(core::CR, echo + command.size());
    return lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
  }

  void connected() {
    a_.callStartTime = timeOfDayText(s_);
    core::showStatusNotice(s_, kConnectedNotice);
    core::setColoursSafely(s_, kBlinkingWhite, s_.applied.bgColour);
    core::writeAt(s_, 12, 15, "  <<<  CONNECTED WITH " + a_.dialedName + "  >>>");
    core::setNormalColours(s_);
    s_.console().showCursor(true);
    for (;;) {
      if (s_.switches.silentOn) {
        // Silent mode's alarm is a short high tone, played as it is: the
        // silent rule of tone() would make it inaudible.
        s_.platform.speaker().sound(12000, platform::Ticks(1));
        core::pause(s_, 25);
      } else {
        core::tone(s_, 3560, 4);
        core::tone(s_, 3940, 4);
      }
      if (!s_.platform.keyboard().poll().empty()) break;
    }
    s_.console().clear();
    core::drawStatusRow(s_);
  }

  void terminate() {
    s_.serial().write("A");
    s_.console().clear();
    core::beep(s_);
    core::showLine(s_, "===REDIAL TERMINATED...Back in Terminal Mode ===");
    core::showLine(s_, core::kProceedText);
    s_.console().showCursor(true);
    // The saved position is row 3, column 1, from which row 25 is redrawn.
    s_.console().locate(3, 1);
    core::drawStatusRow(s_);
  }

  Session& s_;
  settings::AppliedSettings& a_;
  int delayPeriod_ = 20;
  double commaWait_ = 0;
  int tryCount_ = 0;
  std::string startTime_;
  int passSteps_ = 0;
  std::string response_;
  std::string question_;  // the question the modem asks when the pass ends at one
  bool dialInfoShown_ = false;
};

// The variant's redial: each attempt dials once and reads the modem's
// answer in two readings one answer wait apart (12000 / speed ticks).  The
// echo of the dial command makes it wait again; the connect prompt ends the
// run with the alarm; anything else (busy, no carrier) waits rounds of 21
// ticks, looking at the keyboard after each, and dials again.  A key ends
// the run at every wait.  Every wait is "wait n ticks": a pause of n and a
// pause of 1, which holds the program for n ticks and the next sound for one
// more.
class SimpleRedial {
 public:
  explicit SimpleRedial(Session& s) : s_(s), a_(s.applied) {}

  void run() {
    s_.console().clear();
    core::showStatusNotice(
        s_, " Redialing...  *** HIT ANY KEY TO TERMINATE ***  (redial started at " + timeOfDayText(s_) + ")");
    for (;;) {
      dial();
      switch (awaitAnswer()) {
        case Answer::connected:
          connected();
          return;
        case Answer::terminate:
          terminate();
          return;
        case Answer::other:
          if (!waitRounds()) {
            terminate();
            return;
          }
          break;
      }
    }
  }

 private:
  enum class Answer { connected, other, terminate };

  // A delay setting below 2 would never be reached by the count of rounds
  // (it starts at 1): such a setting waits one round, as 2 does.
  static constexpr int kLeastDelay = 2;
  static constexpr int kRoundTicks = 20;

  void wait(double ticks) {
    pauseTicks(s_, ticks);
    pauseTicks(s_, 1);
  }

  bool keyPressed() { return !s_.platform.keyboard().poll().empty(); }

  std::string readAllWaiting() {
    platform::SerialPort& port = s_.serial();
    std::string text;
    while (int n = port.waiting()) text += port.read(n);
    return text;
  }

  void dial() {
    core::tone(s_, 5000, 2);
    core::showLine(s_, "===REDIALING " + a_.dialedName + " at " + timeOfDayText(s_));
    s_.serial().write(a_.dialCommand + s_.line.lastDialed + core::CR);
  }

  // Reads the modem until it says something other than the echo of the dial
  // command.  An empty dial command is never taken for the echo (every text
  // would contain it, and the connect prompt would never be seen).  Text that
  // is only the echo (and line ends) means the modem is still dialing.
  Answer awaitAnswer() {
    const double baud = settings::readNumber(a_.commParams.baud);
    const double answerWait = baud > 0 ? 12000 / baud : 0;
    for (;;) {
      if (keyPressed()) return Answer::terminate;
      wait(answerWait);
      if (s_.serial().waiting() == 0) continue;
      std::string text = readAllWaiting();
      wait(answerWait);
      text += readAllWaiting();
      for (char& c : text) c = static_cast<char>(c & 0x7F);
      core::showText(s_, text);
      // The call waits for the user (the modem asks for a password): the
      // next dial command would be taken as the answer, so the alarm calls
      // the user to the question instead.
      if (s_.serial().isOpen() && s_.serial().answerWanted()) return Answer::connected;
      const std::string answer = afterEcho(text);
      if (answer.find_first_not_of(" \r\n") == std::string::npos) continue;
      return contains(answer, a_.connectPrompt) ? Answer::connected : Answer::other;
    }
  }

  // What the modem said after the echo of the dial command (the whole text
  // when there is no echo).  A fast modem answers within the same readings
  // as its echo; judging only the text after the echo's line keeps that
  // answer instead of waiting for one that has already come.
  std::string afterEcho(const std::string& text) const {
    if (a_.dialCommand.empty()) return text;
    const size_t echo = text.rfind(a_.dialCommand);
    if (echo == std::string::npos) return text;
    const size_t lineEnd = text.find(core::CR, echo + a_.dialCommand.size());
    return lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
  }

  // The rounds before the next attempt; false when a key ended them.
  bool waitRounds() {
    const int delay = std::max(a_.redialDelay, kLeastDelay);
    for (int count = 1; count != delay; ++count) {
      wait(kRoundTicks);
      if (keyPressed()) return false;
    }
    return true;
  }

  void connected() {
    a_.callStartTime = timeOfDayText(s_);
    core::showStatusNotice(s_, " REMOTE COMPUTER ON LINE  *** HIT ANY KEY TO PROCEED ***");
    for (;;) {
      core::tone(s_, 600, 4);
      core::tone(s_, 900, 4);
      if (keyPressed()) break;
    }
    core::newLine(s_);
    core::showLine(s_, "===CONNECTED WITH " + a_.dialedName);
    core::drawStatusRow(s_);
  }

  // A carriage return and the line end make the modem abandon the call.
  void terminate() {
    s_.serial().write(std::string(2, core::CR));
    s_.console().clear();
    core::beep(s_);
    core::showLine(s_, "===REDIAL TERMINATED...back in terminal mode");
    core::showLine(s_, core::kProceedText);
    core::drawStatusRow(s_);
  }

  Session& s_;
  settings::AppliedSettings& a_;
};

}  // namespace

int callMinutes(const std::string& start, const std::string& now) {
  if (start == "--" || start.size() < 5 || now.size() < 5) return 0;
  auto minutesOf = [](const std::string& t) {
    return settings::readInteger(t.substr(0, 2)) * 60 + settings::readInteger(t.substr(3, 2));
  };
  int minutes = minutesOf(now) - minutesOf(start);
  if (minutes < 0) minutes += 1440;
  return minutes;
}

void redial(Session& s) {
  if constexpr (editions::kVariant) {
    SimpleRedial(s).run();
  } else {
    RedialRun(s).run();
  }
}

void showCallTime(Session& s) {
  core::TerminalState& st = s.state;
  const int minutes = callMinutes(s.applied.callStartTime, timeOfDayText(s));
  const std::string bar(38, static_cast<char>(205));
  core::writeAt(s, 1, 39, static_cast<char>(213) + bar + static_cast<char>(184));
  core::writeAt(s, 2, 39, std::string(1, static_cast<char>(179)) + "  Elapsed time this call = ");
  // Cut at column 79, so a long count never wraps onto the next row.
  highlighted(s, (core::numberText(minutes) + " min     ").substr(0, 13));
  core::writeAt(s, 2, 78, std::string(1, static_cast<char>(179)));
  core::writeAt(s, 3, 39, static_cast<char>(192) + bar + static_cast<char>(217));
  s.console().locate(st.savedRow, st.savedCol);
}

}  // namespace dialing
