// Hang-up, break and the word format on the line.
#include "core/line_control.h"

#include <string>

#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "platform/error.h"
#include "settings/text.h"

namespace core {

namespace {

// ---- the hang-up ----

// Where the hang-up goes on (first attempt, escape to command state, second phase, failure, ending).
enum class HangUpStep { attempt, escape, secondPhase, failed, end };

int waitingOnLine(Session& s) { return s.serial().isOpen() ? s.serial().waiting() : 0; }

// Every character waiting in the receive buffer, read at once.
std::string readAllWaiting(Session& s) {
  std::string all;
  while (int n = waitingOnLine(s)) all += s.serial().read(n);
  return all;
}

bool contains(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

// Closes the port (dropping DTR and RTS) and opens it again.
void reopenPort(Session& s) {
  s.serial().close();
  s.serial().open(s.applied.portOpenString);
}

void sendCommand(Session& s, std::string_view command) { s.serial().write(std::string(command) + CR); }

// Alt-H on a direct network line: ends the connection, or connects again
// when it has ended.
void hangUpDirect(Session& s) {
  beep(s);
  newLine(s);
  if (!s.line.directLineDown) {
    s.serial().disconnect();
    s.line.directLineDown = true;
    showLine(s, "===CONNECTION CLOSED===");
    showConnectionClosed(s);
  } else {
    try {
      reopenPort(s);
      s.line.directLineDown = false;
      drawStatusRow(s);
      showLine(s, "===CONNECTED===");
    } catch (const platform::PlatformError&) {
      showLine(s, "===CANNOT CONNECT===");
      showConnectionClosed(s);
    }
  }
  showLine(s, kProceedText);
}

}  // namespace

void showConnectionClosed(Session& s) { showStatusNotice(s, kConnectionClosedText); }

std::optional<WordFormat> wordFormatFor(std::string_view parityText, std::string_view dataBits) {
  if (dataBits == "8") return WordFormat{'N', 8};
  // The open string takes the letter in either case, so the line does too.
  const std::string parity = settings::toCapitals(parityText);
  if (parity.size() != 1 || dataBits.size() != 1) return std::nullopt;
  const int bits = dataBits[0] - '0';
  if (bits < 5 || bits > 7 || std::string_view("NOEMS").find(parity[0]) == std::string_view::npos)
    return std::nullopt;
  return WordFormat{parity[0], bits};
}

// The attempts of one hang-up.  Each pause delays the next sound, so a send
// placed after a pause goes out when the sound before that pause has ended:
// the init string as the 900 Hz tone ends, "ATH0" 10 ticks later, the reply
// read 10 ticks after "ATH0", "+++" then, its reply 25 ticks later, and each
// second-phase "ATH0" answered within 30 ticks.
void hangUp(Session& s) {
  if (s.line.directLineDown || s.serial().isDirectConnection()) {
    hangUpDirect(s);
    return;
  }
  s.line.hangupTries = 0;
  std::string reply;
  int secondPhaseSends = 0;
  HangUpStep step = HangUpStep::attempt;
  while (step != HangUpStep::end) {
    switch (step) {
      case HangUpStep::attempt:  // drop DTR, init string and "ATH0"
        readAllWaiting(s);
        reply.clear();
        tone(s, 900, 2);
        reopenPort(s);
        pause(s, 10);
        sendCommand(s, s.applied.modemInit);
        pause(s, 10);
        sendCommand(s, "ATH0");
        pause(s, 25);
        step = HangUpStep::escape;
        if (waitingOnLine(s) > 0) {
          reply = readAllWaiting(s);
          if (contains(reply, "OK")) step = HangUpStep::end;
        }
        break;

      case HangUpStep::escape:  // escape to command state
        s.serial().write("+++");
        pause(s, 30);
        step = HangUpStep::failed;
        if (waitingOnLine(s) > 0) {
          reply = readAllWaiting(s);
          if (contains(reply, "OK")) {
            reply.clear();
            secondPhaseSends = 0;
            step = HangUpStep::secondPhase;
          }
        }
        break;

      case HangUpStep::secondPhase:  // at most kSecondPhaseTries times per attempt
        sendCommand(s, "ATH0");
        pause(s, 30);
        ++secondPhaseSends;
        if (waitingOnLine(s) > 0) reply = readAllWaiting(s);
        if (contains(reply, "OK") || contains(reply, "NO CARRIER")) {
          reply.clear();
          step = HangUpStep::end;
          break;
        }
        showLine(s, "2nd PHASE FAILURE  . . .");
        if (secondPhaseSends >= kSecondPhaseTries) step = HangUpStep::failed;
        break;

      case HangUpStep::failed:
        ++s.line.hangupTries;
        if (contains(reply, "NO CARRIER")) {
          step = HangUpStep::end;
        } else if (s.line.hangupTries < kHangUpAttempts) {
          showLine(s, "1rst PHASE FAILURE . . .  I'M RETRYING . . .");
          step = HangUpStep::attempt;
        } else {
          setHighlightColours(s);
          showLine(s, "I HAVEN'T RECEIVED HANGUP VERIFICATION AFTER 4 TRIES");
          setNormalColours(s);
          showLine(s, "Check Modem CD lite.  If lit, try ALT-H again.");
          step = HangUpStep::end;
        }
        break;

      case HangUpStep::end:
        break;
    }
  }
  // The ending, after success and after the last failure alike.
  s.line.hangupTries = 0;
  reopenPort(s);
  tone(s, 500, 1);
  pause(s, 1);
  tone(s, 500, 1);
  newLine(s);
  showLine(s, kProceedText);
}

void sendBreak(Session& s) {
  platform::SerialPort& port = s.serial();
  port.setBreak(true);
  // The 3-tick pause runs out before the second one starts: the break lasts 3 ticks.
  pause(s, 3);
  pause(s, 1);
  port.setBreak(false);
}

void programLineControl(Session& s) {
  const settings::CommParams& p = s.applied.commParams;
  const std::optional<WordFormat> format = wordFormatFor(p.parity, p.dataBits);
  if (format) s.line.lineWordFormat = format;
  if (!s.line.lineWordFormat) return;
  s.serial().setWordFormat(s.line.lineWordFormat->parity, s.line.lineWordFormat->dataBits);
}

}  // namespace core
