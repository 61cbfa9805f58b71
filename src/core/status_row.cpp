// Drawing row 25.
#include "core/status_row.h"

#include "core/screen.h"
#include "core/session.h"

namespace core {

namespace {

constexpr char kLeftBarEnd = 16;   // right-pointing triangle
constexpr char kRightBarEnd = 17;  // left-pointing triangle
constexpr int kBlinkingWhite = 31;

// A plain reverse bar: a blank and the text, 79 columns in all.
void plainBar(Session& s, std::string_view text) {
  std::string bar = " " + std::string(text.substr(0, 78));
  bar.resize(79, ' ');
  s.console().locate(25, 1);
  setReverseColours(s);
  s.console().write(bar);
}

}  // namespace

void drawOrdinaryRow(Session& s) {
  TerminalState& st = s.state;
  if (st.captureOn) {
    st.noticeText = st.captureStatusText;
    plainBar(s, st.noticeText);
  } else if (st.transmitOn) {
    st.noticeText = st.transmitStatusText;
    plainBar(s, st.noticeText);
  } else if (st.line25Help) {
    s.console().locate(25, 1);
    setNormalColours(s);
    s.console().write(" ");
    setReverseColours(s);
    s.console().write(kHelpLine);
  } else {
    s.console().locate(25, 1);
    setNormalColours(s);
    s.console().write(kBlankLine);
  }
  setNormalColours(s);
  restoreCursor(s);
}

void drawStatusRow(Session& s) {
  rememberCursor(s);
  drawOrdinaryRow(s);
}

void showStatusNotice(Session& s) {
  TerminalState& st = s.state;
  if (st.noticeText.size() > 77) st.noticeText.resize(77);
  rememberCursor(s);
  std::string body = st.noticeText;
  body.resize(77, ' ');
  s.console().locate(25, 1);
  setColoursSafely(s, kBlinkingWhite, st.bgColour);
  s.console().put(static_cast<uint8_t>(kLeftBarEnd));
  setReverseColours(s);
  s.console().write(body);
  setColoursSafely(s, kBlinkingWhite, st.bgColour);
  s.console().put(static_cast<uint8_t>(kRightBarEnd));
  setNormalColours(s);
  restoreCursor(s);
}

std::string toCapitals(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c & 95);
  return out;
}

}  // namespace core
