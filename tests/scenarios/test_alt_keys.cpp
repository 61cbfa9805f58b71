// The temporary Alt keys in the whole program: setting one on row 25 with
// Shift-Tab while received text keeps arriving, the strip, sending, and the
// Alt-U / Alt-I files.
#include <gtest/gtest.h>

#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"

namespace scenario {
namespace {

using namespace std::string_literals;

using namespace platform::scan;

// Sets Alt-<digit> at `at`: Shift-Tab, the digit, the text typed 20 ms apart, Enter.
void setAltKey(Scenario& sc, Micros at, char digit, std::string_view text) {
  // Enter comes right after the last character. For "OLD" at 1 s, Enter lands at 1.26 s; for empty
  // text it lands at 1.2 s, so the field is left untouched.
  sc.extendedKeyAt(at, kShiftTab);
  sc.keyAt(at + ms(100), std::string(1, digit));
  sc.typeAt(at + ms(200), text, ms(20));
  sc.keyAt(at + ms(200) + ms(20) * static_cast<long long>(text.size()), "\r");
}

// Answers a file prompt at `at` with `name` and Enter.
void answer(Scenario& sc, Micros at, std::string_view name) {
  // The Enter is typed as one more character, 20 ms after the name's last letter.
  sc.typeAt(at, std::string(name) + "\r", ms(20));
}

// This is the ordinary row 25, compared only over its first 77 columns.
const std::string kHelp = " ^PrtSc=prnt PgUp=tran PgDn=recv V=view D=dial E=echo M=mesg X=exit HOME=Help";

TEST(AltKeys, ShiftTabTakesADigitTheTextAndEnterAndTheKeySendsIt) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kShiftTab);
  std::string prompt, field;
  int promptCol = 0, typingCol = 0;
  sc.at(sec(1.5), [&] {
    prompt = sc.text(25, 1, 19);
    promptCol = sc.screen().col();
  });
  // The rejected letter must not end the prompt; the "3" at 3 s is still taken as the digit.
  sc.keyAt(sec(2), "a");  // a letter beeps and the digit is still awaited
  sc.keyAt(sec(3), "3");
  sc.typeAt(sec(4), "HI");
  sc.at(sec(4.5), [&] {
    field = sc.text(25, 1, 21);
    typingCol = sc.screen().col();
  });
  sc.keyAt(sec(5), "\r");
  sc.extendedKeyAt(sec(6), kAlt3);
  // Alt-1 is pressed at 7 s, yet the check below expects a single write at 6 s, because an empty
  // key sends nothing.
  sc.extendedKeyAt(sec(7), kAlt1);  // empty: nothing
  sc.run();
  EXPECT_EQ(prompt, "  set Alt-(1-0):  \xB5");
  EXPECT_EQ(promptCol, 17);
  EXPECT_EQ(field, "\x10\x10\x10\x10\x10 Alt- 3 \xC6HI    \xB5");
  EXPECT_EQ(typingCol, 17);
  EXPECT_EQ(sentFrom(sc, sec(1)), (Sends{{sec(6), "HI"}}));
  // The strip replaced the ordinary row 25; the cursor is back in the window.
  EXPECT_EQ(sc.text(25, 1, 24), "1       2       3HI     ");
  EXPECT_EQ(sc.screen().row(), 2);
  EXPECT_EQ(sc.screen().col(), 1);
}

TEST(AltKeys, EnterAloneKeepsTheKeyAndABlankEmptiesIt) {
  Scenario sc;
  setAltKey(sc, sec(1), '3', "OLD");
  // This Enter lands at 2.2 s, before the strip is sampled at 2.9 s, so key 3 still shows OLD. The
  // single blank set at 3 s then empties the key, and Alt-3 at 5 s sends nothing.
  setAltKey(sc, sec(2), '3', "");  // Enter at once
  std::string keptStrip;
  sc.at(sec(2.9), [&] { keptStrip = sc.text(25, 17, 8); });
  setAltKey(sc, sec(3), '3', " ");
  sc.extendedKeyAt(sec(5), kAlt3);
  sc.run();
  EXPECT_EQ(keptStrip, "3OLD    ");
  EXPECT_EQ(sc.row(25).substr(0, 77), kHelp);  // the only key gone: the ordinary row is back
  EXPECT_EQ(sentFrom(sc, sec(1)), Sends{});
}

// The 51 keys, 10 ms apart from 2 s, end at 2.5 s. The first Enter trims the field to 49 and shows
// the notice. The second Enter stores the key, and Alt-5 (kAlt1 + 4) sends it.
TEST(AltKeys, FiftyOneCharactersAreCutTo49WithANotice) {
  Scenario sc;
  const std::string typed(51, 'k');
  sc.extendedKeyAt(sec(1), kShiftTab);
  sc.keyAt(sec(1.1), "5");
  sc.typeAt(sec(2), typed, ms(10));
  sc.keyAt(sec(3), "\r");  // cuts, does not store
  std::string row25;
  sc.at(sec(3.5), [&] { row25 = sc.row(25); });
  sc.keyAt(sec(4), "\r");
  sc.extendedKeyAt(sec(5), kAlt1 + 4);
  sc.run();
  // The field occupies columns 15 to 63 and the notice columns 64 to 79.
  EXPECT_EQ(row25.substr(14, 49), std::string(49, 'k'));
  EXPECT_EQ(row25.substr(63, 16), " \xB5(max 50 chrs.)");
  EXPECT_EQ(sentFrom(sc, sec(1)), (Sends{{sec(5), std::string(49, 'k')}}));
}

// "}" is the CR substitute: it is sent as "\r" but shown as "}". Each key takes 8 strip columns,
// its digit followed by 7 characters. Key 0 starts at column 73, and because column 80 stays
// unwritten it shows only 6 characters. In that strip the digit is drawn normal, the text
// reversed, and the control character as a highlighted letter.
TEST(AltKeys, TheSubstituteStoresACrAndTheStripShowsSevenOrSixCharacters) {
  Scenario sc;
  setAltKey(sc, sec(1), '1', "HELLO}");
  setAltKey(sc, sec(2), '0', "0123456789");
  setAltKey(sc, sec(3), '2',
            "A\x01"
            "B");  // Ctrl-A
  sc.extendedKeyAt(sec(4), kAlt1);
  sc.extendedKeyAt(sec(5), kAlt0);
  sc.run();
  EXPECT_EQ(sentFrom(sc, sec(1)), (Sends{{sec(4), "HELLO\r"}, {sec(5), "0123456789"}}));
  const std::string row = sc.row(25);
  EXPECT_EQ(row.substr(0, 8), "1HELLO} ");
  EXPECT_EQ(row.substr(8, 8), "2AAB    ");
  EXPECT_EQ(row.substr(72, 7), "0012345");
  const uint8_t normal = platform::makeAttr(7, 0), rev = platform::makeAttr(0, 7),
                high = platform::makeAttr(15, 7);
  EXPECT_EQ(sc.cell(25, 1).attr, normal);
  EXPECT_EQ(sc.cell(25, 2).attr, rev);
  EXPECT_EQ(sc.cell(25, 11).attr, high);  // Ctrl-A as a highlighted "A"
  EXPECT_EQ(sc.cell(25, 80).ch, ' ');     // column 80 is never written
  EXPECT_EQ(sc.cell(25, 80).attr, normal);
}

// One line arrives at 1.5 s while the digit is awaited and another at 2.5 s between typed keys.
// The sample at 2.7 s checks that the text was shown and that the cursor went back to column 17 of
// row 25. Alt-7 is kAlt1 + 6.
TEST(AltKeys, ReceivedTextKeepsAppearingWhileAKeyIsSet) {
  Scenario sc;
  sc.line().sendAt(sec(1.5), "while waiting\r\n");
  sc.line().sendAt(sec(2.5), "while typing\r\n");
  sc.extendedKeyAt(sec(1), kShiftTab);
  sc.keyAt(sec(2), "7");
  sc.typeAt(sec(2.2), "AB");
  sc.typeAt(sec(3), "C\r");
  sc.extendedKeyAt(sec(4), kAlt1 + 6);
  bool waitingShown = false;
  int colAfterText = 0;
  sc.at(sec(2.7), [&] {
    colAfterText = sc.screen().col();
    waitingShown = sc.screenContains("while typing");
  });
  sc.run();
  EXPECT_TRUE(sc.screenContains("while waiting")) << sc.dump();
  EXPECT_TRUE(waitingShown) << sc.dump();
  EXPECT_EQ(colAfterText, 17);  // back on row 25 after the text
  // The typed keys went to the editor, not to the line.
  EXPECT_EQ(sentFrom(sc, sec(1)), (Sends{{sec(4), "ABC"}}));
}

// The saved file has one quoted line per key with CRLF. A quote inside an item is doubled, "}" is
// kept as typed, empty keys are written as "", and the file ends with Ctrl-Z. Keys 1 and 2 are
// changed after saving, so the sends at 12 s show that loading restored them. The tenth press, at
// 12.9 s, is Alt-0.
TEST(AltKeys, SaveAndLoadRoundTripWithTheSubstituteAndAQuote) {
  Scenario sc;
  setAltKey(sc, sec(1), '1', "A}B");
  setAltKey(sc, sec(2), '2', "say \"hi\"");
  setAltKey(sc, sec(3), '0', "last");
  sc.extendedKeyAt(sec(4), kAltU);
  answer(sc, sec(5), "keys.alt");
  std::string savedScreen;
  sc.at(sec(6), [&] { savedScreen = sc.dump(); });
  setAltKey(sc, sec(7), '1', "changed");
  setAltKey(sc, sec(8), '2', " ");
  sc.extendedKeyAt(sec(9), kAltI);
  answer(sc, sec(10), "keys.alt");
  for (int i = 0; i < 10; ++i) sc.extendedKeyAt(sec(12) + ms(100) * i, kAlt1 + i);
  sc.run();
  EXPECT_EQ(sc.readFile("keys.alt"),
            "\"A}B\"\r\n\"say "
            "\"\"hi\"\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"last\"\r\n\x1a");
  EXPECT_NE(savedScreen.find("Alt- 1  = A}B"), std::string::npos) << savedScreen;
  EXPECT_NE(savedScreen.find("Alt- 2  = say \"hi\""), std::string::npos) << savedScreen;
  EXPECT_NE(savedScreen.find("Alt- 10  = last"), std::string::npos) << savedScreen;
  EXPECT_NE(savedScreen.find("Alt-1 THRU Alt-0 SAVED INTO:keys.alt"), std::string::npos) << savedScreen;
  EXPECT_TRUE(sc.screenContains("Alt-1 THRU Alt-0 LOADED FROM:keys.alt")) << sc.dump();
  EXPECT_EQ(sentFrom(sc, sec(12)),
            (Sends{{sec(12), "A\rB"}, {sec(12.1), "say \"hi\""}, {sec(12.9), "last"}}));
}

// The long item is 49 x's, a "}" and 10 y's. The expected key is 49 x's plus CR, so the substitute
// is turned into a CR before the cut. A file with fewer than ten items empties the remaining keys,
// including the "before" set on key 9, and shows the notice.
TEST(AltKeys, LoadingAFileOfTheWrittenFormAndItsEdgeCases) {
  struct Case {
    const char* name;
    std::string file;
    std::array<std::string, 10> keys;
    bool shortNotice;
  };
  const std::string longItem = std::string(49, 'x') + "}" + std::string(10, 'y');
  const Case cases[] = {
      {"ten plain lines",
       "\"1\"\r\n\"2\"\r\n\"3\"\r\n\"4\"\r\n\"5\"\r\n\"6\"\r\n\"7\"\r\n\"8\"\r\n\"9\"\r\n\"0\"\r\n\x1a",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
       false},
      {"an item longer than 50 is cut after the substitutes became CRs",
       "\"" + longItem + "\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\x1a",
       {std::string(49, 'x') + "\r"},
       false},
      {"three items", "\"a\"\r\n\"b}\"\r\n\"c\"\r\n\x1a", {"a", "b\r", "c"}, true},
      {"an empty file", "", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario sc;
    sc.writeFile("in.alt", c.file);
    setAltKey(sc, sec(1), '9', "before");
    sc.extendedKeyAt(sec(2), kAltI);
    answer(sc, sec(3), "in.alt");
    for (int i = 0; i < 10; ++i) sc.extendedKeyAt(sec(5) + ms(100) * i, kAlt1 + i);
    sc.run();
    // Only non-empty keys are expected, at the time their Alt key was pressed, since empty keys
    // send nothing.
    Sends expected;
    for (int i = 0; i < 10; ++i)
      if (!c.keys[static_cast<size_t>(i)].empty())
        expected.push_back({sec(5) + ms(100) * i, c.keys[static_cast<size_t>(i)]});
    EXPECT_EQ(sentFrom(sc, sec(5)), expected);
    EXPECT_EQ(sc.screenContains("keys; the rest are empty==="), c.shortNotice) << sc.dump();
    EXPECT_TRUE(sc.screenContains("Alt-1 THRU Alt-0 LOADED FROM:in.alt")) << sc.dump();
  }
}

TEST(AltKeys, AMissingFileIsReportedAndTheNameAskedAgain) {
  Scenario sc;
  sc.writeFile("there.alt",
               "\"x\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\x1a");
  sc.extendedKeyAt(sec(1), kAltI);
  answer(sc, sec(2), "nothere.alt");
  std::string afterMissing;
  sc.at(sec(2.9), [&] { afterMissing = sc.dump(); });
  answer(sc, sec(3), "there.alt");
  sc.extendedKeyAt(sec(5), kAlt1);
  sc.run();
  EXPECT_NE(afterMissing.find("===File NOT FOUND==="), std::string::npos) << afterMissing;
  const size_t notFound = afterMissing.find("===File NOT FOUND===");
  // Searching from the notice's position checks that the load prompt is shown again after it, not
  // only before it.
  EXPECT_NE(afterMissing.find("SPECIFY FILENAME TO LOAD FROM === :", notFound), std::string::npos)
      << afterMissing;
  EXPECT_EQ(sentFrom(sc, sec(5)), (Sends{{sec(5), "x"}}));
}

// The parameter is the scan code of Alt-U (save) or Alt-I (load).
class AltKeyBadName : public ::testing::TestWithParam<int> {};

// A malformed name at Alt-U or Alt-I says why and asks again, as the file
// prompt does (it used to end the program with error 64).
TEST_P(AltKeyBadName, SaysWhyAndAsksAgain) {
  Scenario sc;
  const bool save = GetParam() == kAltU;
  sc.writeFile("good.alt",
               "\"x\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\x1a");
  sc.extendedKeyAt(sec(1), GetParam());
  answer(sc, sec(2), "a*b");
  std::string afterBad;
  sc.at(sec(2.9), [&] { afterBad = sc.dump(); });
  answer(sc, sec(3), "good.alt");
  const std::optional<int> status = sc.run();
  // run returns a value only when the program exits. Having none means it kept running until the
  // script ran out.
  EXPECT_FALSE(status.has_value()) << "the program ended with " << status.value_or(0) << "\n" << sc.dump();
  const size_t why = afterBad.find("*** Not a valid file name. Try again.");
  EXPECT_NE(why, std::string::npos) << afterBad;
  EXPECT_NE(afterBad.find(
                save ? "SPECIFY FILENAME TO SAVE INTO === :" : "SPECIFY FILENAME TO LOAD FROM === :", why),
            std::string::npos)
      << afterBad;
  EXPECT_TRUE(sc.screenContains(save ? "Alt-1 THRU Alt-0 SAVED INTO:good.alt"
                                     : "Alt-1 THRU Alt-0 LOADED FROM:good.alt"))
      << sc.dump();
}

// The instances are named Save and Load after the scan code.
INSTANTIATE_TEST_SUITE_P(AltKeys, AltKeyBadName, ::testing::Values(kAltU, kAltI),
                         [](const auto& info) { return std::string(info.param == kAltU ? "Save" : "Load"); });

TEST(AltKeys, AnEmptyNameCancelsAndSavingIntoAMissingDirectoryAsksAgain) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltU);
  sc.keyAt(sec(2), "\r");
  std::string cancelled;
  sc.at(sec(2.5), [&] { cancelled = sc.dump(); });
  sc.extendedKeyAt(sec(3), kAltU);
  // Drive B maps to the temporary directory, which has no NODIR subdirectory. Saving reports the
  // file as not found and asks again, and the Enter at 5 s then cancels that second prompt.
  answer(sc, sec(4), "B:\\NODIR\\K.ALT");
  sc.keyAt(sec(5), "\r");
  sc.run();
  EXPECT_NE(cancelled.find("SPECIFY FILENAME TO SAVE INTO === :"), std::string::npos) << cancelled;
  EXPECT_NE(cancelled.find("===CANCELLED==="), std::string::npos) << cancelled;
  EXPECT_TRUE(sc.screenContains("===File NOT FOUND===")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===CANCELLED===")) << sc.dump();
}

TEST(AltKeys, WithoutASubstituteCarriageReturnsStayInTheFile) {
  std::string def;
  {
    // A short first run makes the program write its default quendix.def, which is edited below to
    // make the CR substitute empty.
    Scenario first;
    first.run(sec(1));
    def = first.readFile("quendix.def");
  }
  const size_t at = def.find("\"C/R subst.\",\"}\"");
  ASSERT_NE(at, std::string::npos) << def;
  def.replace(at, 18, "\"C/R subst.\",\"\"");
  Scenario sc;
  sc.writeFile("quendix.def", def);
  // Without a substitute, a raw CR inside quotes loads as a CR and "}" is an ordinary character.
  // Saving must then write the same bytes back.
  std::string file = "\"A\rB\"\r\n\"x}y\"\r\n";
  for (int i = 0; i < 8; ++i) file += "\"\"\r\n";
  file += "\x1a";
  sc.writeFile("in.alt", file);
  sc.extendedKeyAt(sec(1), kAltI);
  answer(sc, sec(2), "in.alt");
  sc.extendedKeyAt(sec(3), kAlt1);
  sc.extendedKeyAt(sec(4), kAlt1 + 1);
  sc.extendedKeyAt(sec(5), kAltU);
  answer(sc, sec(6), "out.alt");
  sc.run();
  EXPECT_EQ(sentFrom(sc, sec(3)), (Sends{{sec(3), "A\rB"}, {sec(4), "x}y"}}));
  EXPECT_EQ(sc.readFile("out.alt"), file);
}

}  // namespace
}  // namespace scenario
