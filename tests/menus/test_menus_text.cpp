// The texts the menus build: the status block's lines and the defaults
// editor's way of showing a value, and where each setting stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/session_fixture.h"
#include "menus/defaults_editor.h"
#include "menus/line_status.h"
#include "menus/params_menu.h"

namespace menus {
namespace {

TEST(LineStatus, SwitchesLine) {
  // Echo and message show Y or N; a strip count of 0 shows as N, otherwise as its number; an empty
  // pace string shows as N, otherwise as the string itself.
  EXPECT_EQ(switchesLine(false, false, 0, ""), "Echo-N Mesg-N Strip-N Pace-N");
  EXPECT_EQ(switchesLine(true, true, 3, "=P?"), "Echo-Y Mesg-Y Strip-3 Pace-=P?");
}

TEST(LineStatus, StripPairLines) {
  // Each string of the pair shows its first byte as a three-wide decimal, with 000 for an empty
  // string; 0xFF shows as 255, so the byte is read unsigned.
  EXPECT_EQ(stripPairLine(1, {"\r", "\n"}), "Strip #1 - / 13/ 10/");
  EXPECT_EQ(stripPairLine(2, {"\x7f", ""}), "Strip #2 - /127/000/");
  EXPECT_EQ(stripPairLine(3, {"\xff", "A"}), "Strip #3 - /255/ 65/");
}

struct ShownCase {
  std::string name;
  std::string value;
  int width;
  std::string cells;
  std::vector<bool> highlighted;
  int length;
};

class ShownValueTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownValueTest, Cells) {
  const ShownCase& c = GetParam();
  EXPECT_EQ(shownValue(c.value, c.width), (ShownValue{c.cells, c.highlighted, c.length}));
}

// A control byte shows as the character 64 above it, highlighted: CR (13) as M, NUL as @, form
// feed (12) as L. A lone NUL is shown instead as an unhighlighted 0. An empty value draws two
// quotes but counts length 0. A value longer than the width keeps width − 1 cells and puts a
// highlighted marker in the last one, while the length reported is the width.
INSTANTIATE_TEST_SUITE_P(
    Values, ShownValueTest,
    ::testing::Values(ShownCase{"Plain", "300", 12, "300", {false, false, false}, 3},
                      ShownCase{"Empty", "", 12, "''", {false, false}, 0},
                      ShownCase{"NulAlone", std::string(1, '\0'), 12, "0", {false}, 1},
                      ShownCase{"CarriageReturnFirst", "\rAT", 30, "MAT", {true, false, false}, 3},
                      ShownCase{"NulFirstOfMore", std::string("\0A", 2), 30, "@A", {true, false}, 2},
                      ShownCase{"ControlInside", "AT\fZ", 30, "ATLZ", {false, false, true, false}, 4},
                      ShownCase{"ExactlyTheWidth", "ABCD", 4, "ABCD", {false, false, false, false}, 4},
                      ShownCase{"LongerThanTheWidth", "ABCDE", 4, "ABC\xAF", {false, false, false, true}, 4}),
    [](const auto& info) { return info.param.name; });

// Settings 1–15 fill the left column from row 5 (setting n on row n + 4), with the label at column
// 1 and the value at column 17; from setting 16 the right column starts again at row 5, with the
// label at column 32 and the value at column 48, so setting 29 sits on row 18. Setting 14 gets a
// 12-wide value and setting 15 a 30-wide one.
TEST(SettingPosition, TwoColumns) {
  EXPECT_EQ(settingPosition(1).row, 5);
  EXPECT_EQ(settingPosition(1).labelCol, 1);
  EXPECT_EQ(settingPosition(1).valueCol, 17);
  EXPECT_EQ(settingPosition(15).row, 19);
  EXPECT_EQ(settingPosition(16).row, 5);
  EXPECT_EQ(settingPosition(16).labelCol, 32);
  EXPECT_EQ(settingPosition(29).row, 18);
  EXPECT_EQ(settingPosition(29).valueCol, 48);
  EXPECT_EQ(valueWidth(14), 12);
  EXPECT_EQ(valueWidth(15), 30);
}

// Run by manual dialing, the menu returns after its status, without
// "===Proceed ..." and without drawing row 25.
TEST(ParamsMenuForACaller, ReturnsWithoutProceed) {
  coretest::SessionFixture f;
  f.openPort();
  f.session().applied.portOpenString = "COM1:300,E,7,1,CS,DS";
  f.session().applied.commParams = {"300", "E", "7", "1"};
  // The queued key answers the menu's prompt and is echoed upper-cased as "Choose: X"; the true
  // argument marks the manual-dialing caller.
  f.sim().simKeyboard().pressAt(platform::Micros(1000), "x");
  showParametersMenu(f.session(), true);
  EXPECT_EQ(f.row(16).substr(0, 9), "Choose: X");
  EXPECT_EQ(f.row(18).substr(0, 36), "(present parameters still in effect)");
  // For a caller the menu stops after the status on row 18: row 19 stays blank, the cursor waits
  // at its start, and row 25 is never drawn.
  EXPECT_EQ(f.row(19), std::string(80, ' '));
  EXPECT_EQ(f.row(25), std::string(80, ' '));
  EXPECT_EQ(f.screen().row(), 19);
  EXPECT_EQ(f.screen().col(), 1);
}

}  // namespace
}  // namespace menus
