// The screen model: the character rules, scrolling, pages and argument checks.
#include "platform/console/console.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/error.h"
#include "test_names.h"

namespace platform {
namespace {

// Fills every row with its own letter (row 1 'A' ... row 25 'Y') in attribute
// 0x07.  Rows 24 and 25 get 79: writing column 80 of row 24 would scroll.
void fillRows(Console& c) {
  for (int r = 1; r <= kRows; ++r) {
    c.locate(r, 1);
    c.write(std::string(r >= 24 ? kCols - 1 : kCols, static_cast<char>('A' + r - 1)));
  }
}

struct CellWant {
  int row, col;
  uint8_t ch;
};

struct WriteCase {
  const char* name;
  int row, col;       // cursor before
  std::string input;  // bytes written
  int wantRow, wantCol;
  std::vector<CellWant> cells;  // cells that must hold these codes afterwards
};

class ConsoleWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ConsoleWrite, CursorAndCells) {
  const WriteCase& t = GetParam();
  Console c;
  c.locate(t.row, t.col);
  c.write(t.input);
  EXPECT_EQ(c.row(), t.wantRow) << t.name;
  EXPECT_EQ(c.col(), t.wantCol) << t.name;
  for (const CellWant& w : t.cells) {
    EXPECT_EQ(c.cellAt(w.row, w.col).ch, w.ch) << t.name << " at " << w.row << "," << w.col;
  }
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Rules, ConsoleWrite,
    ::testing::Values(
        WriteCase{"text advances", 1, 1, "AB", 1, 3, {{1, 1, 'A'}, {1, 2, 'B'}}},
        WriteCase{"CR goes to the next row", 5, 10, "\r", 6, 1, {{5, 10, ' '}}},
        WriteCase{"LF goes to the next row", 5, 10, "\n", 6, 1, {{5, 10, ' '}}},
        WriteCase{"CR LF makes two rows", 5, 10, "\r\n", 7, 1, {}},
        WriteCase{"CR on row 25 stays on row 25", 25, 10, "\r", 25, 1, {}},
        WriteCase{"column 80 wraps to the next row", 1, 80, "XY", 2, 2, {{1, 80, 'X'}, {2, 1, 'Y'}}},
        WriteCase{"column 80 of row 25 wraps within row 25",
                  25,
                  80,
                  "XY",
                  25,
                  2,
                  {{25, 80, 'X'}, {25, 1, 'Y'}, {24, 1, ' '}}},
        WriteCase{"28 moves right", 3, 5, "\x1c", 3, 6, {{3, 5, ' '}}},
        WriteCase{"28 at column 80 moves to the next row", 3, 80, "\x1c", 4, 1, {}},
        WriteCase{"29 moves left", 3, 5, "\x1d", 3, 4, {}},
        WriteCase{"29 at column 1 goes to the row above", 3, 1, "\x1d", 2, 80, {}},
        WriteCase{"29 at row 1 column 1 stays", 1, 1, "\x1d", 1, 1, {}},
        WriteCase{"29 at row 25 column 1 goes to row 24", 25, 1, "\x1d", 24, 80, {}},
        WriteCase{"erase left", 1, 4, "\x1d \x1d", 1, 3, {{1, 3, ' '}}},
        WriteCase{"TAB from column 1", 1, 1, "\tX", 1, 10, {{1, 9, 'X'}}},
        WriteCase{"TAB from column 8", 1, 8, "\tX", 1, 10, {{1, 9, 'X'}}},
        WriteCase{"TAB from a stop goes to the next stop", 1, 9, "\tX", 1, 18, {{1, 17, 'X'}}},
        WriteCase{"TAB from column 73 fills the row", 1, 73, "\tX", 2, 2, {{1, 80, ' '}, {2, 1, 'X'}}},
        WriteCase{"TAB from column 80 wraps", 1, 80, "\tX", 2, 2, {{2, 1, 'X'}}},
        WriteCase{"TAB writes blanks over text", 1, 1, "abc\x1d\x1d\x1d\t", 1, 9, {{1, 1, ' '}, {1, 3, ' '}}},
        WriteCase{"other control codes show glyphs",
                  1,
                  1,
                  "\x00\x01\x06\x0b\x0e\x1b\x1e\x1f\x7f"s,
                  1,
                  10,
                  {{1, 1, 0},
                   {1, 2, 1},
                   {1, 3, 6},
                   {1, 4, 11},
                   {1, 5, 14},
                   {1, 6, 27},
                   {1, 7, 30},
                   {1, 8, 31},
                   {1, 9, 127}}},
        WriteCase{"high codes show glyphs",
                  2,
                  1,
                  "\xb3\xc4\xdb\xff",
                  2,
                  5,
                  {{2, 1, 0xB3}, {2, 2, 0xC4}, {2, 3, 0xDB}, {2, 4, 0xFF}}},
        WriteCase{"BEL writes nothing", 4, 4, "\x07", 4, 4, {{4, 4, ' '}}}),
    testnames::ByName{});

TEST(Console, WrittenCellsTakeTheCurrentColours) {
  Console c;
  c.setColours(17, 9);  // blinking blue on colour 9 (shown as 1)
  c.write("Z");
  EXPECT_EQ(c.cellAt(1, 1), (Cell{'Z', 0x91}));
  EXPECT_EQ(c.attr(), makeAttr(17, 9));
}

TEST(Console, NewLineOnRow24ScrollsTheWindowButNotRow25) {
  Console c;
  fillRows(c);
  c.setColours(14, 1);
  c.locate(24, 7);
  c.write("\r");
  EXPECT_EQ(c.row(), 24);
  EXPECT_EQ(c.col(), 1);
  EXPECT_EQ(c.rowText(1), std::string(80, 'B'));
  EXPECT_EQ(c.rowText(23), std::string(79, 'X') + " ");
  EXPECT_EQ(c.rowText(24), std::string(80, ' '));
  EXPECT_EQ(c.cellAt(24, 40).attr, makeAttr(14, 1));  // the new row is blank in the current colours
  EXPECT_EQ(c.rowText(25), std::string(79, 'Y') + " ");
}

TEST(Console, WrapPastColumn80OfRow24Scrolls) {
  Console c;
  fillRows(c);
  c.locate(24, 79);
  c.write("12");
  EXPECT_EQ(c.row(), 24);
  EXPECT_EQ(c.col(), 1);
  EXPECT_EQ(c.rowText(23), std::string(78, 'X') + "12");
  EXPECT_EQ(c.rowText(24), std::string(80, ' '));
  EXPECT_EQ(c.rowText(1), std::string(80, 'B'));
}

TEST(Console, RowsOfEightyCharactersThenNewLineDoNotScrollTwice) {
  // Immediate wrap: an 80-character line moves the cursor to the next row,
  // and the CR after it moves one row more (the PC screen's behaviour).
  Console c;
  c.write(std::string(80, 'a') + "\rb");
  EXPECT_EQ(c.cellAt(3, 1).ch, 'b');
}

TEST(Console, WritingOnRow25NeverScrolls) {
  Console c;
  fillRows(c);
  c.locate(25, 1);
  c.write(std::string(200, 'z') + "\r\n\t");
  EXPECT_EQ(c.row(), 25);
  EXPECT_EQ(c.rowText(1), std::string(80, 'A'));
  EXPECT_EQ(c.rowText(24), std::string(79, 'X') + " ");
}

// Text written in one piece lands exactly as the same text written one
// character at a time: runs of glyphs laid into a row at once, and the
// scrolls of many new lines on row 24 done together, change nothing that
// can be seen.  The texts mix long lines, bursts of new lines (more than
// the window holds), and the characters with rules of their own.
TEST(Console, TextWrittenInOnePieceEqualsItWrittenCharacterByCharacter) {
  std::mt19937 random(20261213);
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789 .,;\xB0\xDB\xFE\x80";
  const std::string rules = "\r\n\t\x07\x1C\x1D\x0C";
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto glyph = [&] { return alphabet[static_cast<size_t>(pick(static_cast<int>(alphabet.size())))]; };
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int pieces = 1 + pick(12);
    for (int p = 0; p < pieces; ++p) {
      switch (pick(4)) {
        case 0:  // a line, often longer than a row
          text.append(static_cast<size_t>(pick(200)), glyph());
          for (int k = pick(90); k > 0; --k) text += glyph();
          text += "\r\n";
          break;
        case 1:  // a burst of new lines
          text.append(static_cast<size_t>(1 + pick(30)), pick(2) ? '\r' : '\n');
          break;
        case 2:  // a character with a rule of its own (form feed seldom)
          text += rules[static_cast<size_t>(pick(static_cast<int>(rules.size()) - (pick(8) ? 1 : 0)))];
          break;
        default:  // a few glyphs
          for (int k = 1 + pick(12); k > 0; --k) text += glyph();
          break;
      }
    }
    const int rows[] = {1, 12, 23, 24, 24, 25};
    const int row = rows[pick(6)], col = 1 + pick(80);
    Console whole, single;
    for (Console* c : {&whole, &single}) {
      fillRows(*c);
      c->setColours(round % 16, round % 8);
      c->locate(row, col);
    }
    whole.write(text);
    for (char ch : text) single.put(static_cast<uint8_t>(ch));
    ASSERT_EQ(whole.page(0), single.page(0)) << "round " << round;
    ASSERT_EQ(whole.row(), single.row()) << "round " << round;
    ASSERT_EQ(whole.col(), single.col()) << "round " << round;
  }
}

TEST(Console, FormFeedClearsEverythingAndHomes) {
  Console c;
  fillRows(c);
  c.setColours(2, 4);
  c.locate(10, 10);
  c.write("\f");
  EXPECT_EQ(c.row(), 1);
  EXPECT_EQ(c.col(), 1);
  for (int r = 1; r <= kRows; ++r) EXPECT_EQ(c.rowText(r), std::string(80, ' ')) << r;
  EXPECT_EQ(c.cellAt(25, 80).attr, makeAttr(2, 4));
}

TEST(Console, BellCallsTheHandlerOnly) {
  Console c;
  int bells = 0;
  c.setBellHandler([&] { ++bells; });
  c.write("a\x07\x07");
  EXPECT_EQ(bells, 2);
  EXPECT_EQ(c.col(), 2);
  EXPECT_EQ(c.cellAt(1, 2).ch, ' ');
}

TEST(Console, ClearUsesTheCurrentColours) {
  Console c;
  c.write("junk");
  c.setColours(15, 1);
  c.clear();
  EXPECT_EQ(c.cellAt(1, 1), (Cell{' ', makeAttr(15, 1)}));
  EXPECT_EQ(c.row(), 1);
  EXPECT_EQ(c.col(), 1);
}

TEST(Console, PagesAreSeparateWithTheirOwnCursors) {
  Console c;
  c.locate(5, 5);
  c.write("zero");
  c.setPages(1, 0);  // write to page 1, show page 0
  EXPECT_EQ(c.row(), 1);
  EXPECT_EQ(c.col(), 1);
  c.write("one");
  EXPECT_EQ(c.rowText(1).substr(0, 3), "one");
  EXPECT_EQ(c.page(0).at(1, 1).ch, ' ');
  EXPECT_EQ(c.visible().at(5, 5).ch, 'z');
  EXPECT_EQ(c.visualRow(), 5);
  EXPECT_EQ(c.visualCol(), 9);
  c.setPages(0, 1);
  EXPECT_EQ(c.row(), 5);
  EXPECT_EQ(c.col(), 9);
  EXPECT_EQ(c.visualRow(), 1);
  EXPECT_EQ(c.visualCol(), 4);
  EXPECT_EQ(c.visible().at(1, 1).ch, 'o');
}

TEST(Console, VersionMovesOnEveryVisibleChange) {
  Console c;
  auto moved = [&](auto&& change) {
    const uint64_t before = c.version();
    change();
    return c.version() != before;
  };
  EXPECT_TRUE(moved([&] { c.write("x"); }));
  EXPECT_TRUE(moved([&] { c.write("\r"); }));
  EXPECT_TRUE(moved([&] { c.locate(3, 3); }));
  EXPECT_TRUE(moved([&] { c.showCursor(false); }));
  EXPECT_TRUE(moved([&] { c.setBorder(4); }));
  EXPECT_TRUE(moved([&] { c.setPages(0, 2); }));
  EXPECT_TRUE(moved([&] { c.clear(); }));
  EXPECT_FALSE(moved([&] { c.showCursor(false); }));
}

// Every operation given a value it cannot use throws 5 and changes nothing.
TEST(Console, BadArgumentsThrowIllegalFunctionCallAndChangeNothing) {
  Console c;
  c.locate(3, 4);
  c.write("keep");
  const Console before = c;
  const std::vector<std::pair<const char*, std::function<void()>>> bad = {
      {"row 0", [&] { c.locate(0, 1); }},        {"row 26", [&] { c.locate(26, 1); }},
      {"col 0", [&] { c.locate(1, 0); }},        {"col 81", [&] { c.locate(1, 81); }},
      {"page 4", [&] { c.setPages(4, 0); }},     {"page -1", [&] { c.setPages(0, -1); }},
      {"fg 32", [&] { c.setColours(32, 0); }},   {"fg -1", [&] { c.setColours(-1, 0); }},
      {"bg 16", [&] { c.setColours(7, 16); }},   {"border 16", [&] { c.setBorder(16); }},
      {"mode 1", [&] { c.setMode(1); }},         {"cell row 26", [&] { c.cellAt(26, 1); }},
      {"cell col 81", [&] { c.cellAt(1, 81); }}, {"rowText 0", [&] { c.rowText(0); }},
  };
  for (const auto& [name, call] : bad) {
    try {
      call();
      ADD_FAILURE() << name << " did not throw";
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.code(), err::kIllegalFunctionCall) << name;
    }
    EXPECT_EQ(c.row(), before.row()) << name;
    EXPECT_EQ(c.col(), before.col()) << name;
    EXPECT_EQ(c.attr(), before.attr()) << name;
    EXPECT_EQ(c.border(), before.border()) << name;
    EXPECT_EQ(c.activePage(), before.activePage()) << name;
    EXPECT_EQ(c.page(0), before.page(0)) << name;
  }
  EXPECT_NO_THROW(c.setMode(0));
  EXPECT_NO_THROW(c.setColours(31, 15));
}

// setCell shows any code as its glyph without moving the cursor; eraseCells
// blanks a range across rows in the current colours and stops at the page end.
TEST(ConsoleCells, SetCellAndEraseCells) {
  Console c;
  c.setColours(14, 1);
  c.locate(3, 3);
  c.setCell(1, 80, 13);
  EXPECT_EQ(c.cellAt(1, 80), (Cell{13, makeAttr(14, 1)}));
  EXPECT_EQ(c.row(), 3);
  EXPECT_EQ(c.col(), 3);
  c.write(std::string(2000, 'x'));
  c.setColours(7, 4);
  c.eraseCells(2, 79, 3);
  EXPECT_EQ(c.cellAt(2, 78).ch, 'x');
  EXPECT_EQ(c.cellAt(2, 79), (Cell{' ', makeAttr(7, 4)}));
  EXPECT_EQ(c.cellAt(3, 1), (Cell{' ', makeAttr(7, 4)}));
  EXPECT_EQ(c.cellAt(3, 2).ch, 'x');
  c.eraseCells(25, 80, 100);
  EXPECT_EQ(c.cellAt(25, 80).ch, ' ');
  EXPECT_THROW(c.setCell(26, 1, 'a'), PlatformError);
  EXPECT_THROW(c.eraseCells(1, 0, 1), PlatformError);
}

// scrollRows moves a band of rows up or down and shiftCells the rest of a
// row right or left; what opens is blank in the current colours, what is
// pushed out of the band or the row is lost, and the cursor stays.
TEST(ConsoleCells, ScrollRowsAndShiftCells) {
  Console c;
  for (int r = 1; r <= 6; ++r) {
    c.locate(r, 1);
    c.write(std::string(1, static_cast<char>('0' + r)) + "bcdefgh");
  }
  c.setColours(7, 4);
  c.locate(9, 9);
  c.scrollRows(2, 5, 1);
  EXPECT_EQ(c.rowText(1).substr(0, 1), "1");
  EXPECT_EQ(c.rowText(2).substr(0, 1), "3");
  EXPECT_EQ(c.rowText(4).substr(0, 1), "5");
  EXPECT_EQ(c.cellAt(5, 1), (Cell{' ', makeAttr(7, 4)}));
  EXPECT_EQ(c.rowText(6).substr(0, 1), "6");
  c.scrollRows(1, 3, -2);
  EXPECT_EQ(c.cellAt(1, 1).ch, ' ');
  EXPECT_EQ(c.cellAt(2, 1).ch, ' ');
  EXPECT_EQ(c.rowText(3).substr(0, 1), "1");
  EXPECT_EQ(c.rowText(4).substr(0, 1), "5");
  c.scrollRows(6, 6, 99);
  EXPECT_EQ(c.cellAt(6, 1).ch, ' ');

  c.locate(10, 75);
  c.write("UVWXYZ");
  c.locate(9, 9);
  c.shiftCells(10, 77, 2);
  EXPECT_EQ(c.rowText(10).substr(74), "UV  WX");
  EXPECT_EQ(c.cellAt(10, 77), (Cell{' ', makeAttr(7, 4)}));
  c.shiftCells(10, 75, -3);
  EXPECT_EQ(c.rowText(10).substr(74), " WX   ");
  c.shiftCells(10, 1, 200);
  EXPECT_EQ(c.rowText(10), std::string(80, ' '));
  EXPECT_EQ(c.row(), 9);
  EXPECT_EQ(c.col(), 9);
  EXPECT_THROW(c.scrollRows(3, 2, 1), PlatformError);
  EXPECT_THROW(c.scrollRows(1, 26, 1), PlatformError);
  EXPECT_THROW(c.shiftCells(1, 81, 1), PlatformError);
}

}  // namespace
}  // namespace platform
