// The command keys of the whole program in virtual time: the dispatcher's
// tables, the toggles and small commands, the command summary and the exit
// question.
#include <gtest/gtest.h>

#include "platform/files/memory_printer.h"
#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"

namespace scenario {
namespace {

using namespace platform::scan;

// Sounds that can be heard (pauses and inaudible tones left out).
std::vector<platform::sim::PlayedSound> audible(Scenario& sc) {
  // Keeps the played sounds in the order they were played, filtering only on platform::isAudible
  // of the frequency, so silent-mode tones and pauses never reach the counts below.
  std::vector<platform::sim::PlayedSound> out;
  for (const auto& p : sc.platform().sounds().played)
    if (platform::isAudible(p.hz)) out.push_back(p);
  return out;
}

// Counts audible 800 Hz tones in the half-open window [from, to); a window such as sec(1) to
// sec(1.1) catches a beep played at the very moment of the key press at sec(1) but not one played
// exactly at sec(1.1).
int beepsBetween(Scenario& sc, Micros from, Micros to) {
  int n = 0;
  for (const auto& p : audible(sc))
    if (p.hz == 800 && p.at >= from && p.at < to) ++n;
  return n;
}

TEST(Keys, HomeDrawsTheCommandSummaryAndLeavesTheCursor) {
  Scenario sc;
  // The cursor is sampled at sec(2), after the summary is drawn, and must be back at row 2, column
  // 1.
  sc.extendedKeyAt(sec(1), kHome);
  int row = 0, col = 0;
  sc.at(sec(2), [&] {
    row = sc.screen().row();
    col = sc.screen().col();
  });
  sc.run();
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(sc.cell(1, 39).ch, 213);
  EXPECT_EQ(sc.cell(1, 78).ch, 184);
  EXPECT_EQ(sc.text(2, 40, 38), "  ===QUENDIX III  COMMAND SUMMARY===  ");
  EXPECT_EQ(sc.cell(3, 39).ch, 195);
  EXPECT_EQ(sc.cell(3, 78).ch, 180);
  EXPECT_EQ(sc.cell(4, 41).ch, 24);
  EXPECT_EQ(sc.text(4, 42, 36), " PrtSc Print Screen Contents        ");
  EXPECT_EQ(sc.text(23, 40, 38), "Ctrl-End = Send Sustained Break Signal");
  EXPECT_EQ(sc.cell(24, 39).ch, 212);
  EXPECT_EQ(sc.cell(24, 78).ch, 190);
  // Both frame columns are checked on every row from 2 to 23; row 3 is the divider and expects
  // different edge codes from all the other rows.
  for (int r = 2; r <= 23; ++r) {
    EXPECT_EQ(sc.cell(r, 39).ch, r == 3 ? 195 : 179) << r;
    EXPECT_EQ(sc.cell(r, 78).ch, r == 3 ? 180 : 179) << r;
  }
  // Nothing but the start-up's carriage return went out.
  EXPECT_EQ(sc.line().sentText(), "\r");
}

// Home is pressed once with 3101 mode on and once after it is switched off; only the first should
// reach the line, so sentText is start-up's CR followed by ESC H.
TEST(Keys, In3101ModeHomeSendsEscHAndSwitchingOffRestoresTheSummary) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltO);
  sc.extendedKeyAt(sec(2), kHome);
  sc.extendedKeyAt(sec(3), kAltO);
  sc.extendedKeyAt(sec(4), kHome);
  // Starts true so that the check fails if the sample at sec(2.5) is never taken.
  bool summaryWhileOn = true;
  sc.at(sec(2.5), [&] { summaryWhileOn = sc.row(2).find("COMMAND SUMMARY") != std::string::npos; });
  sc.run();
  EXPECT_EQ(sc.line().sentText(), "\r\x1bH");
  EXPECT_FALSE(summaryWhileOn);
  EXPECT_TRUE(sc.screenContains("===I.B.M. 3101 Operation On"));
  EXPECT_TRUE(sc.screenContains("===I.B.M. 3101 Operation Off"));
  EXPECT_TRUE(sc.screenContains("COMMAND SUMMARY"));
}

TEST(Keys, UnknownKeysAndAltADoNothing) {
  Scenario sc;
  std::string before;
  // The screen is captured at 500 ms, before any key, so the final dump must match it exactly for
  // the keys to count as doing nothing.
  sc.at(ms(500), [&] { before = sc.dump(); });
  sc.extendedKeyAt(sec(1), kAltN);
  sc.extendedKeyAt(sec(2), kAltA);
  // 140 is an extended code with no binding, standing for any unknown key.
  sc.extendedKeyAt(sec(3), 140);
  sc.run();
  EXPECT_EQ(sc.dump(), before);
  EXPECT_EQ(sc.line().sentText(), "\r");
  EXPECT_TRUE(audible(sc).empty());
}

TEST(Keys, CursorKeysSendTheirCodesAndEmptyFunctionKeysSendNothing) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kLeft);
  sc.extendedKeyAt(sec(2), kF1);
  sc.extendedKeyAt(sec(3), kRight);
  sc.run();
  // Entry 0 is start-up's CR; the empty F1 adds nothing, so Left at sec(1) and Right at sec(3) are
  // entries 1 and 2.
  ASSERT_EQ(sc.line().sent().size(), 3u);
  EXPECT_EQ(sc.line().sent()[1].bytes, "\x1d");
  EXPECT_EQ(sc.line().sent()[1].at, sec(1));
  EXPECT_EQ(sc.line().sent()[2].bytes, "\x1c");
  EXPECT_EQ(sc.line().sent()[2].at, sec(3));
}

TEST(Keys, EchoToggleBeepsAndShowsItsState) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltE);
  // "hi" is echoed on row 4 because echo is on; "xy" is typed after echo is off, so row 6 stays
  // blank although both pairs go out on the line.
  sc.typeAt(sec(2), "hi");
  sc.extendedKeyAt(sec(3), kAltE);
  sc.typeAt(sec(4), "xy");
  sc.run();
  EXPECT_EQ(head(sc, 3), "===ECHO ON===");
  EXPECT_EQ(head(sc, 4), "hi");
  EXPECT_EQ(head(sc, 5), "===ECHO OFF===");
  EXPECT_EQ(head(sc, 6), "");
  EXPECT_EQ(sc.line().sentText(), "\rhixy");
  EXPECT_EQ(beepsBetween(sc, sec(1), sec(1.1)), 1);
  EXPECT_EQ(beepsBetween(sc, sec(3), sec(3.1)), 1);
}

TEST(Keys, SilentModeSilencesTheNextToggleAndBeepsWhenSwitchedOff) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltB);
  sc.extendedKeyAt(sec(2), kAltE);
  sc.extendedKeyAt(sec(3), kAltB);
  sc.run();
  EXPECT_EQ(head(sc, 2), "===Silent Operation On");
  EXPECT_EQ(head(sc, 4), "===ECHO ON===");
  EXPECT_EQ(head(sc, 5), "===Silent Operation Off");
  // Only one sound is heard: Alt-B itself, the echo toggle at sec(2) and the banners stay silent,
  // and switching silence off at sec(3) beeps.
  const auto heard = audible(sc);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].at, sec(3));
  EXPECT_EQ(heard[0].hz, 800);
}

TEST(Keys, MessagesToggle) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltM);
  sc.extendedKeyAt(sec(2), kAltM);
  sc.run();
  EXPECT_EQ(head(sc, 3), "===MESSAGES ON===");
  EXPECT_EQ(head(sc, 5), "===MESSAGES OFF===");
}

TEST(Keys, CtrlPgUpTwiceSwitchesPrintoutOnAndOff) {
  Scenario sc;
  auto& printer = dynamic_cast<platform::MemoryPrinter&>(sc.platform().printer());
  bool openWhileOn = false;
  sc.extendedKeyAt(sec(1), kCtrlPgUp);
  sc.at(sec(1.5), [&] { openWhileOn = printer.isOpen(); });
  // Only text received between the two toggles reaches the printer; what arrives at sec(4) must
  // not appear in its output.
  sc.line().sendAt(sec(2), "PRINTED\r\n");
  sc.extendedKeyAt(sec(3), kCtrlPgUp);
  sc.line().sendAt(sec(4), "NOT PRINTED\r\n");
  sc.run();
  EXPECT_TRUE(openWhileOn);
  EXPECT_FALSE(printer.isOpen());
  EXPECT_EQ(head(sc, 2), "");
  EXPECT_EQ(head(sc, 3), "===PRINTOUT ON===");
  EXPECT_EQ(head(sc, 4), "PRINTED");
  EXPECT_EQ(head(sc, 5), "");
  EXPECT_EQ(head(sc, 6), "===PRINTOUT OFF===");
  EXPECT_EQ(printer.output(), "PRINTED\r");
  EXPECT_EQ(beepsBetween(sc, sec(1), sec(1.1)), 1);
  EXPECT_EQ(beepsBetween(sc, sec(3), sec(3.1)), 1);
}

TEST(Keys, APrinterThatCannotBeOpenedLeavesPrintoutOffAndTheProgramRunning) {
  // Each code is injected as a one-time fault on opening the printer; code 24 must give the
  // timeout notice and the other two the check-printer notice.
  for (int code : {24, 27, 68}) {
    Scenario sc;
    auto& printer = dynamic_cast<platform::MemoryPrinter&>(sc.platform().printer());
    printer.setFault(code, /*onOpen=*/true);
    sc.extendedKeyAt(sec(1), kCtrlPgUp);
    sc.line().sendAt(sec(2), "after\r\n");
    sc.extendedKeyAt(sec(3), kCtrlPgUp);  // switches on again: the fault was once
    // No value from run() means the program was still running when the simulation ended.
    EXPECT_FALSE(sc.run().has_value()) << code;
    const std::string notice = code == 24 ? "<<TIMEOUT>><<PRINTOUT OFF>>" : "<<CHECK PRINTER>>";
    EXPECT_TRUE(sc.screenContains(notice)) << code << "\n" << sc.dump();
    EXPECT_TRUE(sc.screenContains("after")) << code;
    EXPECT_TRUE(printer.isOpen()) << code;
    // The second Ctrl-PgUp opens the printer successfully, but the "after" line came in while
    // printout was off, so nothing is printed.
    EXPECT_EQ(printer.output(), "") << code;  // nothing printed while printout was off
  }
}

TEST(Keys, ClearScreenLeavesTheCursorOnRowTwoAndRedrawsRow25) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltC);
  int row = 0, col = 0;
  sc.at(sec(2), [&] {
    row = sc.screen().row();
    col = sc.screen().col();
  });
  sc.run();
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 1);
  // Rows 1 to 24 must be blank; row 25, the status line, is redrawn from column 2.
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(sc.trimmedRow(r), "") << r;
  EXPECT_EQ(sc.text(25, 2, 12), "^PrtSc=prnt ");
}

TEST(Keys, RedialWithNothingDialed) {
  Scenario sc;
  // Alt-Q with no earlier dial only prints the notice and beeps once; nothing beyond start-up's CR
  // is sent.
  sc.extendedKeyAt(sec(1), kAltQ);
  sc.run();
  EXPECT_EQ(head(sc, 2), "(nothing to redial)");
  EXPECT_EQ(head(sc, 3), "===Proceed ...");
  EXPECT_EQ(beepsBetween(sc, sec(1), sec(1.1)), 1);
  EXPECT_EQ(sc.line().sentText(), "\r");
}

// The exit question: n returns, any other key asks again, Y leaves.
TEST(Keys, ExitQuestionAsksAgainReturnsOnNAndExitsOnY) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltX);
  // Any key other than n or y redraws the question and beeps again at sec(2).
  sc.keyAt(sec(2), "q");
  std::string afterQ;
  sc.at(sec(2.5), [&] { afterQ = sc.dump(); });
  sc.keyAt(sec(3), "n");
  std::string afterN;
  sc.at(sec(3.5), [&] { afterN = sc.dump(); });
  sc.extendedKeyAt(sec(4), kAltX);
  sc.keyAt(sec(5), "y");
  sc.keyAt(sec(6), "z");  // never read: the program has ended
  std::optional<int> status = sc.run();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  // The dump prefixes each row with its number and a bar, which lets the search pin the question
  // to rows 1 to 4.
  EXPECT_NE(
      afterQ.find(" 1|===EXIT TO DOS===\n 2|\n 3|WARNING!  If you proceed you will terminate the program.\n "
                  "4|Do you want to do this (y/n)?\n"),
      std::string::npos)
      << afterQ;
  EXPECT_NE(afterN.find(" 5|===Proceed ..."), std::string::npos) << afterN;
  EXPECT_EQ(beepsBetween(sc, sec(1), sec(1.1)), 1);
  EXPECT_EQ(beepsBetween(sc, sec(2), sec(2.1)), 1);
  // The window ends at sec(3.9), before the second Alt-X at sec(4), so it shows that answering n
  // makes no beep.
  EXPECT_EQ(beepsBetween(sc, sec(3), sec(3.9)), 0);
  // The exit path sends ATZ and a CR, then closes the port.
  EXPECT_EQ(sc.line().sentText(), "\rATZ\r");
  EXPECT_EQ(sc.line().sent().back().at, sec(5));
  // DTR being off shows the port was closed on exit; the screen is blanked as well.
  EXPECT_FALSE(sc.line().dtr());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(sc.trimmedRow(r), "") << r;
}

// A flood of BELs costs at most one beep's length: a beep asked for while a
// beep sounds is dropped, so Alt-X pressed in the middle of the flood is
// answered at once (queued beeps held the keyboard for about a minute).
TEST(Keys, AltXIsAnsweredAtOnceUnderABelFlood) {
  Scenario sc;
  // Twenty bursts of 255 BELs arrive every 100 ms from sec(1) to sec(2.9); Alt-X at sec(1.05)
  // falls inside the first burst.
  for (int i = 0; i < 20; ++i) sc.line().sendAt(sec(1) + ms(100 * i), std::string(255, '\a'));
  sc.extendedKeyAt(sec(1.05), kAltX);
  bool asked = false;
  sc.at(sec(1.05) + ms(500), [&] { asked = sc.screenContains("Do you want to do this (y/n)?"); });
  sc.keyAt(sec(2), "y");
  // The run is bounded at 120 s, but the program must end on the y at sec(2), well before the last
  // burst.
  std::optional<int> status = sc.run(sec(120));
  EXPECT_TRUE(asked) << sc.dump();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_LT(sc.now(), sec(3));
  // Beeps never overlap: at most one every four ticks.
  EXPECT_LE(beepsBetween(sc, sec(1), sec(2)), 5);
}

}  // namespace
}  // namespace scenario
