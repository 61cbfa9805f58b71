// The communications parameters menu (Alt-P) and the set-new-defaults editor
// (Alt-F) in the whole program: the screens, the line reopened or only
// reprogrammed, the settings file written or not, and a port left closed
// after a reopening failed.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/keyboard/scan_codes.h"
#include "platform/sound/speaker.h"
#include "scenarios/harness.h"
#include "settings/defaults.h"

namespace scenario {
namespace {

using namespace platform::scan;
const std::string kEsc(1, '\x1b');
const std::string kEnter = "\r";

// The settings file for the built-in values changed by `change`.
std::string settingsFile(const std::function<void(settings::ProgramDefaults&)>& change = {}) {
  settings::ProgramDefaults d;
  settings::setBuiltInValues(d);
  if (change) change(d);
  return settings::settingsFileText(d) + "\x1a";
}

// Keys of one editing pass: each answer typed and ended with Enter (an
// answer "\x1b" quits, NUL + code is one extended key), then the key for "ok?" and, unless empty, the key
// for "permanent?".
std::vector<std::string> editorKeys(const std::vector<std::string>& answers, const std::string& ok,
                                    const std::string& permanent) {
  std::vector<std::string> keys;
  for (const std::string& a : answers) {
    if (a.size() == 2 && a[0] == '\0') {
      keys.push_back(a);  // an extended key
    } else {
      for (char c : a) keys.emplace_back(1, c);
    }
    keys.push_back(kEnter);
  }
  keys.push_back(ok);
  if (!permanent.empty()) keys.push_back(permanent);
  return keys;
}

// Answers that leave the first n settings unchanged, followed by `rest`.
std::vector<std::string> skip(int n, std::vector<std::string> rest = {}) {
  std::vector<std::string> a(static_cast<size_t>(n), "");
  a.insert(a.end(), rest.begin(), rest.end());
  return a;
}

int beepsBetween(Scenario& sc, Micros from, Micros to) {
  int n = 0;
  for (const auto& p : sc.platform().sounds().played)
    if (p.hz == 800 && p.at >= from && p.at < to) ++n;
  return n;
}

// ---- the parameters menu ----

TEST(ParamsMenu, ScreenAtTheBuiltInValues) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltP);
  sc.run();
  const std::vector<std::string> expected = {
      "",
      "===COMMUNICATIONS PARAMETERS===",
      "",
      "Present parameters: 300,E,7,1,",
      "",
      "Echo-N Mesg-N Strip-N Pace-N",
      "",
      "Options:",
      "   1 -  300,E,7,1  (text)      2 -  300,N,8,1  (binary)",
      "   3 - 1200,E,7,1  (text)      4 - 1200,N,8,1  (binary)",
      "               F - reset params to defaults",
      "               X - exit to terminal",
      "",
      "WARNING: The selection of options 3 or 4 may cause you to lose your connection",
      "",
      "Choose:",
  };
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(sc.trimmedRow(static_cast<int>(i) + 1), expected[i]) << sc.dump();
  // The parameters in reverse video.
  EXPECT_EQ(sc.cell(4, 21).attr, platform::makeAttr(0, 7));
  EXPECT_EQ(sc.cell(4, 20).attr, platform::makeAttr(7, 0));
}

struct WarningCase {
  std::string baud;
  std::string warning;
};

class ParamsMenuWarning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(ParamsMenuWarning, NamesTheChoicesThatChangeTheSpeed) {
  Scenario sc;
  sc.writeFile("quendix.def", settingsFile([](auto& d) { d.value[settings::baudRate] = GetParam().baud; }));
  sc.extendedKeyAt(sec(1), kAltP);
  sc.run();
  EXPECT_EQ(sc.trimmedRow(14), GetParam().warning) << sc.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, ParamsMenuWarning,
    ::testing::Values(
        WarningCase{"300", "WARNING: The selection of options 3 or 4 may cause you to lose your connection"},
        WarningCase{"1200", "WARNING: The selection of options 1 or 2 may cause you to lose your connection"},
        WarningCase{"2400", "WARNING: The selection of options  may cause you to lose your connection"}),
    [](const auto& info) { return "Baud" + info.param.baud; });

struct ChoiceCase {
  std::string name;
  std::string key;
  platform::LineFormat format;  // the line afterwards
  bool reopened;
  std::string shown;  // "New parameters are: " and what follows
};

class ParamsMenuChoice : public ::testing::TestWithParam<ChoiceCase> {};

// At 300,E,7,1: a choice at the same speed rewrites only the line-control
// register, a new speed reopens the port.
TEST_P(ParamsMenuChoice, ReprogramsOrReopens) {
  const ChoiceCase& c = GetParam();
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltP);
  sc.keyAt(sec(2), c.key);
  int opensBefore = 0;
  sc.at(sec(1.5), [&] { opensBefore = sc.line().opens(); });
  sc.run();
  EXPECT_EQ(sc.line().opens() - opensBefore, c.reopened ? 1 : 0);
  EXPECT_EQ(sc.line().closes() > 0, c.reopened);
  EXPECT_EQ(sc.platform().serial().format(), c.format);
  EXPECT_EQ(sc.trimmedRow(16), "Choose:  " + c.key) << sc.dump();  // the digit as a number
  EXPECT_EQ(sc.trimmedRow(18), "New parameters are: " + c.shown) << sc.dump();
  EXPECT_EQ(sc.trimmedRow(20), "Echo-N Mesg-N Strip-N Pace-N");
  EXPECT_EQ(sc.trimmedRow(22), "===Proceed ...");
  EXPECT_EQ(sc.text(25, 2, 10), "^PrtSc=prn");
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ParamsMenuChoice,
    ::testing::Values(ChoiceCase{"Parity300N8", "2", {300, 'N', 8, 1}, false, "300,N,8,1,"},
                      ChoiceCase{"Same300E7", "1", {300, 'E', 7, 1}, false, "300,E,7,1,"},
                      ChoiceCase{"Speed1200E7", "3", {1200, 'E', 7, 1}, true, "1200,E,7,1"},
                      ChoiceCase{"Speed1200N8", "4", {1200, 'N', 8, 1}, true, "1200,N,8,1"}),
    [](const auto& info) { return info.param.name; });

TEST(ParamsMenu, TheConnectionSurvivesAParityChange) {
  Scenario sc;
  sc.line().echo = true;
  sc.extendedKeyAt(sec(1), kAltP);
  sc.keyAt(sec(2), "2");
  sc.typeAt(sec(3), "hi");
  sc.run();
  EXPECT_EQ(sc.line().opens(), 1);
  EXPECT_EQ(sc.line().closes(), 0);
  EXPECT_EQ(sc.line().sentText(), "\rhi");
  EXPECT_EQ(sc.line().lineEvents().back().format, (platform::LineFormat{300, 'N', 8, 1}));
}

struct LetterCase {
  std::string key;
  std::string line17;
  std::string line18;
};

class ParamsMenuLetter : public ::testing::TestWithParam<LetterCase> {};

// "f" and "x" act like "F" and "X".
TEST_P(ParamsMenuLetter, EitherCase) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltP);
  sc.keyAt(sec(2), GetParam().key);
  sc.run();
  EXPECT_EQ(sc.trimmedRow(16), "Choose: " + GetParam().line17) << sc.dump();
  EXPECT_EQ(sc.trimmedRow(18), GetParam().line18) << sc.dump();
  EXPECT_EQ(sc.line().opens(), 1);
}

INSTANTIATE_TEST_SUITE_P(Letters, ParamsMenuLetter,
                         ::testing::Values(LetterCase{"x", "X", "(present parameters still in effect)"},
                                           LetterCase{"X", "X", "(present parameters still in effect)"},
                                           LetterCase{"f", "F", "Parameters reset to:300,E,7,1,"},
                                           LetterCase{"F", "F", "Parameters reset to:300,E,7,1,"}),
                         [](const auto& info) {
                           return std::string(info.param.key == "x" || info.param.key == "f" ? "Small"
                                                                                             : "Capital") +
                                  info.param.line17;
                         });

TEST(ParamsMenu, OtherKeysBeepEvenInSilentModeAndAreIgnored) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltB);  // silent mode on
  sc.extendedKeyAt(sec(2), kAltP);
  sc.keyAt(sec(3), "7");
  sc.keyAt(sec(4), "q");
  sc.extendedKeyAt(sec(5), kF1);
  sc.keyAt(sec(6), "x");
  sc.run();
  EXPECT_EQ(beepsBetween(sc, sec(3), sec(6)), 3);
  EXPECT_EQ(sc.trimmedRow(16), "Choose: X") << sc.dump();
}

// After "F" the status shows the defaults while the line keeps its speed.
TEST(ParamsMenu, ResetShowsTheDefaultsAndKeepsTheLine) {
  Scenario sc;
  sc.writeFile("quendix.def", settingsFile([](auto& d) {
                 d.value[settings::echo] = "Y";
                 d.value[settings::pacing] = "?";
                 d.value[settings::strip1] = "13";
                 d.value[settings::replace1] = "10";
                 d.value[settings::strip2] = "127";
               }));
  sc.extendedKeyAt(sec(1), kAltP);
  sc.keyAt(sec(2), "4");
  sc.extendedKeyAt(sec(3), kAltE);  // echo off
  sc.extendedKeyAt(sec(4), kAltP);
  sc.keyAt(sec(5), "F");
  sc.run();
  // The block scrolled up by three rows: two strip lines and "===Proceed ...".
  const std::vector<std::string> expected = {
      "Echo-N Mesg-N Strip-2 Pace-=P?", "Strip #1 - / 13/ 10/", "Strip #2 - /127/000/", "", "Options:",
  };
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(sc.trimmedRow(static_cast<int>(i) + 3), expected[i]) << sc.dump();
  EXPECT_EQ(sc.trimmedRow(1), "Present parameters: 1200,N,8,1");
  EXPECT_EQ(sc.trimmedRow(15), "Choose: F");
  EXPECT_EQ(sc.trimmedRow(17), "Parameters reset to:300,E,7,1,");
  EXPECT_EQ(sc.trimmedRow(19), "Echo-Y Mesg-N Strip-2 Pace-=P?");
  EXPECT_EQ(sc.trimmedRow(20), "Strip #1 - / 13/ 10/");
  EXPECT_EQ(sc.trimmedRow(21), "Strip #2 - /127/000/");
  EXPECT_EQ(sc.trimmedRow(23), "===Proceed ...");
  // The line still runs at 1200 baud until the next reopening.
  EXPECT_EQ(sc.platform().serial().format(), (platform::LineFormat{1200, 'N', 8, 1}));
}

// ---- the defaults editor ----

TEST(DefaultsEditor, TwoColumnsOfTheBuiltInValues) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltF);
  sc.run();
  EXPECT_EQ(sc.trimmedRow(1), "===SET NEW DEFAULTS===") << sc.dump();
  EXPECT_EQ(sc.row(3).substr(0, 79), " Present program defaults:" + std::string(53, ' '));
  EXPECT_EQ(sc.cell(3, 79).attr, platform::makeAttr(0, 7));
  EXPECT_EQ(sc.trimmedRow(5), "Baud rate       300            Screendump file B:SCRNDUMP.QDX");
  EXPECT_EQ(sc.trimmedRow(6), "Parity          E              Redial delay    20");
  EXPECT_EQ(sc.trimmedRow(17), "Pacing p=       ''             Modem init.     ''");
  EXPECT_EQ(sc.trimmedRow(18), "Logged drive    B:             C/R subst.      }");
  EXPECT_EQ(sc.trimmedRow(19), "Margin width    70");
  EXPECT_EQ(sc.trimmedRow(16), "Replace #3      0              Comm. init.     ,CS,DS");
  EXPECT_EQ(sc.text(21, 1, 79), std::string(" Enter \x11\xC4\xD9 to leave unchanged - <space>\x11\xC4\xD9") +
                                    " for 'null' value - <ESC>\x11\xC4\xD9 to quit ");
  EXPECT_EQ(sc.trimmedRow(22), "*** Enter new values");
  // The cursor waits one blank after the value of "Baud rate".
  EXPECT_EQ(sc.screen().row(), 5);
  EXPECT_EQ(sc.screen().col(), 21);
}

// Values that begin with a control character show it as the character 64
// codes higher in the highlight colour, and so every later one; a value
// longer than its column is cut with a mark and drawing goes on.
TEST(DefaultsEditor, ControlCharactersAndLongValuesAreShownSafely) {
  Scenario sc;
  sc.writeFile("quendix.def", settingsFile([](auto& d) {
                 d.value[settings::modemInit] = "\rATZ\fX";
                 d.value[settings::connectPrompt] = std::string(40, 'C');
                 d.value[settings::pacing] = "12345678901234";
               }));
  sc.extendedKeyAt(sec(1), kAltF);
  sc.run();
  EXPECT_EQ(sc.text(17, 48, 6), "MATZLX") << sc.dump();
  EXPECT_EQ(sc.cell(17, 48).attr, platform::makeAttr(15, 0));
  EXPECT_EQ(sc.cell(17, 49).attr, platform::makeAttr(7, 0));
  EXPECT_EQ(sc.cell(17, 52).attr, platform::makeAttr(15, 0));
  EXPECT_EQ(sc.text(7, 48, 30), std::string(29, 'C') + "\xAF");
  EXPECT_EQ(sc.text(17, 1, 30), "Pacing p=       12345678901\xAF  ");
  EXPECT_EQ(sc.trimmedRow(1), "===SET NEW DEFAULTS===");  // the form feed did not clear the screen
  EXPECT_EQ(sc.trimmedRow(22), "*** Enter new values");
}

// A label of 16 characters (the file's labels are data) is shown whole up to
// the value column; a longer one is cut there with the mark.
TEST(DefaultsEditor, LabelsFillTheirSixteenColumns) {
  Scenario sc;
  sc.writeFile("quendix.def", settingsFile([](auto& d) {
                 d.label[settings::baudRate] = "Line speed, baud";
                 d.label[settings::connectPrompt] = "Connect prompt text";
               }));
  sc.extendedKeyAt(sec(1), kAltF);
  sc.run();
  EXPECT_EQ(sc.text(5, 1, 19), "Line speed, baud300") << sc.dump();
  EXPECT_EQ(sc.text(7, 32, 16), "Connect prompt \xAF") << sc.dump();
}

TEST(DefaultsEditor, NoCancelsAndChangesNothing) {
  Scenario sc;
  const std::string before = settingsFile();
  sc.extendedKeyAt(sec(1), kAltF);
  press(sc, sec(2), editorKeys({"1200", "Y", kEsc}, "n", ""));
  sc.run();
  EXPECT_EQ(sc.trimmedRow(21), "(Default Routine Cancelled)") << sc.dump();
  EXPECT_EQ(sc.trimmedRow(22), "===Proceed ...");
  EXPECT_EQ(sc.readFile("quendix.def"), before);
  EXPECT_EQ(sc.line().opens(), 1);
  EXPECT_EQ(sc.platform().serial().format(), (platform::LineFormat{300, 'E', 7, 1}));
}

TEST(DefaultsEditor, EscAtTheFirstSettingStillAsksAndReopensWithTheSameValues) {
  Scenario sc;
  const std::string before = settingsFile();
  sc.extendedKeyAt(sec(1), kAltF);
  Micros t = press(sc, sec(2), {kEsc});
  std::string asked;
  sc.at(t + ms(50), [&] { asked = sc.trimmedRow(22); });
  press(sc, t + ms(100), {kEnter, "Y", "x"});
  sc.run();
  EXPECT_EQ(asked, "*** Enter new values");
  EXPECT_EQ(sc.text(5, 17, 6), "300   ") << sc.dump();  // the echoed ESC and the blank before it erased
  EXPECT_EQ(sc.line().opens(), 2);
  EXPECT_EQ(sc.line().closes(), 1);
  EXPECT_EQ(sc.readFile("quendix.def"), before);
  EXPECT_EQ(sc.trimmedRow(21), "===Proceed ...") << sc.dump();
  EXPECT_EQ(sc.trimmedRow(22), "");
}

struct AnswerCase {
  std::string name;
  std::vector<std::string> answers;                 // from setting 1
  std::vector<std::pair<int, std::string>> stored;  // settings:: index and value afterwards
};

class DefaultsEditorAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(DefaultsEditorAnswer, StoresWhatWasTyped) {
  const AnswerCase& c = GetParam();
  Scenario sc;
  sc.writeFile("quendix.def", settingsFile([](auto& d) { d.value[settings::modemInit] = "ATZ"; }));
  sc.extendedKeyAt(sec(1), kAltF);
  press(sc, sec(2), editorKeys(c.answers, "y", "Y"));
  sc.run();
  settings::ProgramDefaults expected;
  settings::setBuiltInValues(expected);
  expected.value[settings::modemInit] = "ATZ";
  for (const auto& [setting, value] : c.stored) expected.value[static_cast<size_t>(setting)] = value;
  EXPECT_EQ(sc.readFile("quendix.def"), settings::settingsFileText(expected) + "\x1a") << sc.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DefaultsEditorAnswer,
    ::testing::Values(
        // A blank alone makes the value empty (the "null" value).
        AnswerCase{"BlankMakesModemInitEmpty", skip(27, {" ", kEsc}), {{settings::modemInit, ""}}},
        // Four characters are the most "Baud rate" takes; the fifth beeps and is dropped.
        AnswerCase{"BaudRateTakesFourCharacters", {"24000", kEsc}, {{settings::baudRate, "2400"}}},
        // Sixteen for the right column.
        AnswerCase{"ConnectPromptTakesSixteen",
                   skip(17, {"ABCDEFGHIJKLMNOPQ", kEsc}),
                   {{settings::connectPrompt, "ABCDEFGHIJKLMNOP"}}},
        // A double quote is refused: the settings file could not hold it.
        AnswerCase{"DoubleQuoteRefused", skip(17, {"OK\"GO", kEsc}), {{settings::connectPrompt, "OKGO"}}},
        // Ctrl-@ types the NUL character.
        AnswerCase{"NulCharacter",
                   skip(23, {std::string("\0\x03", 2), kEsc}),
                   {{settings::printInit, std::string(1, '\0')}}},
        // The substitute in force types a CR; a new one is not in force in the same pass.
        AnswerCase{"NewSubstituteNotYetInForce",
                   skip(27, {"A^}B", "^"}),
                   {{settings::modemInit, "A^\rB"}, {settings::crSubst, "^"}}}),
    [](const auto& info) { return info.param.name; });

TEST(DefaultsEditor, TheQuoteAndTheFifthCharacterBeep) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltF);
  Micros t = press(sc, sec(2), {"1", "2", "0", "0"});
  Micros t5 = t;
  // The two beeps are spaced so the second does not fall inside the first.
  t = press(sc, t, {"0"});
  t = press(sc, t + ms(200), {"\""});
  press(sc, t, {kEnter, kEsc, kEnter, "n"});
  sc.run();
  EXPECT_EQ(beepsBetween(sc, t5, t + ms(50)), 2);
}

TEST(DefaultsEditor, PermanentOrOnlyApplied) {
  for (const std::string key : {"Y", "y", "N", "x"}) {
    Scenario sc;
    sc.extendedKeyAt(sec(1), kAltF);
    press(sc, sec(2), editorKeys(skip(18, {"n", kEsc}), "Y", key));
    sc.run();
    const bool permanent = key == "Y" || key == "y";
    // The file holds the text as written; applying it then makes it "N".
    settings::ProgramDefaults d;
    settings::setBuiltInValues(d);
    d.value[settings::line25Help] = "n";
    EXPECT_EQ(sc.readFile("quendix.def") == settings::settingsFileText(d) + "\x1a", permanent) << key;
    // Applied either way: the help line is off and the value shows as converted.
    EXPECT_EQ(sc.trimmedRow(25), "") << key << sc.dump();
    EXPECT_EQ(sc.text(8, 32, 18), "Line 25 help    N ") << key;
    EXPECT_EQ(sc.line().opens(), 2) << key;
  }
}

// A disk that is full when the file is written: the rule for a full disk
// shows its line, the user's file stays whole and the program goes on.
TEST(DefaultsEditor, AFullDiskLeavesTheFileWhole) {
  Scenario sc;
  const std::string before = settingsFile();
  sc.extendedKeyAt(sec(1), kAltF);
  Micros t = press(sc, sec(2), editorKeys({"1200", kEsc}, "Y", ""));
  sc.at(t, [&] { sc.files().setFault(61, platform::PosixFileSystem::FaultOn::Write); });
  sc.keyAt(t + ms(100), "Y");
  sc.run();
  EXPECT_EQ(sc.text(22, 1, 48), "*** Make these changes permanent (y/n)?Y ...wait") << sc.dump();
  EXPECT_TRUE(sc.screenContains("===DISK IS FULL===")) << sc.dump();
  EXPECT_EQ(sc.readFile("quendix.def"), before);
  // The writer closed the line first; row 25 says so.
  EXPECT_EQ(sc.row(25).substr(1, 11), "LINE CLOSED");
}

// A "Baud rate" of 1000: the reopening fails, the message stands at column
// 31 of row 22, and a new editing pass begins; a good value then opens the line.
TEST(DefaultsEditor, InvalidParametersAskAgain) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltF);
  Micros t = press(sc, sec(2), editorKeys({"1000", kEsc}, "Y", "N"));
  std::string row22;
  bool open = true;
  sc.at(t + ms(50), [&] {
    row22 = sc.row(22);
    open = sc.platform().serial().isOpen();
  });
  t = press(sc, t + ms(100), editorKeys({"1200", kEsc}, "Y", "N"));
  sc.run();
  EXPECT_EQ(row22.substr(0, 20), "*** Enter new values") << sc.dump();
  EXPECT_EQ(row22.substr(30, 49), "*** Invalid communications parameters. Try again.");
  EXPECT_FALSE(open);
  EXPECT_TRUE(sc.platform().serial().isOpen());
  EXPECT_EQ(sc.platform().serial().format(), (platform::LineFormat{1200, 'E', 7, 1}));
  EXPECT_EQ(sc.text(25, 2, 10), "^PrtSc=prn");
}

// A permanent write whose values the port refuses keeps the earlier file as quendix.bak.
TEST(DefaultsEditor, ARefusedPermanentWriteKeepsTheEarlierFile) {
  Scenario sc;
  const std::string earlier = settingsFile([](auto& d) { d.value[settings::modemInit] = "ATZ"; });
  sc.writeFile("quendix.def", earlier);
  sc.extendedKeyAt(sec(1), kAltF);
  Micros t = press(sc, sec(2), editorKeys({"1000", kEsc}, "Y", "Y"));
  press(sc, t + ms(100), editorKeys({kEsc}, "N", ""));
  sc.run();
  EXPECT_EQ(sc.readFile("quendix.bak"), earlier);
  EXPECT_NE(sc.readFile("quendix.def").find("\"Baud rate\",\"1000\""), std::string::npos);
  EXPECT_EQ(sc.trimmedRow(23), "*** Your old file was kept as quendix.bak") << sc.dump();
}

// ---- the closed line ----

// After a failed reopening the user cancels: the port stays closed, row 25
// says so, typed text is not sent, and the menu opens the line again.
TEST(ClosedLine, TheMenuOpensItAgain) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltF);
  Micros t = press(sc, sec(2), editorKeys({"1000", kEsc}, "Y", "N"));
  t = press(sc, t + ms(100), editorKeys({kEsc}, "N", ""));
  std::string row25;
  sc.at(t + ms(50), [&] { row25 = sc.row(25); });
  sc.typeAt(t + ms(100), "lost");
  sc.extendedKeyAt(t + sec(1), kAltP);
  sc.keyAt(t + sec(2), "1");
  sc.typeAt(t + sec(3), "sent");
  sc.run();
  EXPECT_EQ(row25.substr(1, 11), "LINE CLOSED") << row25;
  EXPECT_EQ(sc.line().sentText(), "\rsent");
  EXPECT_TRUE(sc.platform().serial().isOpen());
  EXPECT_EQ(sc.platform().serial().format(), (platform::LineFormat{300, 'E', 7, 1}));
  EXPECT_EQ(sc.text(25, 2, 10), "^PrtSc=prn");
}

// The same closed line at manual dialing: the call's parameters cannot be
// opened, so nothing is dialed and the session goes on (it used to end the
// program with error 64).
TEST(ClosedLine, ManualDialingSaysSoAndDialsNothing) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltF);
  Micros t = press(sc, sec(2), editorKeys({"1000", kEsc}, "Y", "N"));
  t = press(sc, t + ms(100), editorKeys({kEsc}, "N", ""));
  sc.extendedKeyAt(t + sec(1), kAltD);
  sc.typeAt(t + sec(1.5),
            "M\r1"
            "5551212\r",
            ms(100));
  const std::optional<int> status = sc.run();
  EXPECT_FALSE(status.has_value()) << "the program ended with " << status.value_or(0) << "\n" << sc.dump();
  EXPECT_TRUE(
      sc.screenContains("*** No line: the parameters in force (COM1:1000,E,7,1,CS,DS) cannot be opened"))
      << sc.dump();
  EXPECT_EQ(sc.line().sentText(), "\r");  // the modem initialisation of start-up only
}

struct RefusedCase {
  std::string name;
  int setting;        // settings:: index answered in the editor
  std::string value;  // refused by the port
  std::string choice;
  std::string message;
};

class ClosedLineRefused : public ::testing::TestWithParam<RefusedCase> {};

// A device name or options the port refuses, accepted in the editor and left
// closed: the menu says so instead of ending the program, at a new speed or
// at the same one.
TEST_P(ClosedLineRefused, TheMenuKeepsTheSessionGoing) {
  const RefusedCase& c = GetParam();
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltF);
  Micros t = press(sc, sec(2), editorKeys(skip(c.setting, {c.value, kEsc}), "Y", "N"));
  t = press(sc, t + ms(100), editorKeys({kEsc}, "N", ""));
  sc.extendedKeyAt(t + sec(1), kAltP);
  sc.keyAt(t + sec(2), c.choice);
  sc.keyAt(t + sec(3), "a");
  const std::optional<int> status = sc.run();
  EXPECT_FALSE(status.has_value());
  EXPECT_TRUE(sc.screenContains(c.message)) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===Proceed ..."));
  EXPECT_FALSE(sc.platform().serial().isOpen());
  EXPECT_EQ(sc.row(25).substr(1, 11), "LINE CLOSED");
  EXPECT_EQ(sc.line().sentText(), "\r");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ClosedLineRefused,
    ::testing::Values(RefusedCase{"OptionsAtANewSpeed", settings::commInit, ",XX", "3",
                                  "*** Invalid communications parameters. The line is closed."},
                      RefusedCase{"OptionsAtTheSameSpeed", settings::commInit, ",XX", "2",
                                  "*** Invalid communications parameters. The line is closed."},
                      RefusedCase{"NoSuchPort", settings::commPort, "COM3:", "1",
                                  "*** No such serial port. The line is closed."}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace scenario
