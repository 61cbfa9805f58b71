// The ANSI-BBS screen's sequences on a bare console: one table of received
// blocks and what the screen, the cursor and the hooks show afterwards.
// Every case also checks that the status row (row 25) is left alone.
#include "platform/console/bbs_terminal.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace platform {
namespace {

// Text expected at a position, with the attribute of each of its cells (-1: not checked).
struct CellText {
  // Columns are 1-based like rows; the check compares text.size() cells starting at col, and when
  // attr is set, each of those cells must carry it.
  int row;
  int col;
  std::string text;
  int attr = -1;
};

// One received stream and the whole screen state it must leave. Music, replies and bells default
// to none, so a case that leaves them out also checks that nothing was handed to those hooks.
struct Case {
  const char* name;
  // Each block goes to its own receive call on the same terminal, so a sequence cut between blocks
  // tests the parser state kept from one call to the next.
  std::vector<std::string> blocks;  // received one after the other
  // A wrap held after writing column 80 leaves the cursor reported at column 80, not 81.
  int row;                          // cursor afterwards
  int col;
  std::vector<CellText> cells;
  std::string music = "";    // music strings handed over, each followed by '|'
  // Bytes the terminal sends back through the reply hook, such as ESC[5;10R reporting a cursor at
  // row 5, column 10.
  std::string replies = "";  // bytes sent back to the remote
  // Counted calls of the bell hook; a BEL byte rings without taking a cell.
  int bells = 0;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Exactly one row wide, so writing it ends with the wrap held at column 80.
const std::string k80(80, 'a');
// Written on row 25 before each case and checked afterwards, to show that no sequence draws on or
// scrolls the status row.
const std::string kStatus = "STATUS ROW";

// Rows 1-24 starting with the letters A-X, to see rows move.
const std::string kLetters = [] {
  // Each row r gets the letter 'A' + r − 1 followed by bcdefgh, placed by cursor positioning, so
  // row 24 starts with X and the first column shows where every row moved.
  std::string s;
  for (int r = 1; r <= 24; ++r)
    s += "\x1b[" + std::to_string(r) + ";1H" + static_cast<char>('A' + r - 1) + "bcdefgh";
  return s;
}();

// The first letters of rows 1-24 as one string.
std::vector<CellText> firstLetters(const std::string& letters) {
  // Letter i is expected in column 1 of row i + 1; a space expects a blank cell there, and a
  // string shorter than 24 checks only that many top rows.
  std::vector<CellText> cells;
  for (size_t i = 0; i < letters.size(); ++i)
    cells.push_back({static_cast<int>(i) + 1, 1, letters.substr(i, 1)});
  return cells;
}

// A screen full of '#' to erase from.
const std::string kFill = [] {
  // All 80 columns of rows 1–24 are filled, so the erase cases can see exactly which cells became
  // blank.
  std::string s;
  for (int r = 1; r <= 24; ++r) s += "\x1b[" + std::to_string(r) + ";1H" + std::string(80, '#');
  return s;
}();

// Traces: in TabGoesToTheNextStopOfEight, a takes column 1, the tab moves to 9, b takes 9 and the
// second tab ends at 17. In InsertLines two blank rows open at row 3, pushing C onwards down and W
// and X off row 24. In RegionBottomPastRow24IsRow24 the region 20–99 becomes 20–24, so a line feed
// on row 24 drops T and blanks row 24. In SaveAndRestore the cursor returns to 3,4, and writing B
// leaves it at 3,5.
const std::vector<Case> kCases = {
    // ---- text and control codes ----
    {"PlainText", {"Hi"}, 1, 3, {{1, 1, "Hi", 0x07}}},
    {"CarriageReturnAndLineFeedAreSeparate", {"ab\rc\nd"}, 2, 3, {{1, 1, "cb"}, {2, 2, "d"}}},
    {"BackspaceMovesLeftWithoutErasing", {"AB\bC\b\b\b\bD"}, 1, 2, {{1, 1, "DC"}}},
    {"TabGoesToTheNextStopOfEight", {"a\tb\t"}, 1, 17, {{1, 1, "a       b"}}},
    {"BellRingsAndShowsNothing", {"a\ab"}, 1, 3, {{1, 1, "ab"}}, "", "", 1},
    {"NulAndDelAreDropped", {std::string("a\0b\x7f", 4) + "c"}, 1, 4, {{1, 1, "abc"}}},
    {"OtherControlCodesShowTheirGlyphs", {"\x01\x10\x1f"}, 1, 4, {{1, 1, "\x01\x10\x1f"}}},
    {"HighCodesShowCodePage437", {"\xb0\xb1\xb2\xdb"}, 1, 5, {{1, 1, "\xb0\xb1\xb2\xdb"}}},
    {"FormFeedClearsTheWindow", {kFill + "\f"}, 1, 1, {{1, 1, "  "}, {24, 79, "  "}}},

    // ---- wrap and scrolling ----
    {"TheWrapWaitsForTheNextCharacter", {k80}, 1, 80, {{1, 80, "a"}, {2, 1, " "}}},
    {"ACharacterAfterColumn80GoesToTheNextRow", {k80 + "X"}, 2, 2, {{2, 1, "X"}}},
    {"An80ColumnLineEndedByCrLfTakesOneRow", {k80 + "\r\nX"}, 2, 2, {{2, 1, "X"}, {3, 1, " "}}},
    {"LineFeedOnRow24ScrollsRows1To24",
     {"top\x1b[24;1Hbottom\n"},
     24,
     7,
     {{1, 1, "   "}, {23, 1, "bottom"}, {24, 1, "      "}}},
    {"WrapOnRow24Scrolls", {"\x1b[24;1H" + k80 + "Z"}, 24, 2, {{23, 1, "aaa"}, {24, 1, "Z "}}},

    // ---- SGR, in any order, with one-, two- and three-digit parameters ----
    {"BoldRed", {"\x1b[1;31mX"}, 1, 2, {{1, 1, "X", makeAttr(12, 0)}}},
    {"RedBoldInTheOtherOrder", {"\x1b[31;1mX"}, 1, 2, {{1, 1, "X", makeAttr(12, 0)}}},
    {"ThreeDigitParameters", {"\x1b[001;031;044mX"}, 1, 2, {{1, 1, "X", makeAttr(12, 1)}}},
    {"BlinkAndBackground", {"\x1b[5;44;33mX"}, 1, 2, {{1, 1, "X", makeAttr(6 + 16, 1)}}},
    {"EmptySgrResets",
     {"\x1b[1;5;32;41mA\x1b[mB"},
     1,
     3,
     {{1, 1, "A", makeAttr(10 + 16, 4)}, {1, 2, "B", 0x07}}},
    {"ZeroResetsInTheMiddle", {"\x1b[1;31;0;34mX"}, 1, 2, {{1, 1, "X", makeAttr(1, 0)}}},
    {"BoldAndBlinkOff", {"\x1b[1;5;36m\x1b[22;25mX"}, 1, 2, {{1, 1, "X", makeAttr(3, 0)}}},
    {"DefaultColoursAreTheProgramColours", {"\x1b[31;44m\x1b[39;49mX"}, 1, 2, {{1, 1, "X", 0x07}}},
    {"BrightForegroundNumbers", {"\x1b[93;104mX"}, 1, 2, {{1, 1, "X", makeAttr(14, 1)}}},
    {"Reverse", {"\x1b[32;7mX\x1b[27mY"}, 1, 3, {{1, 1, "X", makeAttr(0, 2)}, {1, 2, "Y", makeAttr(2, 0)}}},
    {"DimIsNormalIntensity", {"\x1b[1;31;2mX"}, 1, 2, {{1, 1, "X", makeAttr(4, 0)}}},
    {"ConcealShowsTheBackground",
     {"\x1b[33;44;8mX\x1b[28mY"},
     1,
     3,
     {{1, 1, "X", makeAttr(1, 1)}, {1, 2, "Y", makeAttr(6, 1)}}},
    {"ConcealedReverse", {"\x1b[33;44;7;8mX"}, 1, 2, {{1, 1, "X", makeAttr(6, 6)}}},
    {"Indexed256ColoursBelow16AreTaken",
     {"\x1b[38;5;9mX\x1b[38;5;196mY"},
     1,
     3,
     {{1, 1, "X", makeAttr(12, 0)}, {1, 2, "Y", makeAttr(12, 0)}}},
    {"RgbColoursAreSkippedWhole", {"\x1b[38;2;1;5;7mX"}, 1, 2, {{1, 1, "X", 0x07}}},

    // ---- cursor movement and placement ----
    {"PositionWithH", {"\x1b[5;10HX"}, 5, 11, {{5, 10, "X"}}},
    {"PositionWithF", {"\x1b[05;010fX"}, 5, 11, {{5, 10, "X"}}},
    {"PositionWithoutParametersIsHome", {"abc\x1b[HX"}, 1, 2, {{1, 1, "Xbc"}}},
    {"PositionWithOnlyAColumn", {"\x1b[;7HX"}, 1, 8, {{1, 7, "X"}}},
    {"PositionOffTheWindowIsClampedAboveTheStatusRow", {"\x1b[100;200HX"}, 24, 80, {{24, 80, "X"}}},
    {"Row25IsNeverReached", {"\x1b[25;1HX"}, 24, 2, {{24, 1, "X"}}},
    {"UpDownRightLeft", {"\x1b[10;10H\x1b[3A\x1b[1B\x1b[12C\x1b[2DX"}, 8, 21, {{8, 20, "X"}}},
    {"ZeroOrMissingCountMovesOne", {"\x1b[10;10H\x1b[0A\x1b[C\x1b[0DX"}, 9, 11, {{9, 10, "X"}}},
    {"MovesStopAtTheEdges", {"\x1b[5;5H\x1b[9A\x1b[999D\x1b[999B"}, 24, 1, {}},
    {"ThreeDigitRightGoesToColumn80", {"\x1b[120CX"}, 1, 80, {{1, 80, "X"}}},
    {"ColumnWithG", {"\x1b[3;3H\x1b[20GX"}, 3, 21, {{3, 20, "X"}}},
    {"ArtWithCursorForwardGaps",
     {"\xdb\x1b[3C\xdb\x1b[10C\xb0"},
     1,
     17,
     {{1, 1, "\xdb   \xdb          \xb0"}}},
    {"SaveAndRestore", {"\x1b[3;4H\x1b[s\x1b[10;10HA\x1b[uB"}, 3, 5, {{3, 4, "B"}, {10, 10, "A"}}},
    {"SaveAndRestoreKeepAHeldWrap", {k80 + "\x1b[s\n\x1b[uX"}, 2, 2, {{1, 80, "a"}, {2, 1, "X"}}},
    {"SaveAndRestoreWithEsc7And8",
     {"\x1b[3;4H\x1b"
      "7\x1b[H\x1b"
      "8B"},
     3,
     5,
     {{3, 4, "B"}}},

    // ---- erase ----
    {"EraseDisplayClearsRows1To24AndHomes", {kFill + "\x1b[2J"}, 1, 1, {{1, 1, "   "}, {24, 78, "   "}}},
    {"EraseDisplayFromTheCursor",
     {kFill + "\x1b[12;40H\x1b[J"},
     12,
     40,
     {{12, 38, "##  "}, {11, 80, "#"}, {24, 80, " "}}},
    {"EraseDisplayToTheCursor",
     {kFill + "\x1b[12;40H\x1b[1J"},
     12,
     40,
     {{1, 1, " "}, {12, 39, "  #"}, {13, 1, "#"}}},
    {"EraseLineFromTheCursor", {kFill + "\x1b[5;78H\x1b[K"}, 5, 78, {{5, 76, "##   "}, {6, 1, "#"}}},
    {"EraseLineToTheCursor", {kFill + "\x1b[5;3H\x1b[1K"}, 5, 3, {{5, 1, "   #"}}},
    {"EraseWholeLine", {kFill + "\x1b[5;3H\x1b[2K"}, 5, 3, {{4, 80, "#"}, {5, 1, "    "}, {5, 80, " "}}},
    {"EraseTakesTheBackgroundOfThePen", {"\x1b[44m\x1b[2J"}, 1, 1, {{1, 1, " ", makeAttr(7, 1)}}},

    // ---- insert, delete, erase and repeat characters (ICH DCH ECH REP) ----
    {"InsertCharacters", {"abcdef\x1b[1;3H\x1b[2@X"}, 1, 4, {{1, 1, "abX cdef"}}},
    {"InsertCharactersPushOffTheRow", {"\x1b[1;76Habcde\x1b[1;77H\x1b[3@"}, 1, 77, {{1, 76, "a   b"}}},
    {"InsertTakesTheBackgroundOfThePen", {"ab\x1b[1;1H\x1b[44m\x1b[@"}, 1, 1, {{1, 1, " ", makeAttr(7, 1)}}},
    {"DeleteCharacters", {"abcdef\x1b[1;2H\x1b[2P"}, 1, 2, {{1, 1, "adef  "}}},
    {"DeleteMoreThanTheRowHolds", {"abcdef\x1b[1;2H\x1b[200P"}, 1, 2, {{1, 1, "a     "}}},
    {"EraseCharacters", {"abcdef\x1b[1;2H\x1b[3X"}, 1, 2, {{1, 1, "a   ef"}}},
    {"EraseCharactersStopAtTheRowEnd", {kFill + "\x1b[3;79H\x1b[9X"}, 3, 79, {{3, 78, "#  "}, {4, 1, "#"}}},
    {"RepeatTheLastCharacter", {"ab\x1b[3bZ"}, 1, 7, {{1, 1, "abbbbZ"}}},
    {"RepeatStopsAtTheRowEnd", {"\x1b[1;78Ha\x1b[5bZ"}, 2, 2, {{1, 78, "aaa"}, {2, 1, "Z"}}},
    {"RepeatAfterAnotherSequenceIsNothing", {"a\x1b[1m\x1b[3bZ"}, 1, 3, {{1, 1, "aZ "}}},
    {"RepeatAfterAnEscapeSequenceIsNothing",
     {"a\x1b"
      "7\x1b[3bZ"},
     1,
     3,
     {{1, 1, "aZ "}}},
    {"RepeatAfterAControlCodeIsNothing", {"a\r\x1b[3bZ"}, 1, 2, {{1, 1, "Z "}}},
    {"RepeatOnlyOnce", {"a\x1b[2b\x1b[2bZ"}, 1, 5, {{1, 1, "aaaZ "}}},

    // ---- insert and delete lines (IL DL), scroll (SU SD) ----
    {"InsertLines", {kLetters + "\x1b[3;5H\x1b[2L"}, 3, 5, firstLetters("AB  CDEFGHIJKLMNOPQRSTUV")},
    {"DeleteLines", {kLetters + "\x1b[3;5H\x1b[2M"}, 3, 5, firstLetters("ABEFGHIJKLMNOPQRSTUVWX  ")},
    {"InsertedLinesTakeThePen", {kLetters + "\x1b[H\x1b[44m\x1b[L"}, 1, 1, {{1, 1, " ", makeAttr(7, 1)}}},
    {"ScrollUp", {kLetters + "\x1b[5;5H\x1b[2S"}, 5, 5, firstLetters("CDEFGHIJKLMNOPQRSTUVWX  ")},
    {"ScrollDown", {kLetters + "\x1b[5;5H\x1b[T"}, 5, 5, firstLetters(" ABCDEFGHIJKLMNOPQRSTUVW")},
    {"NextLineScrollsUp", {kLetters + "\x1b[24;5H\r\x1b[S"}, 24, 1, firstLetters("BCDEFGHIJKLMNOPQRSTUVWX ")},

    // ---- the scrolling region (DECSTBM) ----
    {"RegionHomesTheCursor", {"\x1b[5;5H\x1b[3;10r"}, 1, 1, {}},
    {"LineFeedAtTheRegionBottomScrollsTheRegion",
     {kLetters + "\x1b[2;4r\x1b[4;1H\n"},
     4,
     1,
     firstLetters("ACD EFGH")},
    {"TextWrapsAndScrollsInTheRegion",
     {kLetters + "\x1b[2;4r\x1b[4;1H" + k80 + "Z"},
     4,
     2,
     {{1, 1, "A"}, {2, 1, "C"}, {3, 1, "a"}, {4, 1, "Z "}, {5, 1, "E"}}},
    {"LineFeedOnRow24BelowTheRegionStays",
     {kLetters + "\x1b[2;4r\x1b[24;1H\n\nZ"},
     24,
     2,
     firstLetters("ABCDEFGHIJKLMNOPQRSTUVWZ")},
    {"UpAndDownStopAtTheRegionEdges", {"\x1b[5;10r\x1b[7;1H\x1b[9A\x1b[s\x1b[20B"}, 10, 1, {}},
    {"UpAndDownOutsideTheRegionStopAtTheWindow",
     {"\x1b[5;10r\x1b[3;1H\x1b[9A\x1b[12;1H\x1b[99BX"},
     24,
     2,
     {{24, 1, "X"}}},
    {"InsertAndDeleteLinesInsideTheRegionOnly",
     {kLetters + "\x1b[2;4r\x1b[3;1H\x1b[L\x1b[6;1H\x1b[M\x1b[L"},
     6,
     1,
     firstLetters("AB CEFGH")},
    {"InsertAndDeleteCharactersInsideTheRegionOnly",
     {"abcdef\x1b[2;4r\x1b[1;2H\x1b[@\x1b[P\x1b[3;1Hxyz\x1b[3;1H\x1b[P"},
     3,
     1,
     {{1, 1, "abcdef"}, {3, 1, "yz "}}},
    {"ScrollUpAndDownMoveTheRegion", {kLetters + "\x1b[2;5r\x1b[2S\x1b[T"}, 1, 1, firstLetters("A DE FG")},
    {"RegionBottomPastRow24IsRow24",
     {kLetters + "\x1b[20;99r\x1b[24;1H\n"},
     24,
     1,
     firstLetters("ABCDEFGHIJKLMNOPQRSUVWX ")},
    {"RegionOfOneRowIsIgnored", {kLetters + "\x1b[5;5H\x1b[7;7r\x1b[24;1H\n"}, 24, 1, firstLetters("BCD")},
    {"EmptyRegionIsTheWholeWindow", {kLetters + "\x1b[2;4r\x1b[r\x1b[24;1H\n"}, 24, 1, firstLetters("BCDE")},
    {"ResetRestoresTheRegion",
     {kLetters +
      "\x1b[2;4r\x1b"
      "c" +
      kLetters + "\x1b[24;1H\n"},
     24,
     1,
     firstLetters("BCDE")},

    // ---- tab stops (HT CHT CBT HTS TBC) ----
    {"TabStopsAtEveryEighthColumn", {"\t\tX"}, 1, 18, {{1, 17, "X"}}},
    {"TabFromTheLastStopGoesToColumn80", {"\x1b[1;75H\tX"}, 1, 80, {{1, 80, "X"}}},
    {"ForwardTabulation", {"\x1b[3IX"}, 1, 26, {{1, 25, "X"}}},
    {"BackwardTabulation",
     {"\x1b[1;20H\x1b[ZX\x1b[1;20H\x1b[2ZY\x1b[1;5H\x1b[ZW"},
     1,
     2,
     {{1, 1, "W       Y       X"}}},
    {"SetAndClearTabStops",
     {"\x1b[3g\x1b[1;5H\x1bH\x1b[1;30H\x1bH\x1b[1;40H\x1bH\x1b[g\x1b[H\tA\tB\tC"},
     1,
     80,
     {{1, 5, "A"}, {1, 30, "B"}, {1, 80, "C"}}},
    {"BackwardTabulationFromAHeldWrap", {"\x1b[1;75Habcdef\x1b[2ZX"}, 1, 66, {{1, 65, "X"}}},

    // ---- more cursor placement (CNL CPL HPA VPA) ----
    {"NextAndPrecedingLine", {"\x1b[5;5H\x1b[2EX\x1b[5FY"}, 2, 2, {{7, 1, "X"}, {2, 1, "Y"}}},
    {"LineAndCharacterPositionAbsolute", {"\x1b[5;5H\x1b[12d\x1b[30`X"}, 12, 31, {{12, 30, "X"}}},

    // ---- a wrap held after column 80 counts as the column past it ----
    {"BackspaceFromAHeldWrapGoesToColumn80",
     {"\x1b[1;75Habcdef\bZ"},
     1,
     80,
     {{1, 75, "abcdeZ"}, {2, 1, " "}}},
    {"CursorBackFromAHeldWrapGoesToColumn80", {"\x1b[1;75Habcdef\x1b[DZ"}, 1, 80, {{1, 75, "abcdeZ"}}},
    {"EraseLineAtAHeldWrapErasesNothing",
     {"\x1b[1;75Habcdef\x1b[K\x1b[XZ"},
     2,
     2,
     {{1, 75, "abcdef"}, {2, 1, "Z"}}},
    {"EraseDisplayAtAHeldWrapKeepsTheRow", {kFill + "\x1b[3;80H#\x1b[J"}, 3, 80, {{3, 80, "#"}, {4, 1, " "}}},
    {"InsertAndDeleteAtAHeldWrapDoNothing", {"\x1b[1;75Habcdef\x1b[2@\x1b[2P"}, 1, 80, {{1, 75, "abcdef"}}},

    // ---- status report ----
    {"CursorPositionReport", {"\x1b[5;10H\x1b[6n"}, 5, 10, {}, "", "\x1b[5;10R"},
    {"StatusReport", {"\x1b[5n"}, 1, 1, {}, "", "\x1b[0n"},

    // ---- ANSI music: ESC[| always, ESC[N in music modes 1 (the default) and 2, ESC[M only in mode 2 ----
    {"MusicWithTheBar", {"\x1b[|MFT120O3CDE\x0eok"}, 1, 3, {{1, 1, "ok"}}, "MFT120O3CDE|"},
    {"MusicWithN", {"\x1b[NT200 L8 CDE\x0e"}, 1, 1, {}, "T200 L8 CDE|"},
    {"MusicWithMInMode2", {"\x1b[=2M\x1b[MFT120O3CDE\x0eok"}, 1, 3, {{1, 1, "ok"}}, "MFT120O3CDE|"},
    {"MusicWithoutModeLetter", {"\x1b[=2M\x1b[M T200 L8 CDE\x0e"}, 1, 1, {}, "T200 L8 CDE|"},
    {"MusicAfterMTakesTheMOfMN", {"\x1b[=2M\x1b[MN L8 C\x0e"}, 1, 1, {}, "MN L8 C|"},
    {"ANoteNumberAfterMIsNotMN", {"\x1b[=2M\x1b[MN30\x0e"}, 1, 1, {}, "N30|"},
    {"NoMOfTheIntroducerAfterTheBar", {"\x1b[|L8 CDE\x0e"}, 1, 1, {}, "L8 CDE|"},
    {"MusicSplitAcrossBlocks", {"\x1b[=2M\x1b", "[M", "B O2 ", "C D\x0e"}, 1, 1, {}, "MB O2 C D|"},
    {"NoMusicAfterAllIsShown", {"\x1b[|Bad day!"}, 1, 9, {{1, 1, "Bad day!"}}},
    {"MWithoutMusicModeIsDeleteLine",
     {kLetters + "\x1b[2;1H\x1b[MT120CDE\x0e"},
     2,
     9,
     firstLetters("ATDEFG")},
    {"NIsNoMusicInMode0", {"\x1b[=0M\x1b[NCDE\x0e"}, 1, 5, {{1, 1, "CDE"}}},
    {"TheBarIsMusicInMode0", {"\x1b[=0M\x1b[|CDE\x0e"}, 1, 1, {}, "CDE|"},
    {"DeleteLineWithAParameterInMode2", {kLetters + "\x1b[=2M\x1b[2;1H\x1b[1M"}, 2, 1, firstLetters("ACD")},

    // ---- sequences split across received blocks ----
    {"SplitAfterEscape", {"\x1b", "[1;31mX"}, 1, 2, {{1, 1, "X", makeAttr(12, 0)}}},
    {"SplitInsideAParameter", {"\x1b[1", "2;4", "0HX"}, 12, 41, {{12, 40, "X"}}},
    {"SplitBeforeTheFinal", {"\x1b[1;44", "m", "X"}, 1, 2, {{1, 1, "X", makeAttr(15, 1)}}},
    {"SplitOneByteABlock", {"\x1b", "[", "3", "B", "X"}, 4, 2, {{4, 1, "X"}}},

    // ---- unknown and broken sequences: consumed whole, text kept ----
    {"PrivateModesAreIgnored", {"\x1b[?25lA\x1b[?7hB"}, 1, 3, {{1, 1, "AB"}}},
    {"UnknownFinalIsIgnored", {"\x1b[1;2;3zA"}, 1, 2, {{1, 1, "A"}}},
    {"IntermediatesAreIgnored", {"\x1b[1 qA\x1b(BB"}, 1, 3, {{1, 1, "AB"}}},
    {"OperatingSystemCommandIsConsumed", {"\x1b]0;a title\aA\x1b]2;t\x1b\\B"}, 1, 3, {{1, 1, "AB"}}},
    {"TooManyParametersAreDropped",
     {"\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;34mX"},
     1,
     2,
     {{1, 1, "X", makeAttr(15, 0)}}},
    {"CancelEndsASequence",
     {"\x1b[31\x18"
      "A"},
     1,
     2,
     {{1, 1, "A", 0x07}}},
    {"AHighCodeEndsASequenceAndIsShown", {"\x1b[12\xdb"}, 1, 2, {{1, 1, "\xdb"}}},
    {"ControlCodesInsideASequenceAct",
     {"ab\x1b[1\r;31mX"},
     1,
     2,
     {{1, 1, "X", makeAttr(12, 0)}, {1, 2, "b"}}},
    {"EscapeStartsANewSequence", {"\x1b[12\x1b[32mX"}, 1, 2, {{1, 1, "X", makeAttr(2, 0)}}},
};

class BbsSequences : public testing::TestWithParam<Case> {};

TEST_P(BbsSequences, ShowWhatTheyMean) {
  const Case& c = GetParam();
  // A fresh console and terminal for each case, so no pen, region, tab stop or music mode carries
  // over from an earlier case.
  platform::Console con;
  // The status text is drawn before the terminal sees anything, and the cursor is then homed, so
  // every case starts at row 1, column 1.
  con.locate(25, 1);
  con.write(kStatus);
  con.locate(1, 1);

  // The hooks only record into these locals; the music hook appends '|' after each string, so two
  // strings stay apart and one string split across blocks shows as a single entry.
  std::string music, replies;
  int bells = 0;
  BbsHooks hooks;
  hooks.bell = [&] { ++bells; };
  hooks.music = [&](std::string_view m) { music += std::string(m) + "|"; };
  hooks.reply = [&](std::string_view r) { replies += r; };
  BbsTerminal term;
  for (const std::string& block : c.blocks) term.receive(con, block, hooks);

  // The cursor is read from the console, so the terminal must have left the console's own cursor
  // where the case says.
  EXPECT_EQ(con.row(), c.row);
  EXPECT_EQ(con.col(), c.col);
  for (const CellText& t : c.cells) {
    // rowText is indexed from 0 through substr, hence col − 1.
    EXPECT_EQ(con.rowText(t.row).substr(t.col - 1, t.text.size()), t.text)
        << "row " << t.row << " col " << t.col;
    // A cell check without an attribute compares the text only.
    if (t.attr < 0) continue;
    for (size_t i = 0; i < t.text.size(); ++i)
      EXPECT_EQ(con.cellAt(t.row, t.col + static_cast<int>(i)).attr, t.attr) << "row " << t.row;
  }
  EXPECT_EQ(music, c.music);
  EXPECT_EQ(replies, c.replies);
  EXPECT_EQ(bells, c.bells);
  // Every case, even one that scrolls or erases, must leave the status text and its first cell's
  // attribute as written; 0x07 is also the attribute PlainText expects for text drawn without SGR.
  EXPECT_EQ(con.rowText(25).substr(0, kStatus.size()), kStatus);
  EXPECT_EQ(con.cellAt(25, 1).attr, 0x07);
}

INSTANTIATE_TEST_SUITE_P(Table, BbsSequences, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// The default pen follows the program's colours, also when they change later.
TEST(BbsTerminal, DefaultPenShowsTheProgramColours) {
  platform::Console con;
  BbsTerminal term;
  BbsHooks hooks;
  // The default colours set here are what a reset SGR returns to: A is drawn as 14 on 1, and B as
  // bold red over the default background 1.
  term.setDefaultColours(14, 1);
  term.receive(con, "A\x1b[1;31mB\x1b[0m", hooks);
  // After the ESC[0m that ended the first block, the pen follows this later call, so C gets 2 on 4
  // without any new sequence.
  term.setDefaultColours(2, 4);
  term.receive(con, "C", hooks);
  EXPECT_EQ(con.cellAt(1, 1).attr, makeAttr(14, 1));
  EXPECT_EQ(con.cellAt(1, 2).attr, makeAttr(12, 1));
  EXPECT_EQ(con.cellAt(1, 3).attr, makeAttr(2, 4));
}

// The program may draw with its own colours between two blocks; the pen comes back.
TEST(BbsTerminal, ThePenIsAppliedAgainAfterTheProgramChangedTheColours) {
  platform::Console con;
  BbsTerminal term;
  BbsHooks hooks;
  // The pen from ESC[33m outlives the program's own setColours between blocks: B is drawn as
  // makeAttr(6, 0) and not as 15 on 0, so the terminal applies its pen again before drawing.
  term.receive(con, "\x1b[33mA", hooks);
  con.setColours(15, 0);
  term.receive(con, "B", hooks);
  EXPECT_EQ(con.cellAt(1, 2).attr, makeAttr(6, 0));
}

// iCE colours: ESC[?33h makes the console show blink as a bright background, ESC[?33l and RIS end it.
TEST(BbsTerminal, IceColoursShowBlinkAsABrightBackground) {
  platform::Console con;
  BbsTerminal term;
  BbsHooks hooks;
  // The 25 in the same private sequence is passed over while 33 takes effect; the cell still holds
  // the blink attribute makeAttr(7 + 16, 1), because only the console's way of showing blink
  // changes.
  term.receive(con, "\x1b[?25;33h\x1b[5;44mX", hooks);
  EXPECT_TRUE(con.blinkAsBrightBackground());
  EXPECT_EQ(con.cellAt(1, 1).attr, makeAttr(7 + 16, 1));  // the cell keeps the PC attribute
  // ESC[?33l ends the mode, and so does the full reset ESC c sent after the mode is turned on
  // again.
  term.receive(con, "\x1b[?33l", hooks);
  EXPECT_FALSE(con.blinkAsBrightBackground());
  term.receive(con,
               "\x1b[?33h\x1b"
               "c",
               hooks);
  EXPECT_FALSE(con.blinkAsBrightBackground());
}

// A cursor the program left on the status row comes back into the window.
TEST(BbsTerminal, ACursorOnRow25IsTakenToRow24) {
  platform::Console con;
  // The cursor starts on the status row at column 5; the terminal moves it up into the window
  // before drawing, so X lands at row 24, column 5 (substr index 4) and row 25 stays blank.
  con.locate(25, 5);
  BbsTerminal term;
  BbsHooks hooks;
  term.receive(con, "X", hooks);
  EXPECT_EQ(con.rowText(24).substr(4, 1), "X");
  EXPECT_EQ(con.rowText(25), std::string(80, ' '));
}

// A music string that never ends stops being music at its length limit, and the text shows.
TEST(BbsTerminal, AnEndlessMusicStringIsShownAsText) {
  platform::Console con;
  BbsTerminal term;
  BbsHooks hooks;
  std::string music;
  // The hook overwrites rather than appends, so an empty result afterwards means no music string
  // with text was handed over.
  hooks.music = [&](std::string_view m) { music = m; };
  // 300 C's after the music introducer run past the music length limit: nothing reaches the music
  // hook, the parser is back in ground state, and the C's are drawn as text, filling row 1.
  term.receive(con, "\x1b[|" + std::string(300, 'C'), hooks);
  EXPECT_EQ(music, "");
  EXPECT_EQ(term.state(), BbsTerminal::State::ground);
  EXPECT_EQ(con.rowText(1), std::string(80, 'C'));
}

}  // namespace
}  // namespace platform
