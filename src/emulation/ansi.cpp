// The classic reading: the collection of the ANSI-style sequences and their
// interpreter.
//
// Parameters are read at fixed positions of the collected text, two
// characters each (positions count from 1, the ESC being position 1), so a
// one-character parameter is read together with the character after it.
#include "emulation/ansi.h"

#include <array>
#include <optional>
#include <string>

#include "core/line_input.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/text.h"
#include "settings/text.h"

namespace emulation {

using core::AnsiState;

namespace {

constexpr char DEL = 127;

// The PC colour of each ANSI colour 0-7 (black, red, green, brown, blue, magenta, cyan, white).
constexpr std::array<int, 8> kPcColour{0, 4, 2, 6, 1, 5, 3, 7};

// The number field of the two characters at 1-based position `pos` (cut at
// the end of the text); nothing when the position lies before the text.
std::optional<int> numberField(std::string_view seq, long pos) {
  if (pos < 1) return std::nullopt;
  const auto from = static_cast<size_t>(pos - 1);
  if (from >= seq.size()) return 0;
  return settings::readInteger(seq.substr(from, 2));
}

void cursorPosition(core::Session& s, std::string_view seq) {
  const long len = static_cast<long>(seq.size());
  const auto row = numberField(seq, len - 5);
  const auto col = numberField(seq, len - 2);
  if (!row || !col || *row < 1 || *row > platform::kRows || *col < 1 || *col > platform::kCols) return;
  s.console().locate(*row, *col);
}

// Applies one parameter of an attribute or erase sequence.
void applyParameter(core::Session& s, int p) {
  AnsiState& a = s.ansi;
  if (p == 0) {
    s.applied.fgColour = a.fgReset;
    s.applied.bgColour = a.bgReset;
    a.bold = 0;
    a.blink = 0;
  } else if (p == 1) {
    a.bold = 8;
  } else if (p == 2) {
    s.console().clear();
  } else if (p == 5) {
    a.blink = 16;
  } else if (p >= 30 && p <= 37) {
    s.applied.fgColour = kPcColour[static_cast<size_t>(p - 30)];
  } else if (p >= 40 && p <= 47) {
    s.applied.bgColour = kPcColour[static_cast<size_t>(p - 40)];
  }
}

void attributes(core::Session& s, std::string_view seq) {
  const long count = static_cast<long>(seq.size()) / 3;
  for (long k = 1; k <= count; ++k) applyParameter(s, *numberField(seq, 3 * k));
  core::setColoursSafely(s, s.applied.fgColour + s.ansi.bold + s.ansi.blink, s.applied.bgColour);
}

// Plays the music string between ESC [ and code 14; in silent mode it keeps
// its time but cannot be heard.
void music(core::Session& s, std::string_view seq) {
  core::playReceivedMusic(s, seq.substr(2, seq.size() - 3), !s.switches.silentOn);
}

void pages(core::Session& s, std::string_view seq) {
  const long len = static_cast<long>(seq.size());
  const auto mode = numberField(seq, len - 11);
  const auto colourSwitch =
      numberField(seq, len - 8);  // colour burst of a composite monitor: no meaning here
  const auto active = numberField(seq, len - 5);
  const auto visual = numberField(seq, len - 2);
  if (!mode || !colourSwitch || !active || !visual) return;
  if (*mode != 0 || *active < 0 || *active >= platform::kPages || *visual < 0 || *visual >= platform::kPages)
    return;
  s.console().setMode(*mode);
  s.console().setPages(*active, *visual);
}

void inputRequest(core::Session& s) {
  s.console().showReview(false);  // the user must see the prompt: a review of the scrollback ends
  showActivePage(s);
  s.console().showCursor(true);
  core::showText(s, "? ");
  const std::string answer = core::lineInput(s, 0);
  core::newLine(s);
  // The item: up to the first comma, leading blanks dropped.
  std::string item = answer.substr(0, answer.find(','));
  const size_t first = item.find_first_not_of(' ');
  item.erase(0, first == std::string::npos ? item.size() : first);
  if (s.serial().isOpen()) s.serial().write(item + core::CR);
}

}  // namespace

Terminator terminatorOf(char c) {
  switch (c) {
    case 'f':  // HVP
      return Terminator::cursor;
    case 'm':  // SGR
      return Terminator::attributes;
    case 'J':  // ED
      return Terminator::erase;
    case 14:  // SO: the end of a BBS music string
      return Terminator::music;
    case ']':  // private: screen mode and pages
      return Terminator::pages;
    case '|':  // private: a line from the user for the remote
      return Terminator::input;
    case '[':  // the second byte of CSI
      return Terminator::bracket;
    default:
      return Terminator::none;
  }
}

ReceivedStep receivedCharStep(char c, bool& collecting, std::string& escBuffer, bool silentOn) {
  if (c == DEL) return {ReceivedStep::skip};
  if (c == core::ESC) collecting = true;
  if (c == core::BS) return {ReceivedStep::eraseLeft};
  if (c == core::BEL && silentOn) return {ReceivedStep::skip};
  if (!collecting) return {ReceivedStep::show};
  if (escBuffer.size() >= kMaxEscapeLength) {
    // A sequence that never ends must not grow without bound: drop it.  An
    // ESC arriving here begins a new sequence.
    escBuffer.clear();
    if (c != core::ESC) {
      collecting = false;
      return {ReceivedStep::skip};
    }
  }
  escBuffer.push_back(c);
  const Terminator t = terminatorOf(c);
  if (t != Terminator::none) return {ReceivedStep::sequence, t};
  return {ReceivedStep::collected};
}

void showActivePage(core::Session& s) {
  platform::Console& con = s.console();
  if (con.visualPage() != con.activePage()) con.setPages(con.activePage(), con.activePage());
}

AnsiResult ansiSequence(core::Session& s, std::string_view sequence, Terminator terminator) {
  // ESC and the terminator alone (ESC f, ESC m, ...) do nothing.
  if (sequence.size() == 2 && terminator != Terminator::bracket) return AnsiResult::done;
  switch (terminator) {
    case Terminator::bracket:  // ESC [ (CSI): the parameters follow
      return AnsiResult::continueCollecting;
    case Terminator::cursor:  // ESC [ row ; col f  HVP cursor position
      cursorPosition(s, sequence);
      break;
    case Terminator::attributes:  // ESC [ ... m  SGR select graphic rendition
    case Terminator::erase:       // ESC [ ... J  ED erase in display, read as SGR
      attributes(s, sequence);
      break;
    case Terminator::music:  // ESC [ music SO  BBS ANSI music (private)
      if (sequence.size() >= 3) music(s, sequence);
      break;
    case Terminator::pages:  // ESC [ mode ; burst ; active ; visual ]  screen pages (private)
      pages(s, sequence);
      break;
    case Terminator::input:  // ESC [ ... |  line input for the remote (private)
      inputRequest(s);
      break;
    case Terminator::none:
      break;
  }
  return AnsiResult::done;
}

}  // namespace emulation
