// The ANSI-BBS screen mode in the whole program: received screens drawn on
// rows 1-24 with the status row kept, status reports answered on the line,
// music ended by a key, and the printer copy the same as in the classic
// reading.
#include <gtest/gtest.h>

#include "platform/files/memory_printer.h"
#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"

namespace scenario {
namespace {

using namespace platform::scan;

TEST(BbsMode, AReceivedScreenIsDrawnAndTheStatusRowKept) {
  Scenario sc;
  sc.platform().setAnsiMode(platform::AnsiMode::bbs);
  std::string statusBefore;
  sc.at(sec(0.5), [&] { statusBefore = sc.row(25); });
  sc.line().sendAt(sec(1), "\x1b[2J\x1b[1;31mRED\x1b[0m\x1b[5;10HX\x1b[6n");
  std::string red;
  platform::Cell redCell;
  sc.at(sec(1.5), [&] {
    red = sc.text(1, 1, 3);
    redCell = sc.cell(1, 1);
  });
  sc.line().sendAt(sec(2), "\x1b[99;1H\r\nlast");
  sc.run();
  EXPECT_EQ(red, "RED");
  EXPECT_EQ(redCell.attr, platform::makeAttr(12, 0));
  EXPECT_EQ(sc.cell(4, 10).ch, 'X') << sc.dump();  // one row up: the window scrolled once
  EXPECT_EQ(sc.text(24, 1, 4), "last");            // the window scrolled below row 24, not into row 25
  EXPECT_EQ(sc.row(25), statusBefore);
  EXPECT_NE(sc.line().sentText().find("\x1b[5;11R"), std::string::npos);
}

// The simulated platform reads the classic way unless a scenario chooses
// (the program's own default, the ANSI-BBS screen, is tested with the extras).
TEST(BbsMode, TheSimulatedPlatformReadsTheClassicWayUnlessTold) {
  Scenario sc;
  sc.line().sendAt(sec(1), "\x1b[5;10HX");
  sc.run();
  EXPECT_EQ(sc.platform().ansiMode(), platform::AnsiMode::classic);
  EXPECT_NE(sc.cell(5, 10).ch, 'X');  // the classic collection keeps reading until one of its terminators
}

// Audible notes the program handed to the speaker from `from` on.
int notesFrom(Scenario& sc, Micros from) {
  int n = 0;
  for (const auto& p : sc.platform().sounds().played) n += p.at >= from && platform::isAudible(p.hz);
  return n;
}

TEST(BbsMode, MusicPlaysThroughTheMusicPlayerAndAKeyStopsIt) {
  const std::string music = "\x1b[|MFT120L4CDEFGABC\x0e";  // eight quarter notes, four seconds
  Scenario whole;
  whole.platform().setAnsiMode(platform::AnsiMode::bbs);
  whole.line().sendAt(sec(1), music);
  whole.run();
  EXPECT_EQ(notesFrom(whole, sec(1)), 8);

  Scenario stopped;
  stopped.platform().setAnsiMode(platform::AnsiMode::bbs);
  stopped.line().sendAt(sec(1), music);
  stopped.keyAt(sec(1.7), "x");
  stopped.run();
  EXPECT_LE(notesFrom(stopped, sec(1)), 4);
  // The key ended the music and then went to the line like any typed key.
  EXPECT_NE(stopped.line().sentText().find('x'), std::string::npos);
}

// ESC[M deletes a line until the remote selects CTerm's music mode 2; then it starts a tune.
TEST(BbsMode, EscMIsDeleteLineUntilMusicMode2) {
  Scenario sc;
  sc.platform().setAnsiMode(platform::AnsiMode::bbs);
  sc.line().sendAt(sec(1), "\x1b[2JA\r\nB\r\nC\x1b[2;1H\x1b[M");
  std::string rows;
  sc.at(sec(1.5), [&] { rows = sc.text(1, 1, 1) + sc.text(2, 1, 1) + sc.text(3, 1, 1); });
  sc.line().sendAt(sec(2), "\x1b[=2M\x1b[MFT120L4CDE\x0e");
  sc.run();
  EXPECT_EQ(rows, "AC ");
  EXPECT_EQ(notesFrom(sc, sec(2)), 3);
  EXPECT_EQ(sc.text(2, 1, 2), "C ");  // the tune showed nothing
}

TEST(BbsMode, ThePrinterCopyIsTheSameInBothReadings) {
  for (auto mode : {platform::AnsiMode::classic, platform::AnsiMode::bbs}) {
    Scenario sc;
    sc.platform().setAnsiMode(mode);
    auto& printer = dynamic_cast<platform::MemoryPrinter&>(sc.platform().printer());
    sc.extendedKeyAt(sec(1), kCtrlPgUp);
    sc.line().sendAt(sec(2), "A\x1b[31mB\r\n");
    sc.run();
    EXPECT_EQ(printer.output(), "A\x1b[31mB\r") << (mode == platform::AnsiMode::bbs ? "bbs" : "classic");
  }
}

TEST(BbsMode, ReadsTheModeNames) {
  EXPECT_EQ(platform::parseAnsiMode(""), platform::AnsiMode::bbs);
  EXPECT_EQ(platform::parseAnsiMode("classic"), platform::AnsiMode::classic);
  EXPECT_EQ(platform::parseAnsiMode("bbs"), platform::AnsiMode::bbs);
  EXPECT_EQ(platform::parseAnsiMode("BBS"), platform::AnsiMode::bbs);
  EXPECT_EQ(platform::parseAnsiMode("vt100"), std::nullopt);
}

}  // namespace
}  // namespace scenario
