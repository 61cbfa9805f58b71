// The forty function keys in the whole program: the key file at start-up,
// sending a key's string, and the function-key directory with its revise
// dialogue.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "keys/function_keys.h"
#include "keys/key_file.h"
#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"

namespace scenario {
namespace {

using namespace std::string_literals;

using namespace platform::scan;

// A key file holding the given keys (index 1-40 -> string).
std::string keyFileWith(const std::vector<std::pair<int, std::string>>& keys) {
  std::string image = keys::blankKeyFile();
  for (const auto& [index, text] : keys) image = keys::withKey(image, index, text);
  return image;
}

// Opens the directory at `at` and revises the key pressed as `fkey` with `answer` (then Enter).
void revise(Scenario& sc, Micros at, int fkey, std::string_view answer) {
  sc.extendedKeyAt(at, kAltK);
  sc.keyAt(at + ms(500), "r");
  sc.extendedKeyAt(at + ms(1000), fkey);
  sc.typeAt(at + ms(1500), answer);
  sc.keyAt(at + ms(1500) + ms(50) * static_cast<long long>(answer.size()), "\r");
  sc.keyAt(at + ms(4000), "x");
}

// The 33 columns of directory line n (1-10) after " n = ".
std::string shownKey(Scenario& sc, int n) { return sc.text(n + 4, 45, 33); }

TEST(FunctionKeys, TheFirstStartCreatesTheKeyFileByteForByte) {
  Scenario sc;
  sc.run(sec(1));
  const std::string file = sc.readFile("quendix.key");
  ASSERT_EQ(file.size(), 5248u);
  EXPECT_EQ(file.substr(0, 128), "INITIALIII" + std::string(118, ' '));
  for (int n = 1; n <= 40; ++n)
    EXPECT_EQ(file.substr(static_cast<size_t>(n) * 128, 128), std::string(126, ' ') + "\0\0"s) << n;
  EXPECT_FALSE(sc.fileExists("quendix.kbk"));
}

TEST(FunctionKeys, KeysLoadByTheirLengthAndADamagedRecordIsEmpty) {
  Scenario sc;
  std::string file = keyFileWith({{2, "second"}});
  // Key 1: the text ABCDEFG with length 5; key 3: a length of 300.
  file.replace(128, 128, "ABCDEFG" + std::string(119, ' ') + "\x05\x00"s);
  file.replace(3 * 128, 128, "DAMAGED" + std::string(119, ' ') + "\x2c\x01"s);
  sc.writeFile("quendix.key", file);
  sc.extendedKeyAt(sec(1), kF1);
  sc.extendedKeyAt(sec(2), kF1 + 2);
  sc.extendedKeyAt(sec(3), kF1 + 1);
  sc.run();
  EXPECT_EQ(sentFrom(sc, sec(1)), (Sends{{sec(1), "ABCDE"}, {sec(3), "second"}}));
  EXPECT_EQ(sc.readFile("quendix.key"), file);  // loading changes nothing
}

TEST(FunctionKeys, AForeignKeyFileIsKeptBeforeItIsInitialised) {
  Scenario sc;
  const std::string foreign = "NOT A KEY FILE, but someone's forty strings";
  sc.writeFile("quendix.key", foreign);
  sc.writeFile("quendix.kbk", "an older copy");
  sc.run(sec(1));
  EXPECT_EQ(sc.readFile("quendix.kbk"), foreign);
  EXPECT_EQ(sc.readFile("quendix.key"), keys::blankKeyFile());
}

TEST(FunctionKeys, AKeyEndingWithTheSubstituteIsStoredWithItsCrAndSentInOneWrite) {
  Scenario sc;
  revise(sc, sec(1), kF1, "HELLO}");
  std::string lineShown;
  sc.at(sec(4.2), [&] { lineShown = shownKey(sc, 1); });
  sc.extendedKeyAt(sec(6), kF1);
  sc.run();
  const std::string file = sc.readFile("quendix.key");
  ASSERT_EQ(file.size(), 5248u);
  EXPECT_EQ(file.substr(128, 128), "HELLO\r" + std::string(120, ' ') + "\x06\x00"s);
  EXPECT_EQ(lineShown, "HELLO}" + std::string(27, ' '));
  EXPECT_EQ(sentFrom(sc, sec(1)), (Sends{{sec(6), "HELLO\r"}}));
}

TEST(FunctionKeys, EnterAloneKeepsTheKeyAndABlankEmptiesIt) {
  struct Case {
    const char* name;
    std::string answer;
    std::string stored;  // the key afterwards
  };
  const Case cases[] = {
      {"Enter alone", "", "OLD\rTEXT"},
      {"a blank", " ", ""},
      {"a new string", "NEW", "NEW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario sc;
    // A record with padding that is not blanks: kept byte for byte when nothing changes.
    std::string file = keyFileWith({{1, "OLD\rTEXT"}});
    file.replace(128 + 20, 3, "xyz");
    sc.writeFile("quendix.key", file);
    revise(sc, sec(1), kF1, c.answer);
    sc.extendedKeyAt(sec(6), kF1);
    sc.run();
    const std::string after = sc.readFile("quendix.key");
    if (c.answer.empty()) {
      EXPECT_EQ(after, file);
    } else {
      EXPECT_EQ(after, keyFileWith({{1, c.stored}}));
    }
    const Sends expected = c.stored.empty() ? Sends{} : Sends{{sec(6), c.stored}};
    EXPECT_EQ(sentFrom(sc, sec(1)), expected);
  }
}

TEST(FunctionKeys, TheDirectoryWindowIsDrawnAsTabled) {
  Scenario sc;
  sc.writeFile("quendix.key",
               keyFileWith({{1, std::string(40, 'A')}, {2, "ESC\x1b[1m"}, {3, "LINE\r"}, {10, "ten"}}));
  std::string lines;
  for (int i = 1; i <= 20; ++i) lines += "line " + std::to_string(i) + "\r\n";
  sc.line().sendAt(ms(500), lines);
  sc.extendedKeyAt(sec(1), kAltJ);
  sc.run();
  EXPECT_EQ(sc.cell(1, 39).ch, 213);
  EXPECT_EQ(sc.text(1, 40, 38), std::string(38, '\xCD'));
  EXPECT_EQ(sc.cell(1, 78).ch, 184);
  EXPECT_EQ(sc.text(2, 39, 40), "\xB3     ===FUNCTION KEY DIRECTORY===     \xB3");
  EXPECT_EQ(sc.text(3, 39, 40), "\xB3               Func F1-10             \xB3");
  const uint8_t normal = platform::makeAttr(7, 0), high = platform::makeAttr(15, 0),
                rev = platform::makeAttr(0, 7);
  EXPECT_EQ(sc.cell(3, 55).attr, high);
  EXPECT_EQ(sc.cell(3, 59).attr, normal);
  EXPECT_EQ(sc.text(4, 39, 40),
            "\xB3"
            "F-   Input String" +
                std::string(21, ' ') + "\xB3");
  EXPECT_EQ(sc.cell(4, 40).attr, rev);
  EXPECT_EQ(sc.cell(4, 77).attr, rev);
  EXPECT_EQ(sc.cell(4, 78).attr, normal);
  // 33 characters of a longer string; ESC highlighted as "["; CR as the substitute.
  EXPECT_EQ(sc.text(5, 39, 42), "\xB3 1 = " + std::string(33, 'A') + "\xB3  ");
  EXPECT_EQ(sc.text(6, 45, 8), "ESC[[1m ");
  EXPECT_EQ(sc.cell(6, 48).attr, high);
  EXPECT_EQ(sc.cell(6, 49).attr, normal);
  EXPECT_EQ(sc.text(7, 45, 6), "LINE} ");
  EXPECT_EQ(sc.text(14, 39, 9),
            "\xB3"
            "10 = ten");
  EXPECT_EQ(sc.text(15, 39, 40), "\xC6" + std::string(38, '\xCD') + "\xB5");
  EXPECT_EQ(sc.text(16, 39, 40),
            "\xB3"
            "Press:  R to revise Func-F assignments\xB3");
  EXPECT_EQ(sc.text(17, 39, 40), "\xB3    F / B to page through directory   \xB3");
  EXPECT_EQ(sc.text(18, 39, 40), "\xB3        X to exit to terminal         \xB3");
  EXPECT_EQ(sc.text(19, 39, 40), "\xD4" + std::string(38, '\xCD') + "\xBE");
  EXPECT_EQ(sc.screen().row(), 16);
  EXPECT_EQ(sc.screen().col(), 46);
  // The blanks after the frame end at column 80: the next rows' column 1 is untouched.
  EXPECT_EQ(sc.text(17, 1, 7), "line 16");
  EXPECT_EQ(sc.text(20, 1, 7), "line 19");
}

TEST(FunctionKeys, PagingWrapsAndThePageIsKeptBetweenVisits) {
  Scenario sc;
  std::vector<std::string> names;
  auto pageName = [&] { names.push_back(sc.text(3, 55, 4)); };
  sc.extendedKeyAt(sec(1), kAltK);
  sc.at(sec(1.5), pageName);
  sc.keyAt(sec(2), "b");  // 1 -> 4
  sc.at(sec(2.5), pageName);
  sc.keyAt(sec(3), "f");  // 4 -> 1
  sc.at(sec(3.5), pageName);
  sc.keyAt(sec(4), "F");  // 1 -> 2
  sc.at(sec(4.5), pageName);
  sc.keyAt(sec(5), "q");  // beeps, nothing else
  sc.keyAt(sec(6), "X");
  sc.at(sec(6.5), [&] { names.push_back(sc.text(16, 40, 14)); });
  sc.extendedKeyAt(sec(7), kAltK);
  sc.at(sec(7.5), pageName);
  sc.run();
  EXPECT_EQ(names, (std::vector<std::string>{"Func", "Ctrl", "Func", " Alt", "===Proceed ...", " Alt"}));
  EXPECT_EQ(sc.text(16, 40, 38), "Press:  R to revise  Alt-F assignments");
}

TEST(FunctionKeys, FKeysFollowThePageShownAndOtherGroupsAreDirect) {
  struct Case {
    const char* name;
    int pageForward;  // F presses before R
    int key;
    int index;
    std::string label;
    std::string page;  // the page shown
  };
  const Case cases[] = {
      {"F3 on page 3", 2, kF3, 23, "Shft-F 3", "Shft"},
      {"Ctrl-F3 on page 1", 0, kCtrlF3, 33, "Ctrl-F 3", "Func"},
      {"Shift-F3 on page 2", 1, kShiftF3, 23, "Shft-F 3", " Alt"},
      {"Alt-F10 on page 1", 0, 113, 20, " Alt-F 10", "Func"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario sc;
    sc.extendedKeyAt(sec(1), kAltK);
    for (int i = 0; i < c.pageForward; ++i) sc.keyAt(sec(1.2) + ms(100) * i, "f");
    sc.keyAt(sec(2), "r");
    sc.keyAt(sec(2.5), "z");            // a one-character key other than X beeps
    sc.extendedKeyAt(sec(2.7), kHome);  // so does Home
    sc.extendedKeyAt(sec(3), c.key);
    std::string prompt, help21, help22, help23;
    sc.at(sec(3.5), [&] {
      prompt = sc.trimmedRow(16);
      help21 = sc.trimmedRow(21);
      help22 = sc.trimmedRow(22);
      help23 = sc.trimmedRow(23);
    });
    sc.typeAt(sec(4), "Q");
    sc.keyAt(sec(5), "\r");
    sc.run();
    EXPECT_EQ(prompt, "New input string for " + c.label + ":");
    EXPECT_EQ(help21, "Use } as substitute for carriage returns");
    EXPECT_EQ(help22, "       \x11\xC4\xD9 to leave key unchanged");
    EXPECT_EQ(help23, "<space>\x11\xC4\xD9 to clear key");
    EXPECT_EQ(sc.readFile("quendix.key"), keyFileWith({{c.index, "Q"}}));
    // Back in the directory on the same page.
    EXPECT_EQ(sc.text(3, 55, 4), c.page);
  }
}

TEST(FunctionKeys, TheReviseScreenReplacesTheLowerScreen) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltK);
  sc.keyAt(sec(2), "r");
  std::string before16;
  int row = 0, col = 0;
  sc.at(sec(2.5), [&] {
    before16 = sc.text(16, 39, 40);
    row = sc.screen().row();
    col = sc.screen().col();
  });
  sc.extendedKeyAt(sec(3), kF1);
  sc.run();
  EXPECT_EQ(before16,
            "\xB3"
            "Press Func. key to revise:" +
                std::string(12, ' ') + "\xB3");
  EXPECT_EQ(row, 16);
  EXPECT_EQ(col, 66);
  EXPECT_EQ(sc.row(15), std::string(80, '\xCD'));
  EXPECT_EQ(sc.row(20), std::string(80, '\xC4'));
  EXPECT_EQ(sc.text(17, 1, 1), "\x10");
  for (int r : {18, 19, 24}) EXPECT_EQ(sc.trimmedRow(r), "") << r;
  EXPECT_EQ(sc.screen().row(), 17);
  EXPECT_EQ(sc.screen().col(), 2);
}

TEST(FunctionKeys, ExitShowsProceedAndPutsTheCursorBack) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltK);
  sc.keyAt(sec(2), "r");
  sc.keyAt(sec(3), "x");
  sc.run();
  EXPECT_EQ(sc.text(16, 39, 40), "\xB3===Proceed ..." + std::string(24, ' ') + "\xB3");
  EXPECT_EQ(sc.text(18, 39, 40), "\xB3" + std::string(38, ' ') + "\xB3");
  EXPECT_EQ(sc.screen().row(), 2);
  EXPECT_EQ(sc.screen().col(), 1);
}

TEST(FunctionKeys, KeysGoThroughTheTypedTextPath) {
  // Local echo shows the string; in split-screen mode it lands on the input line.
  Scenario sc;
  sc.writeFile("quendix.key", keyFileWith({{1, "AB"}, {17, "IBM"}, {18, "macro8"}, {16, "macro6"}}));
  sc.extendedKeyAt(sec(1), kAltE);
  sc.extendedKeyAt(sec(2), kF1);
  std::string echoed;
  sc.at(sec(2.5), [&] { echoed = sc.text(sc.screen().row(), 1, sc.screen().col() - 1); });
  sc.extendedKeyAt(sec(3), kAltE);
  sc.extendedKeyAt(sec(4), kCtrlHome);
  sc.extendedKeyAt(sec(5), kF1);
  std::string inputLine;
  sc.at(sec(5.5), [&] { inputLine = sc.trimmedRow(25); });
  sc.extendedKeyAt(sec(6), kCtrlHome);
  // IBM 3101 mode: Alt-F8 sends the 3101 code, Alt-F6 still its string.
  sc.extendedKeyAt(sec(7), kAltO);
  sc.extendedKeyAt(sec(8), kAltF8);
  sc.extendedKeyAt(sec(9), kAltF6);
  sc.run();
  EXPECT_EQ(echoed, "AB");
  EXPECT_EQ(inputLine, "AB");
  EXPECT_EQ(sentFrom(sc, sec(1)), (Sends{{sec(2), "AB"}, {sec(8), "\x04"}, {sec(9), "macro6"}}));
}

class FilePromptIn3101Mode : public ::testing::TestWithParam<int> {};

// At the file prompt Alt-F7..Alt-F10 enter their strings in IBM 3101 mode
// too; the 3101 codes are for the line only.
TEST_P(FilePromptIn3101Mode, AltF7ToF10EnterTheirStrings) {
  const int code = GetParam();
  const std::string name = "fkey" + std::to_string(code - 103) + ".txt";
  Scenario sc;
  sc.writeFile("quendix.key", keyFileWith({{*keys::functionKeyIndex(code), name}}));
  sc.extendedKeyAt(sec(1), kAltO);
  sc.extendedKeyAt(sec(2), kAltV);  // view a file
  sc.extendedKeyAt(sec(3), code);
  sc.run(sec(5));
  EXPECT_TRUE(sc.screenContains("   specification:" + name)) << sc.dump();
}

INSTANTIATE_TEST_SUITE_P(FunctionKeys, FilePromptIn3101Mode, ::testing::Values(110, 111, 112, 113),
                         [](const auto& info) { return "AltF" + std::to_string(info.param - 103); });

TEST(FunctionKeys, ACrashDuringAKeyWriteLeavesTheOldOrTheNewFile) {
  // The write fails after `after` successful writes of the 41 records; 41 is
  // the flush and rename at the end.
  for (int after : {0, 1, 20, 40, 41}) {
    SCOPED_TRACE(after);
    Scenario sc;
    const std::string old = keyFileWith({{1, "OLD"}, {5, "five"}});
    sc.writeFile("quendix.key", old);
    sc.at(sec(1.2),
          [&] { sc.files().setFault(61, platform::PosixFileSystem::FaultOn::Write, false, after); });
    sc.extendedKeyAt(sec(1), kAltK);
    sc.keyAt(sec(2), "r");
    sc.extendedKeyAt(sec(3), kF1);
    sc.typeAt(sec(4), "NEW\r");
    sc.extendedKeyAt(sec(8), kF1);
    sc.run();
    EXPECT_EQ(sc.readFile("quendix.key"), old);
    EXPECT_TRUE(sc.screenContains("===DISK IS FULL===")) << sc.dump();
    EXPECT_EQ(sentFrom(sc, sec(1)), (Sends{{sec(8), "OLD"}}));
    // No temporary file is left behind.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(sc.dir())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2);  // quendix.def and quendix.key
  }
  Scenario sc;
  revise(sc, sec(1), kF1, "NEW");
  sc.run();
  EXPECT_EQ(sc.readFile("quendix.key"), keyFileWith({{1, "NEW"}}));
}

TEST(FunctionKeys, AWriteProtectedDiskAtTheFirstStartAsksAndTriesAgain) {
  std::string settings;
  {
    Scenario first;
    first.run(sec(1));
    settings = first.readFile("quendix.def");
  }
  Scenario sc;
  sc.writeFile("quendix.def", settings);
  // Reading the settings opens one file; creating the key file is the next.
  sc.files().setFault(70, platform::PosixFileSystem::FaultOn::Open, false, 1);
  sc.keyAt(sec(2), " ");
  sc.run();
  EXPECT_TRUE(sc.screenContains("===Proceed ...")) << sc.dump();
  EXPECT_FALSE(sc.screenContains("Correct and hit any key")) << sc.dump();  // cleared after the key
  EXPECT_EQ(sc.readFile("quendix.key"), keys::blankKeyFile());
}

// A key file that may be read but not written (read-only, or in a read-only
// directory): start-up reads it and goes on; a revised key holds for the
// run and the window says the file was not written.
TEST(FunctionKeys, AReadOnlyKeyFileIsReadAndARevisedKeyHoldsForTheRun) {
  Scenario sc;
  const std::string mine = keyFileWith({{1, "OLD"}, {2, "two"}});
  sc.writeFile("quendix.key", mine);
  {
    Scenario first;  // a settings file, so start-up writes nothing
    first.run(sec(1));
    sc.writeFile("quendix.def", first.readFile("quendix.def"));
  }
  sc.files().setFault(platform::err::kWriteProtected, platform::PosixFileSystem::FaultOn::OpenWrite, true);
  sc.extendedKeyAt(sec(1), kF1 + 1);
  revise(sc, sec(2), kF1, "NEW");
  std::string note;
  sc.at(sec(5), [&] { note = sc.trimmedRow(21) + "|" + sc.trimmedRow(22); });
  sc.extendedKeyAt(sec(8), kF1);
  EXPECT_FALSE(sc.run().has_value());
  EXPECT_FALSE(sc.screenContains("Correct and hit any key")) << sc.dump();
  EXPECT_EQ(note,
            "*** quendix.key could not be written (Disk Write Protect);|    Func-F 1 is changed until the "
            "program ends.");
  EXPECT_EQ(sentFrom(sc, sec(1)), (Sends{{sec(1), "two"}, {sec(8), "NEW"}}));
  EXPECT_EQ(sc.readFile("quendix.key"), mine);
  EXPECT_EQ(sc.line().opens(), 1);  // never restarted: the call stays up
}

// A key file that cannot be read at all (a FIFO, a directory) is left alone;
// the keys start empty and start-up says so.
TEST(FunctionKeys, AKeyFileThatCannotBeReadIsLeftAloneAndSaid) {
  Scenario sc;
  ASSERT_EQ(::mkfifo((sc.dir() / "quendix.key").c_str(), 0600), 0);
  EXPECT_FALSE(sc.run().has_value());
  EXPECT_EQ(std::filesystem::status(sc.dir() / "quendix.key").type(), std::filesystem::file_type::fifo);
  EXPECT_TRUE(sc.screenContains("*** quendix.key could not be read (")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===Proceed ...")) << sc.dump();
}

TEST(FunctionKeys, AKeptForeignKeyFileIsAnnounced) {
  Scenario sc;
  sc.writeFile("quendix.key", "NOT A KEY FILE");
  EXPECT_FALSE(sc.run().has_value());
  EXPECT_EQ(sc.readFile("quendix.kbk"), "NOT A KEY FILE");
  EXPECT_TRUE(sc.screenContains("*** Your old quendix.key was kept as")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("quendix.kbk")) << sc.dump();
}

}  // namespace
}  // namespace scenario
