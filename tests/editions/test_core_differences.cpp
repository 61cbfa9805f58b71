// The differences between the editions in the session core: the key table,
// start-up and its title, row 25, the help window, received text, the exit,
// the settings' built-in values, the file prompt's keys, the defaults
// editor's texts and the error rules.  Each row holds the same inputs and
// both editions' expectations; the test reads the one of the edition it is
// built for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_handler.h"
#include "core/session.h"
#include "core/session_fixture.h"
#include "core/status_row.h"
#include "editions/edition.h"
#include "errors/rules.h"
#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"

namespace scenario {
namespace {

using namespace std::string_literals;
using editions::kVariant;

using namespace platform::scan;
// The key that sets an Alt key in the edition being built.
constexpr int kSetAltKey = kVariant ? kAltEquals : kShiftTab;
const std::string kEsc = "\x1b", kEnter = "\r";

// The expectation of the edition being built.
template <typename T>
const T& pick(const T& full, const T& variant) {
  return kVariant ? variant : full;
}

// Takes the program past its start-up: the variant waits on "Hit any key to
// continue ..." for a key (which it drops); the full edition goes on by itself.
void passStartUp(Scenario& sc) {
  if constexpr (kVariant) sc.keyAt(ms(10), " ");
}

std::string screenText(Scenario& sc) {
  std::string all;
  for (int r = 1; r <= 25; ++r) all += sc.row(r) + "\n";
  return all;
}

// ---- start-up ----

TEST(CoreDifferences, StartUpWaitsOnHitAnyKeyOnlyInTheVariant) {
  Scenario sc;
  std::string row25Before, titleBefore, row25After, titleAfter;
  sc.at(sec(1), [&] {
    row25Before = sc.row(25);
    titleBefore = sc.text(1, 39, 40);
  });
  sc.keyAt(sec(2), "x");  // the variant drops it; the full edition sends it
  sc.at(sec(3), [&] {
    row25After = sc.row(25);
    titleAfter = sc.text(1, 39, 40);
  });
  sc.run();
  const std::string hit = "Hit any key to continue ...";
  const std::string title = "     MAKE SURE THAT YOUR MODEM IS ON    ";
  const std::string help = " " + std::string(core::kHelpLine);
  EXPECT_EQ(row25Before.substr(0, pick(help, hit).size()), pick(help, hit));
  EXPECT_EQ(titleBefore, pick(title, std::string(40, ' ')));
  EXPECT_EQ(row25After.substr(0, help.size()), help);
  EXPECT_EQ(titleAfter, title);
  EXPECT_EQ(sc.text(1, 1, 15), "===Proceed ... ");
  // The modem initialisation (empty by default) goes without a carriage
  // return in the variant; the variant's key goes nowhere.
  EXPECT_EQ(sc.line().sentText(), pick("\rx"s, ""s));
}

TEST(CoreDifferences, WithoutAKeyTheVariantGoesOnAfter2000Ticks) {
  Scenario sc;
  std::string early, late;
  sc.at(ticks(1990), [&] { early = sc.text(1, 39, 10); });
  sc.at(ticks(2010), [&] { late = sc.text(1, 39, 10); });
  sc.run();
  EXPECT_EQ(early, pick("     MAKE "s, std::string(10, ' ')));
  EXPECT_EQ(late, "     MAKE ");
  EXPECT_EQ(sc.text(1, 1, 15), "===Proceed ... ");
}

struct TitleRow {
  int row;
  std::string full;
  std::string variant;
};

TEST(CoreDifferences, TitleBox) {
  Scenario sc;
  passStartUp(sc);
  sc.run();
  const std::string bar = "\xB3";
  auto boxed = [&](const std::string& s) {
    std::string t = s;
    t.resize(38, ' ');
    return bar + t + bar;
  };
  const std::string separator = bar + std::string(38, '\xC4') + bar;
  const std::string bottom = "\xD4" + std::string(38, '\xCD') + "\xBE";
  const std::vector<TitleRow> rows{
      {4, boxed("=========== QUENDIX III ============"), boxed("=========== QUENMIN III ============")},
      {5, boxed("       Revision of 12-12-2026"), boxed("          with 450 Baud option.")},
      {8, boxed("       Communications Program for"), boxed("")},
      {9, boxed("       The IBM Personal Computer"), separator},
      {10, separator, boxed(" Press: <Home> for command summary")},
      {11, boxed(""), boxed("        <Alt>-E if you can't see")},
      {12, boxed(" PRESS: <Home>: For Command Summary"), boxed("               your keyboard input")},
      {13, boxed("       <Alt-E>: If you cannot see"), bottom},
      {22, boxed("   quendix: free software, MIT licence"), std::string(40, ' ')},
      {23, bottom, std::string(40, ' ')},
  };
  for (const TitleRow& r : rows)
    EXPECT_EQ(sc.text(r.row, 39, 40), pick(r.full, r.variant)) << "row " << r.row;
}

// ---- keys ----

struct LeftOutKey {
  const char* name;
  int code;
  const char* fullShows;  // a text the full edition shows ("" = it sends something)
};

class LeftOutKeys : public ::testing::TestWithParam<LeftOutKey> {};

// The keys of the features the variant leaves out do nothing there: no
// text, no sound, nothing sent.
TEST_P(LeftOutKeys, DoNothingInTheVariant) {
  const LeftOutKey& k = GetParam();
  Scenario sc;
  passStartUp(sc);
  std::string before;
  sc.at(sec(1), [&] { before = screenText(sc); });
  sc.extendedKeyAt(sec(2), k.code);
  sc.run(sec(30));
  if constexpr (kVariant) {
    EXPECT_EQ(screenText(sc), before);
    EXPECT_EQ(sentTextFrom(sc, sec(2)), "");
    EXPECT_EQ(beepsFrom(sc, sec(2)), 0);
  } else if (*k.fullShows) {
    EXPECT_TRUE(sc.screenContains(k.fullShows)) << sc.dump();
  } else {
    EXPECT_NE(sentTextFrom(sc, sec(2)), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, LeftOutKeys,
                         ::testing::Values(LeftOutKey{"AltH", kAltH, ""},
                                           LeftOutKey{"CtrlHome", kCtrlHome, "===Split Screen Operation On"},
                                           LeftOutKey{"AltO", kAltO, "===I.B.M. 3101 Operation On"},
                                           LeftOutKey{"AltB", kAltB, "===Silent Operation On"},
                                           LeftOutKey{"AltG", kAltG, "=== SPECIFY DIRECTORY ==="},
                                           LeftOutKey{"AltI", kAltI, "SPECIFY FILENAME TO LOAD FROM"},
                                           LeftOutKey{"AltU", kAltU, "SPECIFY FILENAME TO SAVE INTO"},
                                           LeftOutKey{"ShiftTab", kShiftTab, "  set Alt-(1-0):  \xB5"},
                                           LeftOutKey{"F12", kF12, "===EXTRAS==="}),
                         [](const auto& info) { return std::string(info.param.name); });

// The scrollback is the full edition's: the variant keeps no line, and
// Shift-PgUp is PgUp there (the transmit's file prompt), where the full
// edition opens the review.
TEST(CoreDifferences, ScrollbackAndShiftPgUpOnlyInTheFullEdition) {
  Scenario sc;
  passStartUp(sc);
  sc.line().sendAt(sec(1), std::string(30, '\r'));
  bool reviewing = false, transmitPrompt = false;
  sc.extendedKeyAt(sec(2), kShiftPgUp);
  sc.at(sec(3), [&] {
    reviewing = sc.screen().reviewShown();
    transmitPrompt = sc.screenContains("TRANSMIT");
  });
  sc.run(sec(4));
  EXPECT_EQ(sc.screen().scrollback().size() > 0, !kVariant);
  EXPECT_EQ(reviewing, !kVariant);
  EXPECT_EQ(transmitPrompt, kVariant) << sc.dump();
}

// A sender's ZMODEM start header starts a download in the full edition (its
// ZRINIT goes out); the variant shows the header as text and answers nothing.
TEST(CoreDifferences, ZmodemAutoStartOnlyInTheFullEdition) {
  Scenario sc;
  passStartUp(sc);
  const Micros from = sc.now();
  sc.line().sendAt(from + sec(1),
                   "rz\r**\x18"
                   "B00000000000000\r\x8a\x11");
  sc.run(from + sec(3));
  const std::string sent = sentTextFrom(sc, from);
  EXPECT_EQ(sent.find("**\x18"
                      "B01") != std::string::npos,
            !kVariant)
      << sent;
  EXPECT_EQ(sc.screenContains("B00000000000000"), kVariant) << sc.dump();
}

// Alt-= followed by 3 and a text sets Alt-3 in the variant; Shift-Tab does
// the same in the full edition.  The other key means nothing, so its 3, the
// text and Enter go to the line as typed.
struct SetKeyCase {
  const char* name;
  int key;
  std::string fullSends;
  std::string variantSends;
};

class SettingAnAltKey : public ::testing::TestWithParam<SetKeyCase> {};

TEST_P(SettingAnAltKey, ThenAlt3SendsTheText) {
  const SetKeyCase& c = GetParam();
  Scenario sc;
  passStartUp(sc);
  sc.extendedKeyAt(sec(1), c.key);
  sc.keyAt(sec(2), "3");
  sc.typeAt(sec(3), "HI");
  sc.keyAt(sec(4), "\r");
  sc.extendedKeyAt(sec(5), kAlt3);
  sc.run();
  EXPECT_EQ(sentTextFrom(sc, sec(1)), pick(c.fullSends, c.variantSends));
}

INSTANTIATE_TEST_SUITE_P(Keys, SettingAnAltKey,
                         ::testing::Values(SetKeyCase{"AltEquals", kAltEquals, "3HI\r", "HI"},
                                           SetKeyCase{"ShiftTab", kShiftTab, "HI", "3HI\r"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the help window and row 25 ----

TEST(CoreDifferences, HelpWindowTextAndCorners) {
  Scenario sc;
  passStartUp(sc);
  sc.extendedKeyAt(sec(1), kHome);
  sc.run();
  auto line = [](const std::string& s) {
    std::string t = s;
    t.resize(38, ' ');
    return "\xB3" + t + "\xB3";
  };
  EXPECT_EQ(sc.text(4, 39, 40),
            pick("\xB3 \x18" + std::string(" PrtSc Print Screen Contents").append(8, ' ') + "\xB3",
                 "\xB3 \x18" + std::string("PrtSc =  print screen contents").append(6, ' ') + "\xB3"));
  EXPECT_EQ(sc.text(7, 39, 40),
            pick(line(" Shft-TAB  Set/Clear Temp Alt Keys"), line("  Alt-T =  Transmit a file  (or PgUp)")));
  EXPECT_EQ(sc.text(14, 39, 40),
            pick(line(" Alt-K  Set/Clear Func Keys (Alt-J)"), line("  Alt-=    set/clear temp Alt keys")));
  EXPECT_EQ(sc.text(23, 39, 40), pick(line("Ctrl-End = Send Sustained Break Signal"),
                                      line("Ctrl-End = send sustained Break signal")));
  EXPECT_EQ(sc.text(24, 39, 40),
            pick("\xD4" + std::string(38, '\xCD') + "\xBE", "\xC0" + std::string(38, '\xCD') + "\xD9"));
}

TEST(CoreDifferences, Row25HelpText) {
  Scenario sc;
  passStartUp(sc);
  sc.run();
  EXPECT_EQ(sc.row(25).substr(0, 79),
            pick(" ^PrtSc=prnt PgUp=tran PgDn=recv V=view D=dial E=echo M=mesg X=exit HOME=Help  "s,
                 " ^PrtSc=prnt  Alt- T=tran R=recv V=view D=dial E=echo M=mesg X=exit <Home>=Help"s));
}

// ---- received text ----

struct ReceivedCase {
  const char* name;
  std::string block;
  std::string fullRow2;
  std::string variantRow2;
};

class ReceivedText : public ::testing::TestWithParam<ReceivedCase> {};

TEST_P(ReceivedText, Shown) {
  const ReceivedCase& c = GetParam();
  Scenario sc;
  passStartUp(sc);
  sc.line().sendAt(sec(1), c.block);
  sc.run();
  EXPECT_EQ(sc.trimmedRow(2), pick(c.fullRow2, c.variantRow2)) << sc.dump();
}

INSTANTIATE_TEST_SUITE_P(Blocks, ReceivedText,
                         ::testing::Values(
                             // No escape sequences in the variant, and the delete character is shown.
                             ReceivedCase{"EscapeAndDelete", "X\x7FY\x1B[1mZ", "XYZ", "X\x7FY\x1B[1mZ"},
                             // Both remove every line feed and let a backspace erase to its left.
                             ReceivedCase{"BackspaceAndLineFeed", "AB\bC\nD", "ACD", "ACD"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A display speed in force paces received text in the full edition; the
// variant has none and shows the text as it comes.
TEST(CoreDifferences, OnlyTheFullEditionPacesReceivedText) {
  Scenario sc;
  passStartUp(sc);
  sc.platform().setDisplaySpeed(300);
  sc.line().sendAt(sec(1), std::string(40, 'Z'));
  std::string row2;
  sc.at(sec(1.51), [&] { row2 = sc.trimmedRow(2); });
  sc.run(sec(10));
  EXPECT_EQ(row2.size(), pick<size_t>(16, 40)) << row2;  // 30 a second from 1 s, or all at once
}

// ---- exit ----

TEST(CoreDifferences, ExitQuestionAnsweredWithAnotherKey) {
  Scenario sc;
  passStartUp(sc);
  sc.extendedKeyAt(sec(1), kAltX);
  sc.keyAt(sec(2), "q");
  sc.run(sec(30));
  // The full edition asks again (a second beep); the variant goes back to the terminal.
  EXPECT_EQ(beepsFrom(sc, sec(1)), pick(2, 1));
  EXPECT_EQ(sc.screenContains("===Proceed ..."), kVariant) << sc.dump();
}

TEST(CoreDifferences, ExitPath) {
  Scenario sc;
  passStartUp(sc);
  sc.extendedKeyAt(sec(1), kAltX);
  sc.keyAt(sec(2), "y");
  const std::optional<int> status = sc.run(sec(30));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  // The variant sends no "ATZ", keeps the screen and waits 50 ticks first.
  EXPECT_EQ(sentTextFrom(sc, sec(2)), pick("ATZ\r"s, ""s));
  EXPECT_EQ(sc.screenContains("(returning to DOS)"), kVariant) << sc.dump();
  if constexpr (kVariant) {
    EXPECT_GE(sc.now(), sec(2) + ticks(50));
  }
  EXPECT_FALSE(sc.platform().serial().isOpen());
}

// ---- settings ----

struct SettingCase {
  int line;  // line of quendix.def (1 is the marker)
  std::string full;
  std::string variant;
};

TEST(CoreDifferences, BuiltInSettingsWrittenOnAFirstRun) {
  Scenario sc;
  passStartUp(sc);
  sc.run();
  std::vector<std::string> lines;
  const std::string file = sc.readFile("quendix.def");
  for (size_t from = 0, to; (to = file.find("\r\n", from)) != std::string::npos; from = to + 2)
    lines.push_back(file.substr(from, to - from));
  ASSERT_EQ(lines.size(), 31u);
  const std::vector<SettingCase> rows{
      {13, R"("Replace #3","0")", R"("Replace #3","0")"},
      {14, R"("Pacing p=","")", R"("Pacing P=","")"},
      {15, R"("Logged drive","B:")", R"("Logged Drive","A:")"},
      {16, R"("Margin width","70")", R"("Margin Width","70")"},
      {17, R"("Screendump file","B:SCRNDUMP.QDX")", R"("Screendump File","A:SCRNDUMP.QDX")"},
      {18, R"("Redial delay","20")", R"("Redial Delay","20")"},
      {19, R"("Connect prompt","CONNECT")", R"("Connect Prompt","Connect")"},
      {20, R"("Line 25 help","Y")", R"("Line 25 help","Y")"},
  };
  for (const SettingCase& r : rows)
    EXPECT_EQ(lines[r.line - 1], pick(r.full, r.variant)) << "line " << r.line;
}

// ---- file prompt ----

TEST(CoreDifferences, FilePromptTakesAltKeyStringsOnlyInTheFullEdition) {
  Scenario sc;
  passStartUp(sc);
  sc.extendedKeyAt(sec(1), kSetAltKey);
  sc.keyAt(sec(2), "1");
  sc.typeAt(sec(3), "FOO");
  sc.keyAt(sec(4), "\r");
  sc.extendedKeyAt(sec(5), kAltV);
  sc.extendedKeyAt(sec(6), kAlt1);
  std::string promptRow;
  sc.at(sec(7), [&] { promptRow = sc.row(sc.screen().row()); });
  sc.run(sec(30));
  EXPECT_EQ(promptRow.find("specification:FOO") != std::string::npos, !kVariant) << sc.dump();
  EXPECT_TRUE(promptRow.find("specification:") != std::string::npos) << sc.dump();
}

TEST(CoreDifferences, ListingShowsFreeSpaceOnlyInTheFullEdition) {
  Scenario sc;
  passStartUp(sc);
  sc.writeFile("A.TXT", "a");
  sc.extendedKeyAt(sec(1), kAltV);
  sc.typeAt(sec(2), "?\r");
  sc.run(sec(30));
  EXPECT_EQ(sc.screenContains(" Drive Free Space = "), !kVariant) << sc.dump();
  EXPECT_TRUE(sc.screenContains("A       .TXT")) << sc.dump();
}

// ---- defaults editor ----

TEST(CoreDifferences, DefaultsEditorCancelText) {
  Scenario sc;
  passStartUp(sc);
  sc.extendedKeyAt(sec(1), kAltF);
  press(sc, sec(2), {kEsc, kEnter, "n"});
  sc.run(sec(30));
  const std::string text = pick("(Default Routine Cancelled)"s, "(default routine cancelled)"s);
  EXPECT_EQ(sc.text(21, 1, static_cast<int>(text.size())), text) << sc.dump();
}

TEST(CoreDifferences, DefaultsEditorInvalidParametersColumn) {
  Scenario sc;
  passStartUp(sc);
  sc.extendedKeyAt(sec(1), kAltF);
  press(sc, sec(2), {"1", "0", "0", "0", kEnter, kEsc, kEnter, "Y", "N"});
  sc.run(sec(30));
  const std::string text = "*** Invalid communications parameters. Try again.";
  EXPECT_EQ(sc.text(22, pick(31, 32), static_cast<int>(text.size())), text) << sc.dump();
}

}  // namespace
}  // namespace scenario

// ---- the status notice and the error rules, on their own ----

namespace {

using editions::kVariant;

TEST(CoreDifferences, StatusNoticeBar) {
  coretest::SessionFixture f;
  f.session().applied.hiColour = 14;
  core::showStatusNotice(f.session(), std::string(70, 'n') + "0123456789");  // 80 characters
  const std::string row = f.row(25);
  EXPECT_EQ(row[0], '\x10');
  // Full: blinking white triangles around 77 characters; variant: the
  // triangle in the highlight colour, 78 characters, no closing triangle.
  EXPECT_EQ(f.screen().cellAt(25, 1).attr, platform::makeAttr(kVariant ? 14 : 31, 0));
  EXPECT_EQ(row.substr(1, 78),
            kVariant ? std::string(70, 'n') + "01234567" : std::string(70, 'n') + "0123456\x11");
  EXPECT_EQ(f.screen().cellAt(25, 79).attr, kVariant ? platform::makeAttr(0, 7) : platform::makeAttr(31, 0));
}

// The non-recoverable path closes every file first in the variant, also
// for code 5 (which the full edition leaves open).
TEST(CoreDifferences, NonRecoverableCode5ClosesFilesOnlyInTheVariant) {
  coretest::SessionFixture f;
  f.openPort();
  EXPECT_THROW(core::endNonRecoverable(f.session(), 5, errors::Place::terminalReceive), core::ProgramExit);
  EXPECT_EQ(f.sim().serial().isOpen(), !editions::kVariant);
}

struct RuleCase {
  const char* name;
  int code;
  errors::Place place;
  errors::Decision full;
  errors::Decision variant;
};

class RuleDifferences : public ::testing::TestWithParam<RuleCase> {};

// The variant has no rules for the free-space probe, the Alt-key files and
// the redial read.
TEST_P(RuleDifferences, Decide) {
  const RuleCase& c = GetParam();
  EXPECT_EQ(errors::decide(c.code, c.place, {}), editions::kVariant ? c.variant : c.full);
}

using errors::Continuation;
using errors::Place;
using errors::Rule;

INSTANTIATE_TEST_SUITE_P(
    Rules, RuleDifferences,
    ::testing::Values(RuleCase{"FreeSpaceNotReady",
                               71,
                               Place::freeSpaceProbe,
                               {Rule::freeSpaceDiskNotReady, Continuation::freeSpaceEnd},
                               {Rule::defaultDriveFailed, Continuation::restartFromFunctionKeys}},
                      RuleCase{"FreeSpaceOther",
                               5,
                               Place::freeSpaceProbe,
                               {Rule::freeSpaceProbeFailed, Continuation::freeSpaceQuery},
                               {Rule::nonRecoverable, Continuation::nonRecoverable}},
                      RuleCase{"AltKeyLoad",
                               53,
                               Place::altKeyLoadOpen,
                               {Rule::altKeyLoadNotFound, Continuation::altKeyLoadAgain},
                               {Rule::nonRecoverable, Continuation::nonRecoverable}},
                      RuleCase{"AltKeySave",
                               53,
                               Place::altKeySaveOpen,
                               {Rule::altKeySaveNotFound, Continuation::altKeySaveAgain},
                               {Rule::nonRecoverable, Continuation::nonRecoverable}},
                      RuleCase{"RedialRead",
                               57,
                               Place::redialRead,
                               {Rule::deviceIoError, Continuation::redialEchoCheck},
                               {Rule::deviceIoError, Continuation::terminalLoop}},
                      RuleCase{"DefaultsReopen",
                               64,
                               Place::defaultsReopen,
                               {Rule::defaultsPortRefused, Continuation::defaultsEditorPrompt},
                               {Rule::defaultsPortRefused, Continuation::defaultsEditorPrompt}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
