// The extras menu (F12) and the two readings of received text in the whole
// program: the window drawn and taken away again, the switch of readings with
// its row-25 notice and the terminal type told to telnet hosts, and the
// cursor keys of each reading.
#include <gtest/gtest.h>

#include <algorithm>

#include "emulation/reading.h"
#include "menus/extras_menu.h"
#include "platform/keyboard/scan_codes.h"
#include "platform/modem/telnet.h"
#include "scenarios/harness.h"

namespace scenario {
namespace {

using platform::AnsiMode;

using namespace platform::scan;

// The screen's cells, for comparing a screen before and after.
std::vector<platform::Cell> cells(Scenario& sc) {
  std::vector<platform::Cell> out;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) out.push_back(sc.cell(r, c));
  return out;
}

// The window's rows: frame, title, rule, one per entry, a blank row, the footer, frame.
// The footer is under the entries (at least two rows of them: a lone entry has a blank row under it).
int footerRow() { return 4 + std::max(2, static_cast<int>(menus::extraEntries().size())); }

TEST(Extras, F12DrawsTheMenuAndEscGivesBackWhatItCovered) {
  Scenario sc;
  sc.line().sendAt(sec(1), "left\r\n");
  std::vector<platform::Cell> before, after;
  std::string title, entry, speedEntry, footer;
  int row = 0, col = 0, rowAfter = 0, colAfter = 0;
  sc.at(sec(1.5), [&] {
    before = cells(sc);
    row = sc.screen().row();
    col = sc.screen().col();
  });
  sc.extendedKeyAt(sec(2), kF12);
  sc.at(sec(2.5), [&] {
    title = sc.text(2, 40, 38);
    entry = sc.text(4, 40, 38);
    speedEntry = sc.text(6, 40, 38);
    footer = sc.text(footerRow(), 40, 38);
  });
  sc.keyAt(sec(3), "q");  // not an entry: a beep, the menu stays
  sc.keyAt(sec(4), "\x1b");
  sc.at(sec(4.5), [&] {
    after = cells(sc);
    rowAfter = sc.screen().row();
    colAfter = sc.screen().col();
  });
  sc.run();
  EXPECT_EQ(title, "             ===EXTRAS===             ");
  EXPECT_EQ(entry, " 1  Screen reading      classic       ");
  EXPECT_EQ(speedEntry, " 3  Display speed       off           ");
  EXPECT_EQ(footer, " Press its number; Esc returns        ");
  EXPECT_EQ(beepsFrom(sc, sec(3)), 1);
  EXPECT_TRUE(after == before) << sc.dump();
  EXPECT_EQ(rowAfter, row);
  EXPECT_EQ(colAfter, col);
  EXPECT_EQ(sc.platform().ansiMode(), AnsiMode::classic);
  EXPECT_EQ(sc.line().sentText(), "\r");  // nothing reached the line
}

TEST(Extras, TheWindowIsFramedLikeTheOtherSmallWindows) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kF12);
  std::vector<platform::Cell> frame;
  const int rows = footerRow() + 1;
  sc.at(sec(1.5), [&] {
    for (int r = 1; r <= rows; ++r) frame.push_back(sc.cell(r, 39)), frame.push_back(sc.cell(r, 78));
  });
  sc.run();
  for (int r = 1; r <= rows; ++r) {
    const std::pair<int, int> expected = r == 1      ? std::pair(213, 184)
                                         : r == 3    ? std::pair(195, 180)
                                         : r == rows ? std::pair(212, 190)
                                                     : std::pair(179, 179);
    EXPECT_EQ(frame[static_cast<size_t>(2 * (r - 1))].ch, expected.first) << r;
    EXPECT_EQ(frame[static_cast<size_t>(2 * (r - 1) + 1)].ch, expected.second) << r;
  }
}

// Entry 1 switches the reading both ways; row 25 says which is in force,
// telnet hosts are told its terminal type, and received text is read the
// new way at once.
TEST(Extras, EntryOneSwitchesTheReadingAndRow25SaysWhich) {
  Scenario sc;
  std::string notice1, notice2, typeBbs, typeClassic;
  sc.extendedKeyAt(sec(1), kF12);
  sc.keyAt(sec(1.5), "1");
  sc.at(sec(2), [&] {
    notice1 = sc.row(25);
    typeBbs = std::string(platform::modem::announcedTerminalType());
  });
  sc.line().sendAt(sec(2.5), "\x1b[?2004hshown\x1b[5;10HX");
  sc.extendedKeyAt(sec(3), kF12);
  sc.keyAt(sec(3.5), "1");
  sc.at(sec(4), [&] {
    notice2 = sc.row(25);
    typeClassic = std::string(platform::modem::announcedTerminalType());
  });
  sc.line().sendAt(sec(4.5), "\x1b[6;10HY");
  sc.run();
  EXPECT_NE(notice1.find("Screen reading now ANSI-BBS"), std::string::npos) << notice1;
  EXPECT_NE(notice2.find("Screen reading now classic"), std::string::npos) << notice2;
  EXPECT_EQ(typeBbs, "ANSI");
  EXPECT_EQ(typeClassic, "DUMB");
  EXPECT_TRUE(sc.screenContains("shown")) << sc.dump();
  EXPECT_EQ(sc.cell(5, 10).ch, 'X') << sc.dump();
  EXPECT_NE(sc.cell(6, 10).ch, 'Y');  // the classic collection waits for one of its terminators
  EXPECT_EQ(sc.platform().ansiMode(), AnsiMode::classic);
}

// A sequence half read when the reading changes is forgotten: the classic
// collection does not go on hiding text after a switch to the ANSI-BBS
// screen and back.
TEST(Extras, ASwitchForgetsASequenceHalfRead) {
  Scenario sc;
  sc.line().sendAt(sec(1), "\x1b[12");
  for (double t : {2.0, 3.0}) {
    sc.extendedKeyAt(sec(t), kF12);
    sc.keyAt(sec(t + 0.5), "1");
  }
  sc.line().sendAt(sec(4), "visible");
  sc.run();
  EXPECT_EQ(sc.platform().ansiMode(), AnsiMode::classic);
  EXPECT_TRUE(sc.screenContains("visible")) << sc.dump();
}

// iCE colours are the ANSI-BBS screen's: switching to the classic reading
// shows bit 7 of an attribute as blink again.
TEST(Extras, SwitchingToClassicEndsIceColours) {
  Scenario sc;
  sc.platform().setAnsiMode(AnsiMode::bbs);
  sc.line().sendAt(sec(1), "\x1b[?33h");
  bool iceOn = false;
  sc.at(sec(1.5), [&] { iceOn = sc.platform().console().blinkAsBrightBackground(); });
  sc.extendedKeyAt(sec(2), kF12);
  sc.keyAt(sec(2.5), "1");
  sc.run();
  EXPECT_TRUE(iceOn);
  EXPECT_EQ(sc.platform().ansiMode(), AnsiMode::classic);
  EXPECT_FALSE(sc.platform().console().blinkAsBrightBackground());
}

TEST(Extras, EnterAndF12AgainCloseTheMenuUnchanged) {
  for (const std::string& closing : {std::string("\r"), std::string(1, '\0') + static_cast<char>(kF12)}) {
    Scenario sc;
    sc.extendedKeyAt(sec(1), kF12);
    sc.keyAt(sec(2), closing);
    sc.keyAt(sec(3), "1");  // the menu is gone: an ordinary key for the line
    sc.run();
    EXPECT_EQ(sc.platform().ansiMode(), AnsiMode::classic);
    EXPECT_EQ(sc.line().sentText(), "\r1");
    EXPECT_FALSE(sc.screenContains("===EXTRAS==="));
  }
}

TEST(Extras, TheMenuHasTheReadingSwitchFirst) {
  ASSERT_FALSE(menus::extraEntries().empty());
  EXPECT_EQ(menus::extraEntries()[0].key, '1');
  EXPECT_EQ(menus::extraEntries()[0].run, &menus::switchReading);
}

// What each extended key sends in the two readings: in the ANSI-BBS reading
// the cursor keys are those of an ANSI terminal; keys that are commands stay
// commands; End, Del and Ctrl-Left, which `ansi` does not name, send nothing.
struct CursorCase {
  const char* name;
  int code;
  std::string bbs;      // sent in the ANSI-BBS reading
  std::string classic;  // sent in the classic reading
};

class CursorKeys : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorKeys, SendWhatTheReadingInForceSends) {
  for (AnsiMode mode : {AnsiMode::bbs, AnsiMode::classic}) {
    Scenario sc;
    sc.platform().setAnsiMode(mode);
    sc.extendedKeyAt(sec(1), GetParam().code);
    sc.run();
    const std::string& expected = mode == AnsiMode::bbs ? GetParam().bbs : GetParam().classic;
    EXPECT_EQ(sc.line().sentText(), "\r" + expected) << (mode == AnsiMode::bbs ? "ANSI-BBS" : "classic");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CursorKeys,
    ::testing::Values(CursorCase{"Up", kUp, "\x1b[A", ""}, CursorCase{"Down", kDown, "\x1b[B", ""},
                      CursorCase{"Right", kRight, "\x1b[C", "\x1c"},
                      CursorCase{"Left", kLeft, "\x1b[D", "\x1d"}, CursorCase{"Ins", kIns, "\x1b[L", ""},
                      CursorCase{"End", kEnd, "", ""}, CursorCase{"Del", kDel, "", ""},
                      CursorCase{"CtrlLeft", kCtrlLeft, "", ""}, CursorCase{"AltN", kAltN, "", ""},
                      CursorCase{"Home", kHome, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys that are commands stay commands in the ANSI-BBS reading: Home shows
// the summary, Shift-Tab asks for an Alt key, PgUp starts a transmit.
TEST(CursorKeysBbs, CommandKeysStayCommands) {
  const struct {
    int code;
    std::string shown;
  } cases[] = {{kHome, "COMMAND SUMMARY"}, {kShiftTab, "set Alt-(1-0):"}, {kPgUp, "specification:"}};
  for (const auto& c : cases) {
    Scenario sc;
    sc.platform().setAnsiMode(AnsiMode::bbs);
    bool shown = false;
    sc.extendedKeyAt(sec(1), c.code);
    sc.at(sec(1.5), [&] { shown = sc.screenContains(c.shown); });
    sc.run();
    EXPECT_TRUE(shown) << c.shown << "\n" << sc.dump();
    EXPECT_EQ(sc.line().sentText(), "\r") << c.shown;
  }
}

// IBM 3101 mode keeps its own keys whatever the reading.
TEST(CursorKeysBbs, Ibm3101ModeKeepsItsKeys) {
  Scenario sc;
  sc.platform().setAnsiMode(AnsiMode::bbs);
  sc.extendedKeyAt(sec(1), kAltO);
  sc.extendedKeyAt(sec(2), kUp);
  sc.run();
  EXPECT_EQ(sc.line().sentText(),
            "\r\x1b"
            "A");
}

// The program's default: the ANSI-BBS screen, announced to telnet hosts as
// ANSI; the classic reading is chosen by name.
TEST(Readings, TheAnsiBbsScreenIsTheDefaultAndAnnouncedAsAnsi) {
  const std::optional<AnsiMode> unset = platform::parseAnsiMode("");
  ASSERT_EQ(unset, AnsiMode::bbs);
  Scenario sc;
  sc.platform().setAnsiMode(*unset);
  sc.line().sendAt(sec(1), "\x1b[?2004huser@host:~$ \x1b[?2004l\r\nhello\r\n");
  sc.run();
  EXPECT_TRUE(sc.screenContains("user@host:~$")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("hello"));
  EXPECT_EQ(platform::modem::announcedTerminalType(), "ANSI");
  EXPECT_EQ(emulation::terminalTypeFor(AnsiMode::classic), "DUMB");
}

}  // namespace
}  // namespace scenario
