// Row 25: the ordinary row, the Alt-key strip and the notice bar.
#include <gtest/gtest.h>

#include "core/session.h"
#include "core/session_fixture.h"
#include "core/status_row.h"

namespace {

// The plain colours and their swap. Row 25 mixes both, so each check shows which part of the row a
// cell belongs to.
const uint8_t kNormal = platform::makeAttr(7, 0);
const uint8_t kReverse = platform::makeAttr(0, 7);

// With the port open and default settings, the help line follows one blank column. Drawing must
// leave the cursor where it was, at (7, 9).
TEST(StatusRow, HelpLineBlankRowAndCaptureBar) {
  coretest::SessionFixture f;
  f.openPort();
  f.screen().locate(7, 9);
  core::drawStatusRow(f.session());
  EXPECT_EQ(f.row(25).substr(0, 77), " " + std::string(core::kHelpLine));
  EXPECT_EQ(f.screen().cellAt(25, 1).attr, kNormal);
  EXPECT_EQ(f.screen().cellAt(25, 2).attr, kReverse);
  EXPECT_EQ(f.screen().row(), 7);
  EXPECT_EQ(f.screen().col(), 9);

  f.session().applied.line25Help = false;
  core::drawStatusRow(f.session());
  EXPECT_EQ(f.row(25).substr(0, 79), std::string(79, ' '));

  // Capture on gives a reverse bar from column 1 to 79 with the status text framed by one blank on
  // each side.
  f.session().switches.captureOn = true;
  f.session().transfer.captureStatusText = "Capturing B:LOG.TXT";
  core::drawStatusRow(f.session());
  EXPECT_EQ(f.row(25).substr(0, 21), " Capturing B:LOG.TXT ");
  EXPECT_EQ(f.screen().cellAt(25, 1).attr, kReverse);
  EXPECT_EQ(f.screen().cellAt(25, 79).attr, kReverse);
  EXPECT_NE(f.screen().cellAt(25, 1).ch, 16);  // no triangles: the plain bar
}

TEST(StatusRow, OneAltKeyShowsTheStrip) {
  coretest::SessionFixture f;
  f.openPort();
  auto& st = f.state();
  // Column 80 gets a marker before drawing. The strip covers only 79 columns, so the marker must
  // survive.
  f.screen().locate(25, 80);
  f.screen().put('#');  // column 80 must stay as it was
  f.screen().locate(4, 2);
  // Each key takes eight cells, its digit and then seven characters. Key 5 starts at offset 32,
  // and key 10, shown as 0, starts at 72 with only six cells left before column 80, so it shows
  // "ABCDEF". CR shows as '}' and ^A as a highlighted A.
  f.session().macros.altKeys[4] = std::string("HI\r\x01") + "LONGER";
  f.session().macros.altKeys[9] = "ABCDEFGHIJ";
  core::drawStatusRow(f.session());
  const std::string row = f.row(25);
  EXPECT_EQ(row.substr(0, 8), "1       ");
  EXPECT_EQ(row.substr(32, 8), "5HI}ALON");
  EXPECT_EQ(row.substr(72, 8), "0ABCDEF#");
  EXPECT_EQ(f.screen().cellAt(25, 33).attr, kNormal);  // the digit
  EXPECT_EQ(f.screen().cellAt(25, 34).attr, kReverse);
  EXPECT_EQ(f.screen().cellAt(25, 37).attr, platform::makeAttr(15, 7));  // ^A as a highlighted A
  EXPECT_EQ(f.screen().cellAt(25, 2).attr, kReverse);                    // blanks of an empty key
  EXPECT_EQ(f.screen().row(), 4);
  EXPECT_EQ(f.screen().col(), 2);
  // savedRow takes the cursor row the strip was drawn from.
  EXPECT_EQ(st.savedRow, 4);
}

// A 90-character notice is cut to 77 characters in columns 2–78, between glyph 16 in column 1 and
// glyph 17 in column 79.
TEST(StatusRow, NoticeBarHasItsTriangles) {
  coretest::SessionFixture f;
  core::showStatusNotice(f.session(), std::string(90, 'x'));
  EXPECT_EQ(f.row(25).substr(1, 77), std::string(77, 'x'));  // cut to 77
  EXPECT_EQ(f.screen().cellAt(25, 1).ch, 16);
  EXPECT_EQ(f.screen().cellAt(25, 1).attr, platform::makeAttr(31, 0));
  EXPECT_EQ(f.screen().cellAt(25, 79).ch, 17);
  EXPECT_EQ(f.screen().cellAt(25, 40).attr, kReverse);
}

// While the port is closed row 25 says so, before the Alt-key strip and the help line.
TEST(StatusRow, ClosedLineIsShownBeforeEverythingElse) {
  // No openPort here, so the closed-line text takes row 25 even though an Alt key is set. Once the
  // port opens, the strip takes its place.
  coretest::SessionFixture f;
  f.session().macros.altKeys[0] = "HELLO";
  f.screen().locate(6, 3);
  core::drawStatusRow(f.session());
  EXPECT_EQ(f.row(25).substr(0, 79),
            (" " + std::string(core::kLineClosedText) + std::string(79, ' ')).substr(0, 79));
  EXPECT_EQ(f.screen().cellAt(25, 2).attr, kReverse);
  EXPECT_EQ(f.screen().row(), 6);
  EXPECT_EQ(f.screen().col(), 3);
  f.openPort();
  core::drawStatusRow(f.session());
  EXPECT_EQ(f.row(25).substr(0, 6), "1HELLO");
}

}  // namespace
