// The dialing directory, dialing, the redial loop and the call timer in the
// whole program on the simulated platform: the directory file's bytes, the
// screens and dialogues, the bytes sent to a scripted modem and their
// virtual times.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "dialing/directory_file.h"
#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"
#include "settings/defaults.h"

namespace scenario {
namespace {

using dialing::DirectoryEntry;

using namespace platform::scan;
const Micros T = sec(1);  // the first command key is pressed here

// Adds n ticks, converted to microseconds, to t; n may be fractional, so after(Q, 18.5) is Q plus
// eighteen and a half ticks, the spacing of the redial steps traced below.
Micros after(Micros t, double n) { return t + platform::toMicros(platform::Ticks(n)); }

// A Hayes modem on the simulated line: it echoes each command line as it
// arrives (CR LF after it) and answers lines starting with "AT" through
// `answer` ("" = nothing) 20 ms later.
class Modem {
 public:
  using Answer = std::function<std::string(const std::string& command)>;
  // The receive callback keeps `this`, so a Modem must stay where it was built and outlive the
  // scenario's run; each test declares it on the stack before calling run().
  Modem(Scenario& sc, Answer answer = {}) : sc_(sc), answer_(std::move(answer)) {
    sc_.line().onReceive([this](std::string_view bytes) { received(bytes); });
  }
  // Every CR-terminated line the program sent, in order and without the CR, including lines that
  // are not commands, such as the abort "A".
  std::vector<std::string> lines;

 private:
  // Bytes may arrive in several chunks; line_ keeps the unfinished line between calls, so a
  // command written in pieces is still echoed and answered once, when its CR arrives.
  void received(std::string_view bytes) {
    for (char c : bytes) {
      if (c != '\r') {
        line_ += c;
        continue;
      }
      lines.push_back(line_);
      // Only lines beginning with "AT" get the echo and an answer; the echo goes out 5 ms after
      // the CR arrives and the answer 20 ms after it, so the answer always follows the echo.
      if (line_.rfind("AT", 0) == 0) {
        sc_.line().sendAfter(ms(5), line_ + "\r\n");
        if (answer_) {
          const std::string a = answer_(line_);
          // An empty answer sends nothing after the echo, which leaves the redial loop with no
          // result to read.
          if (!a.empty()) sc_.line().sendAfter(ms(20), a + "\r\n");
        }
      }
      // Cleared at each CR, so the next line starts empty even when it arrives in the same chunk.
      line_.clear();
    }
  }
  Scenario& sc_;
  Answer answer_;
  std::string line_;
};

// The time of the first chunk sent from `from` on that equals `bytes`.
std::optional<Micros> sentAt(Scenario& sc, Micros from, const std::string& bytes, int nth = 1) {
  // Each chunk must equal `bytes` whole; nth counts the matching chunks down, so nth = 2 gives the
  // time of the second identical send, and fewer matches give nullopt.
  for (const auto& c : sentFrom(sc, from))
    if (c.bytes == bytes && --nth == 0) return c.at;
  return std::nullopt;
}

// An entry with the given name, number and parameters; the rest as a new file has it.
DirectoryEntry entry(std::string name, std::string number, std::string baud = " 300",
                     std::string parity = "E", std::string dataBits = "7") {
  // Starts from the empty entry so stop bits, echo, messages, stripping and pacing stay at a new
  // file's values; the default baud " 300" keeps the four-character width of the record's baud
  // field.
  DirectoryEntry e = dialing::emptyEntry();
  e.name = dialing::leftIn(name, 24);
  e.setNumber(number);
  e.baud = baud;
  e.parity = parity;
  e.dataBits = dataBits;
  return e;
}

// Writes quendix.dir: header strings and the given entries over empty ones.
void writeDirectory(Scenario& sc, const std::vector<std::pair<int, DirectoryEntry>>& entries,
                    std::string plus = "9,", std::string minus = "1-800-", std::string command = "ATDT") {
  // Records 1-4 in order: the marker, then the dialing command, the "+" string and the "-" string,
  // each stored as a header entry; the entries follow as records 5-64.
  std::string bytes =
      dialing::recordOf(dialing::markerEntry()) + dialing::recordOf(dialing::headerEntry(command)) +
      dialing::recordOf(dialing::headerEntry(plus)) + dialing::recordOf(dialing::headerEntry(minus));
  // Always writes all 60 entries, so the file is 64 records; a number given twice takes the later
  // pair, and numbers outside 1-60 never match and are dropped.
  for (int n = 1; n <= 60; ++n) {
    DirectoryEntry e = dialing::emptyEntry();
    for (const auto& [k, v] : entries)
      if (k == n) e = v;
    bytes += dialing::recordOf(e);
  }
  sc.writeFile("quendix.dir", bytes);
}

// Writes quendix.def with one setting changed.
void writeSettings(Scenario& sc, settings::Setting which, std::string value) {
  // Built-in values first, so the written file differs from a fresh one only in `which`; the
  // trailing 0x1A byte is appended as the other tests' settings files have it.
  settings::ProgramDefaults d;
  settings::setBuiltInValues(d);
  d.value[which] = std::move(value);
  sc.writeFile("quendix.def", settings::settingsFileText(d) + "\x1A");
}

std::string record(const std::string& file, int n) {
  // Records are 1-based and 128 bytes long: record 5, entry 1, starts at byte 512, and 8192 bytes
  // hold 64 records.
  return file.substr(static_cast<size_t>(n - 1) * 128, 128);
}

std::string le16(int v) {
  // Low byte first: le16(4) is the bytes 4 and 0, le16(14) the bytes 14 and 0.
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// ---- the directory file and screen ----

TEST(Directory, FirstUseCreatesTheFileByteForByteAndShowsPageOne) {
  Scenario sc;
  sc.extendedKeyAt(T, kAltD);
  std::string page;
  sc.at(T + ms(500), [&] { page = sc.dump(); });
  sc.run(sec(5));
  ASSERT_TRUE(sc.fileExists("quendix.dir"));
  const std::string file = sc.readFile("quendix.dir");
  // The field widths in each expected record add up to 128: 24 + 36 + 2 + 9 + 2 + 29 + 2 + 24.
  ASSERT_EQ(file.size(), 8192u);
  // Record 1: the marker; every other text blank, every integer 0, bytes 104-127 blank.
  const std::string blankRest = std::string(36, ' ') + le16(0) + std::string(4 + 5, ' ') + le16(0) +
                                std::string(26 + 3, ' ') + le16(0) + std::string(24, ' ');
  EXPECT_EQ(record(file, 1), "INITIALIII" + std::string(14, ' ') + blankRest);
  // The header records' other fields are as in record 1, the marker included.
  const std::string header = "INITIALIII" + std::string(14, ' ');
  // "ATDT" ends the 36-byte field after 32 blanks and its length 4 follows it; an empty entry's "-
  // --- --- ----" likewise ends that field after 22 blanks, with length 14.
  EXPECT_EQ(record(file, 2), header + std::string(32, ' ') + "ATDT" + le16(4) + std::string(9, ' ') +
                                 le16(0) + std::string(29, ' ') + le16(0) + std::string(24, ' '));
  const std::string emptyHeader = header + std::string(36, ' ') + le16(0) + std::string(9, ' ') + le16(0) +
                                  std::string(29, ' ') + le16(0) + std::string(24, ' ');
  EXPECT_EQ(record(file, 3), emptyHeader);
  EXPECT_EQ(record(file, 4), emptyHeader);
  const std::string empty = std::string(24, '-') + std::string(22, ' ') + "- --- --- ----" + le16(14) +
                            " 300" + "E71NN" + le16(0) + std::string(26, '/') + "   " + le16(0) +
                            std::string(24, ' ');
  // Records 5 to 64 are the 60 entries, all identical in a new file.
  for (int n = 5; n <= 64; ++n) EXPECT_EQ(record(file, n), empty) << "record " << n;

  // The dump prefixes each screen row with its number and "|": entries 1-15 fill rows 5-19 and the
  // prompt sits on row 21.
  EXPECT_NE(page.find(" 1|===DIALING DIRECTORY  1 ===   Modem dialing command = ATDT"), std::string::npos)
      << page;
  // The list shows the last 14 characters of the number field, then the baud and the parity, data
  // and stop bits joined by dashes.
  const std::string line = std::string(24, '-') + "  - --- --- ----    300-E-7-1    N    N    N     N";
  EXPECT_NE(page.find(" 5| 1-" + line), std::string::npos) << page;
  EXPECT_NE(page.find("19|15-" + line), std::string::npos) << page;
  EXPECT_NE(page.find("21|Enter Dir. #:             | or...     Enter: R to revise or add to directory"),
            std::string::npos)
      << page;
}

// A lower-case "x" also leaves; the recognised file is left byte for byte and no backup is made.
TEST(Directory, ExitGivesTheProceedTextAndKeepsTheFileOnTheNextVisit) {
  Scenario sc;
  writeDirectory(sc, {{3, entry("THE BOARD", "555-1212")}});
  const std::string before = sc.readFile("quendix.dir");
  sc.extendedKeyAt(T, kAltD);
  sc.typeAt(T + ms(200), "x\r");
  sc.run(sec(5));
  EXPECT_EQ(sc.readFile("quendix.dir"), before);
  EXPECT_EQ(sc.trimmedRow(1), "===Proceed ...") << sc.dump();
  EXPECT_FALSE(sc.fileExists("quendix.dbk"));
}

// The unrecognised file is copied aside before a new 64-record file, starting with the marker,
// takes its name.
TEST(Directory, AForeignFileIsKeptAsDbkBeforeItIsInitialised) {
  Scenario sc;
  sc.writeFile("quendix.dir", "this is somebody else's file\r\n");
  sc.extendedKeyAt(T, kAltD);
  sc.typeAt(T + ms(200), "X\r");
  sc.run(sec(5));
  EXPECT_EQ(sc.readFile("quendix.dbk"), "this is somebody else's file\r\n");
  const std::string file = sc.readFile("quendix.dir");
  ASSERT_EQ(file.size(), 8192u);
  EXPECT_EQ(file.substr(0, 10), "INITIALIII");
}

// Paging: the answer typed at the prompt and the page shown after it.
struct PageCase {
  const char* name;
  // Answers typed in order at the directory prompt, 300 ms apart, before "X" leaves and Alt-D
  // returns.
  std::vector<std::string> answers;
  int page;
};

class Paging : public ::testing::TestWithParam<PageCase> {};

TEST_P(Paging, ShowsThePageAndKeepsItForTheNextVisit) {
  Scenario sc;
  sc.extendedKeyAt(T, kAltD);
  Micros t = T + ms(200);
  for (const std::string& a : GetParam().answers) {
    sc.typeAt(t, a + "\r");
    t += ms(300);
  }
  sc.typeAt(t, "X\r");
  sc.extendedKeyAt(t + ms(300), kAltD);
  // Page p starts at entry 15p - 14: page 2 at 16, page 4 at 46.
  const int first = 15 * GetParam().page - 14;
  std::string title, firstLine;
  sc.at(t + ms(600), [&] {
    title = sc.text(1, 1, 27);
    firstLine = sc.text(5, 1, 3);
  });
  sc.run(sec(8));
  EXPECT_EQ(title, "===DIALING DIRECTORY  " + std::to_string(GetParam().page) + " ===");
  // Entry numbers under 10 get a leading blank: " 1-" but "16-".
  EXPECT_EQ(firstLine, (first < 10 ? " " : "") + std::to_string(first) + "-");
}

// The four pages wrap both ways: "b" from page 1 gives page 4, and "B" then "F" goes 1, 4, 1; a
// lower-case "b" is accepted like "B".
INSTANTIATE_TEST_SUITE_P(Directory, Paging,
                         ::testing::Values(PageCase{"ForwardFromOne", {"F"}, 2},
                                           PageCase{"BackFromOneWraps", {"b"}, 4},
                                           PageCase{"ForwardFromFourWraps", {"B", "F"}, 1},
                                           PageCase{"ThreeForward", {"F", "F", "F"}, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- dialing an entry ----

struct PrefixCase {
  const char* name;
  const char* typed;
  const char* sent;
};

class DialPrefixes : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(DialPrefixes, PutTheLongDistanceStringsInFrontOfTheNumber) {
  Scenario sc;
  // Entry 20 lies on page 2, yet it is dialed from page 1: dialing takes any number 1-60.
  writeDirectory(sc, {{3, entry("SSH HOST", "ssh://operator@bbs.example.org:2222")},
                      {7, entry("SEVEN", "555-0007")},
                      {12, entry("TWELVE", "555-0012")},
                      {20, entry("TWENTY", "555-0020")}});
  sc.extendedKeyAt(T, kAltD);
  sc.typeAt(T + ms(200), std::string(GetParam().typed) + "\r");
  sc.run(sec(5));
  // The whole text sent from T on must be the one dial command, so no other byte reaches the line.
  EXPECT_EQ(sentTextFrom(sc, T), GetParam().sent);
  EXPECT_FALSE(sc.screenContains("DIALING DIRECTORY")) << sc.dump();
}

// A "+" before the entry puts the "+" string in front of the number and a "-" puts the "-" string
// in front; with "+-" the "-" string still comes first ("1-800-9,"), while after a "-" a "+" adds
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Dialing, DialPrefixes,
    ::testing::Values(PrefixCase{"Plain", "7", "ATDT555-0007\r"},
                      PrefixCase{"Plus", "+12", "ATDT9,555-0012\r"},
                      PrefixCase{"PlusThenMinus", "+-7", "ATDT1-800-9,555-0007\r"},
                      PrefixCase{"MinusThenPlusIsASign", "-+7", "ATDT1-800-555-0007\r"},
                      PrefixCase{"EntryOfAnotherPage", "20", "ATDT555-0020\r"},
                      PrefixCase{"SshAddress", "3", "ATDTssh://operator@bbs.example.org:2222\r"},
                      PrefixCase{"SshAddressWithPlus", "+3", "ATDT9,ssh://operator@bbs.example.org:2222\r"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dialing, AnEntryOutsideOneToSixtyBeepsAndAsksAgain) {
  Scenario sc;
  sc.extendedKeyAt(T, kAltD);
  sc.typeAt(T + ms(200), "61\r");
  std::string prompt;
  sc.at(T + ms(800), [&] { prompt = sc.text(21, 1, 27); });
  // Both 61 and 0 are refused, each with one beep, before "X" leaves without dialing.
  sc.typeAt(T + ms(1000), "0\rX\r");
  sc.run(sec(5));
  EXPECT_EQ(prompt, "Enter Dir. #:             |");
  EXPECT_EQ(beepsFrom(sc, T), 1 + 2);  // Alt-D's own beep, then one per refused answer
  EXPECT_EQ(sentTextFrom(sc, T), "");
}

TEST(Dialing, AnEntryPutsItsParametersSwitchesAndFilterInForce) {
  Scenario sc;
  DirectoryEntry e = entry("FAST BOARD", "555-1200", "1200", "N", "8");
  e.echo = "Y";
  e.stripPairCount = 2;
  // Slash-separated three-digit codes in pairs, padded to 26 with '/': 12 becomes 32 and 127
  // becomes 0, which the received "a\x0Cb\x7Fc" shows as "a bc".
  e.stripString = dialing::leftIn("012/032/127/000/", 26, '/');
  writeDirectory(sc, {{4, e}});
  sc.extendedKeyAt(T, kAltD);
  sc.typeAt(T + ms(200), "4\r");
  sc.line().sendAt(T + sec(2), std::string("a\x0C") + "b\x7F" + "c");
  sc.typeAt(T + sec(3), "z");
  sc.run(sec(5));
  // "===DIALING " plus the name padded to 24 makes the 35 characters compared.
  EXPECT_EQ(sc.text(1, 1, 35), "===DIALING FAST BOARD              ");
  // The last line event is the reopening for entry 4, carrying the entry's parameters.
  const platform::LineFormat f = sc.line().lineEvents().back().format;
  EXPECT_EQ(f.baud, 1200);
  EXPECT_EQ(f.parity, 'N');
  EXPECT_EQ(f.dataBits, 8);
  EXPECT_TRUE(sc.screenContains("a bcz")) << sc.dump();  // 12 became a blank, 127 vanished, z echoed
  // With echo "Y" the typed z is both shown and sent, after the dial command.
  EXPECT_EQ(sentTextFrom(sc, T), "ATDT555-1200\rz");
}

TEST(Dialing, InvalidParametersGoToTheReviseDialogueAndLeaveALineThatRefusesToHangUp) {
  Scenario sc;
  writeDirectory(sc, {{2, entry("GOOD", "555-0002")}, {7, entry("BAD", "555-0007", "1200", "E", "8")}});
  sc.extendedKeyAt(T, kAltD);
  // The good dial comes first, so Alt-Q later has a number and tries to use the refused line.
  sc.typeAt(T + ms(200), "2\r");  // a good dial first, so there is a number to redial
  sc.extendedKeyAt(T + sec(1), kAltD);
  sc.typeAt(T + sec(1.2), "7\r");
  std::string message, revise;
  sc.at(T + sec(1.8), [&] {
    message = sc.trimmedRow(20);
    revise = sc.text(21, 1, 33);
  });
  // The first "X" leaves the revise dialogue, the second the directory.
  sc.typeAt(T + sec(2), "X\rX\r");
  // Typed on the closed line: nothing is sent, and row 25 carries the notice instead.
  sc.typeAt(T + sec(3), "hi");
  std::string notice;
  sc.at(T + sec(3.5), [&] { notice = sc.row(25); });
  sc.extendedKeyAt(T + sec(4), kAltH);
  sc.extendedKeyAt(T + sec(5), kAltQ);
  // The refused entry adds no opening, and neither do Alt-H or Alt-Q after it.
  const int opensBefore = 2;  // start-up and the good entry
  sc.run(sec(8));
  EXPECT_EQ(message, "*** Invalid parameters for entry #7");
  EXPECT_EQ(revise, "Revise/add entry #:       | or...");
  EXPECT_NE(notice.find("LINE CLOSED: invalid parameters"), std::string::npos) << notice;
  EXPECT_TRUE(
      sc.screenContains("*** No line: the parameters in force (COM1:1200,E,8,1,CS,DS) cannot be opened"))
      << sc.dump();
  EXPECT_EQ(sentTextFrom(sc, T), "ATDT555-0002\r");  // nothing after the refused entry
  EXPECT_EQ(sc.line().opens(), opensBefore);
}

struct StripCase {
  const char* name;
  int count;
  const char* text;
};

class InvalidStripping : public ::testing::TestWithParam<StripCase> {};

TEST_P(InvalidStripping, GoesToTheReviseDialogueWithoutDialing) {
  Scenario sc;
  DirectoryEntry e = entry("STRIPPY", "555-0009");
  // The count goes into the record directly, so values the revise dialogue would refuse reach the
  // dialer.
  e.stripPairCount = GetParam().count;
  e.stripString = dialing::leftIn(GetParam().text, 26, '/');
  writeDirectory(sc, {{9, e}});
  sc.extendedKeyAt(T, kAltD);
  sc.typeAt(T + ms(200), "9\r");
  sc.typeAt(T + sec(1), "X\rX\r");
  // The filter in force never holds a pair of the refused string.
  sc.line().sendAt(T + sec(2), std::string("p\x0Cq"));
  std::string message;
  // Read at 900 ms, while the message still shows, before "X" leaves the dialogue at one second.
  sc.at(T + ms(900), [&] { message = sc.trimmedRow(20); });
  sc.run(sec(5));
  EXPECT_EQ(message, "*** Invalid stripping for entry #9");
  EXPECT_EQ(sentTextFrom(sc, T), "");
  // Had the refused pair 12/0 been put in force, "p\x0Cq" would not read "p q" either; the check
  // only rules out an earlier filter staying.
  EXPECT_FALSE(sc.screenContains("p q")) << sc.dump();
}

INSTANTIATE_TEST_SUITE_P(Dialing, InvalidStripping,
                         ::testing::Values(StripCase{"NegativeCode", 1, "-12/000/"},
                                           StripCase{"DamagedCountAboveThree", 5, "012/032/"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the revise dialogue ----

TEST(Revise, AnEntryOfAnotherPageIsRefusedAndOneOnThePageIsEdited) {
  Scenario sc;
  sc.extendedKeyAt(T, kAltD);
  Micros t = T + ms(200);
  auto answer = [&](const std::string& a) {
    sc.typeAt(t, a + "\r");
    // Each answer takes 100 ms per character plus 200 ms before the next starts: "R" 300 ms, "My
    // BBS" 800 ms.
    t += ms(100) * static_cast<long>(a.size() + 2);
  };
  answer("R");
  answer("16");  // page 1 shows 1-15: refused
  answer("15");
  answer("My BBS");
  // Twenty characters, longer than the 14 the list shows, so the list line ends the number with
  // "ample.org:2323".
  answer("bbs.example.org:2323");
  answer("n");
  answer("1200");
  answer("n");
  answer("8");
  answer("1");
  answer("n");
  answer("y");
  answer("");  // messages kept
  answer("Y");
  answer("Y");
  answer("127/000");  // no final "/": still one pair
  answer("y");
  answer("?");
  std::string line;
  // Row 19 holds entry 15, the last line of page 1, read when the final answer is due.
  sc.at(t, [&] { line = sc.row(19); });
  answer("");  // entry ok
  sc.run(sec(20));
  EXPECT_EQ(line,
            "15-" + dialing::leftIn("My BBS", 24) + "  ample.org:2323   1200-N-8-1    Y    N    1   p=?   ")
      << sc.dump();
  // Entry 15 is record 19: the number plus the four header records.
  const DirectoryEntry e = dialing::entryFromRecord(record(sc.readFile("quendix.dir"), 19));
  EXPECT_EQ(e.name, dialing::leftIn("My BBS", 24));
  EXPECT_EQ(e.number(), "bbs.example.org:2323");
  // The stored length follows the 20 characters typed.
  EXPECT_EQ(e.phoneLength, 20);
  EXPECT_EQ(e.baud, "1200");
  EXPECT_EQ(e.parity + e.dataBits + e.stopBits + e.echo + e.messages, "N81YN");
  EXPECT_EQ(e.stripPairCount, 1);
  // Seven characters typed, padded with 19 slashes to the field's 26.
  EXPECT_EQ(e.stripString, "127/000" + std::string(19, '/'));
  // The three-character pacing field keeps "?" and two blanks, with its length 1 stored apart.
  EXPECT_EQ(e.pacing, "?  ");
  EXPECT_EQ(e.pacingLength, 1);
  EXPECT_EQ(beepsFrom(sc, T), 2);  // Alt-D's own, and the refused 16
}

struct NewStripCase {
  const char* name;
  const char* text;
  bool accepted;
  int count;
};

class StripStrings : public ::testing::TestWithParam<NewStripCase> {};

// After padding to 26 with '/', the first "//" in these cases starts at position 8 for "127/000/"
// and "127/000" (one pair), 16 for two pairs and 1 for "" (none), while "12/0/" puts it at 5 and
// is refused.
TEST_P(StripStrings, AreAcceptedOrRefusedByThePositionOfTheFirstDoubleSlash) {
  Scenario sc;
  sc.extendedKeyAt(T, kAltD);
  Micros t = T + ms(200);
  // Revise entry 1: name and number kept, line parameters ok, then echo and
  // messages "n", strip "y", change "y", the string and "y".
  for (std::string a : {"R", "1", "", "", "y", "n", "n", "n", "y", "y", GetParam().text, "y"}) {
    sc.typeAt(t, a + "\r");
    // The same pacing as in the revise test above: 100 ms per character plus 200 ms.
    t += ms(100) * static_cast<long>(a.size() + 2);
  }
  std::string asked;
  // Read 200 ms after the last answer, when a refused string has brought back the question.
  sc.at(t + ms(200), [&] { asked = sc.trimmedRow(23); });
  // Refused: the old string again, "n" keeps it; then pacing and confirmation.
  for (std::string a :
       GetParam().accepted ? std::vector<std::string>{"", ""} : std::vector<std::string>{"n", "", ""}) {
    sc.typeAt(t + ms(400), a + "\r");
    t += ms(100) * static_cast<long>(a.size() + 2);
  }
  sc.run(sec(20));
  // Entry 1 is record 5.
  const DirectoryEntry e = dialing::entryFromRecord(record(sc.readFile("quendix.dir"), 5));
  EXPECT_EQ(e.stripPairCount, GetParam().count);
  if (GetParam().accepted) {
    EXPECT_EQ(e.stripString, dialing::leftIn(GetParam().text, 26, '/'));
  } else {
    EXPECT_EQ(asked, "change this (y/n)?") << sc.dump();
    // A new file's string is all slashes with count 0, and the refusal keeps it.
    EXPECT_EQ(e.stripString, std::string(26, '/'));
  }
}

INSTANTIATE_TEST_SUITE_P(Revise, StripStrings,
                         ::testing::Values(NewStripCase{"OnePair", "127/000/", true, 1},
                                           NewStripCase{"OnePairWithoutFinalSlash", "127/000", true, 1},
                                           NewStripCase{"TwoPairs", "127/000/012/032/", true, 2},
                                           NewStripCase{"SlashesOnlyMeanNone", "", true, 0},
                                           NewStripCase{"DoubleSlashAtFiveIsRefused", "12/0/", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ClearCase {
  const char* name;
  const char* from;
  const char* through;
  int first;
  int last;
};

class ClearEntries : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearEntries, ClearsOnlyTheEntriesWithinOneToSixty) {
  Scenario sc;
  std::vector<std::pair<int, DirectoryEntry>> all;
  for (int n = 1; n <= 60; ++n) all.push_back({n, entry("E" + std::to_string(n), std::to_string(n))});
  writeDirectory(sc, all);
  sc.extendedKeyAt(T, kAltD);
  // "R" opens the revise dialogue and "C" chooses clearing; then the first entry, the last and the
  // confirmation follow.
  sc.typeAt(T + ms(200), "R\rC\r");
  sc.typeAt(T + ms(800), std::string(GetParam().from) + "\r");
  sc.typeAt(T + ms(1200), std::string(GetParam().through) + "\r");
  sc.typeAt(T + ms(1600), "y\r");
  sc.run(sec(5));
  const std::string file = sc.readFile("quendix.dir");
  ASSERT_EQ(file.size(), 8192u);
  for (int n = 1; n <= 60; ++n) {
    // The cases use 99 and 0 for an empty range, so no entry counts as cleared.
    const bool cleared = n >= GetParam().first && n <= GetParam().last;
    EXPECT_EQ(dialing::entryFromRecord(record(file, n + 4)) == dialing::emptyEntry(), cleared)
        << "entry " << n;
  }
  // Record 3 holds the "+" string written as "9,": clearing entries keeps the header records.
  EXPECT_EQ(dialing::entryFromRecord(record(file, 3)).number(), "9,");  // header strings kept
}

INSTANTIATE_TEST_SUITE_P(Revise, ClearEntries,
                         ::testing::Values(ClearCase{"FromZeroClearsNothing", "0", "10", 99, 0},
                                           ClearCase{"FromNothingClearsNothing", "", "10", 99, 0},
                                           ClearCase{"ThroughSeventyStopsAtSixty", "55", "70", 55, 60},
                                           ClearCase{"OneEntry", "3", "3", 3, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Revise, AnEmptyDialingCommandIsKeptUntilTheNextClear) {
  Scenario sc;
  writeDirectory(sc, {});
  sc.extendedKeyAt(T, kAltD);
  // "M" in the revise dialogue asks for the dialing command; the lone Enter leaves it empty, as
  // the header then shows.
  sc.typeAt(T + ms(200), "R\rM\r\r");
  std::string shown;
  sc.at(T + ms(900), [&] { shown = sc.text(1, 30, 30); });
  sc.typeAt(T + sec(1), "R\rC\r1\r1\ry\r");
  sc.run(sec(5));
  EXPECT_EQ(shown, " Modem dialing command =      ");
  // Clearing entry 1 leaves "ATDT" in record 2 again.
  EXPECT_EQ(dialing::entryFromRecord(record(sc.readFile("quendix.dir"), 2)).number(), "ATDT");
}

TEST(Revise, ADiskFullDuringAWriteLeavesTheOldFileWhole) {
  Scenario sc;
  writeDirectory(sc, {{1, entry("OLD", "111")}});
  const std::string before = sc.readFile("quendix.dir");
  sc.extendedKeyAt(T, kAltD);
  sc.typeAt(T + ms(200), "R\r1\rNEW\r\r\r\r");  // name, number, both "ok" questions
  // The fault is set after the answers and before the confirming "y", so only the write that saves
  // the entry fails.
  sc.at(T + ms(1500), [&] { sc.files().setFault(61); });
  sc.typeAt(T + ms(1600), "y\r");
  std::vector<std::string> names;
  sc.at(T + sec(3), [&] {
    // Listed while the program still runs, after the failed write, to see whether any other file
    // was left in the directory.
    for (const auto& p : std::filesystem::directory_iterator(sc.dir())) names.push_back(p.path().filename());
  });
  sc.run(sec(5));
  EXPECT_TRUE(sc.readFile("quendix.dir") == before);
  EXPECT_TRUE(sc.screenContains("===DISK IS FULL===")) << sc.dump();
  // directory_iterator gives no set order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"quendix.def", "quendix.dir", "quendix.key"}));
}

// ---- manual dialing ----

TEST(ManualDialing, UseCurrentDialsTheTypedNumberWithThePrefix) {
  Scenario sc;
  writeDirectory(sc, {});
  sc.extendedKeyAt(T, kAltD);
  sc.typeAt(T + ms(200), "M\r");
  // At the options prompt "x" is refused with a beep, "1" picks Use Current, and "-555-1212" is
  // the number, whose leading "-" adds the "1-800-" string.
  sc.typeAt(T + ms(600), "x1-555-1212\r");  // "x" is refused with a beep
  sc.run(sec(5));
  EXPECT_EQ(sc.trimmedRow(7), "Current Comm Parameters are: COM1:300,E,7,1,CS,DS");
  EXPECT_EQ(sc.trimmedRow(9), "Options: 1) Use Current  2) Use Default  3) Change (1/2/3 cr=Current) 1");
  EXPECT_EQ(sc.trimmedRow(11), "===DIAL PHONE # w/o Dial Command: (cr=Cancel) -555-1212");
  EXPECT_EQ(sentTextFrom(sc, T), "ATDT1-800-555-1212\r");
  // Alt-D's own beep and the one for "x".
  EXPECT_EQ(beepsFrom(sc, T), 2);
}

TEST(ManualDialing, UseDefaultOpensTheCallAtTheDefaultSpeedAndKeepsTheOpenString) {
  Scenario sc;
  writeDirectory(sc, {{1, entry("FAST", "1", "1200", "N", "8")}});
  sc.extendedKeyAt(T, kAltD);
  sc.typeAt(T + ms(200), "1\r");
  sc.extendedKeyAt(T + sec(1), kAltD);
  sc.typeAt(T + sec(1.2), "M\r");
  // "2" is Use Default and "+" adds the "9," string to the number.
  sc.typeAt(T + sec(1.6), "2+5551212\r");
  sc.extendedKeyAt(T + sec(3), kAltD);
  sc.typeAt(T + sec(3.2), "M\r");
  std::string current;
  sc.at(T + sec(3.6), [&] { current = sc.trimmedRow(7); });
  // The first Enter takes Use Current and the second, an empty number, cancels.
  sc.typeAt(T + sec(3.8), "\r\r");
  sc.run(sec(6));
  // The last opening was at the default 300 baud, yet the row read at 3.6 s still gives entry 1's
  // 1200,N,8 as the current parameters.
  EXPECT_EQ(sc.line().lineEvents().back().format.baud, 300);
  EXPECT_EQ(current, "Current Comm Parameters are: COM1:1200,N,8,1,CS,DS");
  EXPECT_EQ(sentTextFrom(sc, T + sec(1)), "ATDT9,5551212\r");
  EXPECT_TRUE(sc.screenContains("(cancelled)"));
}

TEST(ManualDialing, ChangeRunsTheParametersMenuAndDialingGoesOn) {
  Scenario sc;
  sc.extendedKeyAt(T, kAltD);
  sc.typeAt(T + ms(200), "M\r");
  sc.typeAt(T + ms(600), "3");
  // The menu's "X" (present parameters kept), pressed when the menu asks for a choice.
  sc.at(T + ms(900), [&] {
    // The key is pressed only if the menu's prompt is already on screen at 900 ms; otherwise no
    // "x" goes in and the later checks fail.
    if (sc.screenContains("Choose:")) sc.keyAt(sc.now(), "x");
  });
  sc.typeAt(T + ms(1200), "42\r");
  sc.run(sec(5));
  EXPECT_TRUE(sc.screenContains("(present parameters still in effect)")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===DIAL PHONE # w/o Dial Command: (cr=Cancel) "));
  // Only the last seven bytes are compared: the dial must be the last thing sent.
  EXPECT_EQ(sentTextFrom(sc, T).substr(sentTextFrom(sc, T).size() - 7), "ATDT42\r");
}

TEST(ManualDialing, EnterAtTheNumberCancels) {
  Scenario sc;
  sc.extendedKeyAt(T, kAltD);
  sc.typeAt(T + ms(200), "M\r");
  // As above, the first Enter takes Use Current; the empty number cancels.
  sc.typeAt(T + ms(600), "\r\r");
  sc.run(sec(5));
  EXPECT_EQ(sc.trimmedRow(12), "(cancelled)") << sc.dump();
  EXPECT_EQ(sc.trimmedRow(13), "===Proceed ...");
  EXPECT_EQ(sentTextFrom(sc, T), "");
}

// ---- the redial loop ----

// Dials entry 1 (number `number`) from the directory, then presses Alt-Q at `q`.
void dialThenRedial(Scenario& sc, const std::string& number, Micros q, const std::string& name = "HOST") {
  writeDirectory(sc, {{1, entry(name, number)}});
  sc.extendedKeyAt(T, kAltD);
  sc.typeAt(T + ms(200), "1\r");
  sc.extendedKeyAt(q, kAltQ);
}

// All redial tests press Alt-Q here, 3.8 s after the directory dial.
const Micros Q = sec(5);  // Alt-Q

TEST(Redial, OneCommaAtThreeHundredBaudPutsTheSecondStepSeventyEightTicksAfterTheDial) {
  Scenario sc;
  // The modem echoes but never answers, so nothing ends the pass in the window read.
  Modem modem(sc, [&](const std::string&) { return std::string(); });
  dialThenRedial(sc, "9,5551212", Q);
  std::string before, at;
  sc.at(after(Q, 77.9), [&] { before = sc.text(22, 4, 46); });
  sc.at(after(Q, 78.1), [&] { at = sc.text(22, 4, 46); });
  sc.keyAt(Q + sec(10), " ");
  sc.run(sec(20));
  // The redial sends the dial at the moment of Alt-Q.
  EXPECT_EQ(sentAt(sc, Q, "ATDT9,5551212\r"), Q);
  EXPECT_EQ(before, "THIS IS TRY #:  1   ELAPSED TIME THIS PASS  0 ");
  // The count turns from 0 to 1 between 77.9 and 78.1 ticks; without a comma the second step comes
  // at 40 ticks, as the tests below trace.
  EXPECT_EQ(at, "THIS IS TRY #:  1   ELAPSED TIME THIS PASS  1 ");
}

TEST(Redial, ASilentModemExpiresThePeriodAndIsRecycledOnTime) {
  Scenario sc;
  // No echo and no Modem: the line stays silent for the whole pass.
  sc.line().echo = false;
  dialThenRedial(sc, "5551212", Q);
  sc.keyAt(Q + sec(30), " ");
  const int opensBefore = 2;
  sc.run(sec(60));
  // W = 40 ticks at 300 baud; the pass's 21st step (the expiry) at W + 19 x 18.5 = 391.5.
  Micros expiry = after(Q, 40);
  // Nineteen more steps of 18.5 ticks after the first at 40: 40 + 351.5 = 391.5 ticks.
  for (int k = 0; k < 19; ++k) expiry = after(expiry, 18.5);
  EXPECT_EQ(sentAt(sc, Q, "A\r"), expiry);
  // The next dial goes out when the pause running then has ended, after the reopening.
  EXPECT_EQ(sentAt(sc, Q, "ATDT5551212\r", 2), after(expiry, 18.5));
  // The recycle after expiry reopens the port once.
  EXPECT_EQ(sc.line().opens(), opensBefore + 1);
  // The blank at 30 s may already have ended the loop, so either message passes.
  EXPECT_TRUE(sc.screenContains("  ** DELAY PERIOD EXPIRED **") || sc.screenContains("REDIAL TERMINATED"));
}

TEST(Redial, NoCarrierSplitAcrossTwoReadsIsRecognisedAndTheNextPassDialsAtOnce) {
  Scenario sc;
  dialThenRedial(sc, "5551212", Q);
  sc.line().sendAt(after(Q, 20), "\r\nNO CAR");
  sc.line().sendAt(after(Q, 60), "RIER\r\n");
  std::string message;
  sc.at(after(Q, 79), [&] { message = sc.text(2, 1, 33); });
  sc.keyAt(Q + sec(8), " ");
  sc.run(sec(20));
  // The 2nd step at 40 reads "NO CAR", the 3rd at 58.5 nothing new, the 4th at 77
  // "RIER": busy; the next dial when the 4th step's running pause (from the 3rd) ends.
  const Micros step4 = after(after(after(Q, 40), 18.5), 18.5);
  EXPECT_EQ(message, "  *** LINE BUSY OR NO CARRIER ***");
  EXPECT_EQ(sentAt(sc, Q, "ATDT5551212\r", 2), after(step4, 18.5));
  // A busy pass sends no "A" abort.
  EXPECT_FALSE(sentAt(sc, Q, "A\r").has_value());
  EXPECT_EQ(sc.line().opens(), 2);  // a busy pass does not reopen the port
}

TEST(Redial, TheConnectPromptEndsTheRunWithTheAlarmUntilAKey) {
  Scenario sc;
  Modem modem(sc, [](const std::string&) { return std::string("CONNECT 300"); });
  dialThenRedial(sc, "5551212", Q, "THE HOST");
  std::string connected, dialing, params;
  uint8_t attr = 0;
  sc.at(Q + sec(4), [&] {
    connected = sc.trimmedRow(12);
    // Column 17 is the first character after the sixteen leading blanks, the "<" of "<<<".
    attr = sc.cell(12, 17).attr;
    dialing = sc.text(2, 1, 40);
    params = sc.trimmedRow(3);
  });
  sc.keyAt(Q + sec(6), "k");
  sc.run(sec(20));
  // The name is padded to 24 before "  >>>": "THE HOST" gets 18 blanks.
  EXPECT_EQ(connected, "                <<<  CONNECTED WITH THE HOST                  >>>");
  EXPECT_EQ(attr, platform::makeAttr(31, 0));
  EXPECT_EQ(dialing, "  ** DIALING: ATDT5551212" + std::string(15, ' '));
  EXPECT_EQ(params, "  ** COM PARAMS: 300,E,7,1,");
  int high = 0, low = 0;
  for (const auto& p : sc.platform().sounds().played) {
    high += p.hz == 3940 && p.at >= Q;
    low += p.hz == 3560 && p.at >= Q;
  }
  EXPECT_GT(low, 5);
  // The alarm alternates its two tones, so both counts match; more than five low notes means it
  // sounded for a while before the key.
  EXPECT_EQ(low, high);
  EXPECT_FALSE(sc.screenContains("CONNECTED WITH")) << sc.dump();  // cleared after the key
  EXPECT_EQ(sentTextFrom(sc, Q), "ATDT5551212\r");                 // the key was not sent
}

// In silent mode the connect alarm is a 12000 Hz tone of one tick every 26
// ticks, played as it is (not made inaudible like other tones).
TEST(Redial, TheSilentAlarmPlaysItsHighTone) {
  Scenario sc;
  Modem modem(sc, [](const std::string&) { return std::string("CONNECT 300"); });
  // Pressed before the directory dial, so silent mode is on for the whole redial.
  sc.extendedKeyAt(T - ms(500), kAltB);  // silent mode on
  dialThenRedial(sc, "5551212", Q);
  sc.keyAt(Q + sec(6), "k");
  sc.run(sec(20));
  int high = 0, loud = 0;
  for (const auto& p : sc.platform().sounds().played) {
    high += p.hz == 12000 && p.at >= Q;
    loud += (p.hz == 3560 || p.hz == 3940) && p.at >= Q;
  }
  EXPECT_GT(high, 2);
  // Neither tone of the loud alarm is heard in silent mode.
  EXPECT_EQ(loud, 0);
}

TEST(Redial, AnEmptyConnectPromptConnectsOnTheFirstCharacter) {
  Scenario sc;
  writeSettings(sc, settings::connectPrompt, "");
  dialThenRedial(sc, "5551212", Q);
  // The one character arrives 50 ticks into the pass, before any modem answer.
  sc.line().sendAt(after(Q, 50), "x");
  std::string connected;
  sc.at(Q + sec(5), [&] { connected = sc.trimmedRow(12); });
  sc.keyAt(Q + sec(6), "k");
  sc.run(sec(20));
  EXPECT_EQ(connected, "                <<<  CONNECTED WITH HOST                      >>>");
}

TEST(Redial, RedialingANumberDialedByHandShowsNoName) {
  Scenario sc;
  Modem modem(sc, [](const std::string&) { return std::string("CONNECT"); });
  sc.extendedKeyAt(T, kAltD);
  sc.typeAt(T + ms(200), "M\r");
  // Enter takes Use Current, then the number; no directory entry supplies a name.
  sc.typeAt(T + ms(600), "\r5551212\r");
  sc.extendedKeyAt(Q, kAltQ);
  std::string title, connected;
  sc.at(Q + sec(4), [&] {
    title = sc.text(1, 1, 20);
    connected = sc.trimmedRow(12);
  });
  sc.keyAt(Q + sec(6), "k");
  sc.run(sec(20));
  EXPECT_EQ(title, "  ===REDIALING      ");
  // With no name the row closes at once: "WITH", a blank for the empty name, then "  >>>".
  EXPECT_EQ(connected, "                <<<  CONNECTED WITH   >>>");
}

struct DelayCase {
  const char* name;
  const char* answer;
  int period;
};

class NewDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(NewDelay, IsShownWithTheDialDetails) {
  Scenario sc;
  Modem modem(sc);
  dialThenRedial(sc, "5551212", Q);
  // "]" in the redial loop asks for a new disconnect delay; the answer comes 2.4 s later.
  sc.keyAt(Q + ms(100), "]");
  sc.typeAt(Q + ms(2500), std::string(GetParam().answer) + "\r");
  std::string shown;
  sc.at(Q + sec(6), [&] { shown = sc.trimmedRow(4); });
  sc.keyAt(Q + sec(7), " ");
  sc.run(sec(20));
  // In the cases, 5 is shown as 10, 0 and an empty answer give the settings' 20, and a non-number
  // is asked again, here answered 15.
  EXPECT_EQ(shown, "  ** DISCONNECT DELAY PERIOD IS:  " + std::to_string(GetParam().period)) << sc.dump();
}

INSTANTIATE_TEST_SUITE_P(Redial, NewDelay,
                         ::testing::Values(DelayCase{"FiveBecomesTen", "5", 10},
                                           DelayCase{"ZeroRestoresTheSetting", "0", 20},
                                           DelayCase{"EmptyRestoresTheSetting", "", 20},
                                           DelayCase{"FortyIsTaken", "40", 40},
                                           DelayCase{"NotANumberIsAskedAgain", "ten\r15", 15}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Redial, ANewDelaySmallerThanTheStepsCountedExpiresAtTheNextStep) {
  Scenario sc;
  sc.line().echo = false;
  dialThenRedial(sc, "5551212", Q);
  // The 14th step runs at 40 + 12 x 18.5 = 262 ticks; "]" waits for it.
  sc.keyAt(after(Q, 250), "]");
  // Ten is below the 14 steps already counted, so no full new period is waited for.
  sc.typeAt(after(Q, 300), "10\r");
  sc.keyAt(Q + sec(30), " ");
  sc.run(sec(60));
  const std::optional<Micros> abort = sentAt(sc, Q, "A\r");
  ASSERT_TRUE(abort.has_value());
  EXPECT_GT(*abort, after(Q, 300));
  // The window of 40 ticks after the answer holds the next step or two at 18.5 ticks apart.
  EXPECT_LT(*abort, after(Q, 340));
}

TEST(Redial, LowerCaseRRecyclesAndTheBlankTerminates) {
  Scenario sc;
  sc.line().echo = false;
  dialThenRedial(sc, "5551212", Q);
  // "r" aborts, reopens and dials again at once.
  sc.keyAt(Q + sec(3), "r");
  sc.keyAt(Q + sec(8), " ");
  sc.run(sec(20));
  const Sends sent = sentFrom(sc, Q);
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent[0].bytes, "ATDT5551212\r");
  EXPECT_EQ(sent[1].bytes, "A\r");
  EXPECT_EQ(sent[2].bytes, "ATDT5551212\r");
  EXPECT_EQ(sent.back().bytes, "A");
  // Start-up, the directory dial and the recycle's reopening.
  EXPECT_EQ(sc.line().opens(), 3);
  EXPECT_EQ(sc.trimmedRow(1), "===REDIAL TERMINATED...Back in Terminal Mode ===");
  EXPECT_EQ(sc.trimmedRow(2), "===Proceed ...");
  // After the two message rows the cursor waits at the start of row 3.
  EXPECT_EQ(sc.screen().row(), 3);
  EXPECT_EQ(sc.screen().col(), 1);
}

// A reception error while a step reads the modem: 57 shows the empty notice
// and the pass goes on (here to the connection); 69 ends the run.
struct ReadErrorCase {
  const char* name;
  int code;
  const char* notice;
  bool connects;
};

class RedialReadError : public ::testing::TestWithParam<ReadErrorCase> {};

TEST_P(RedialReadError, FollowsTheErrorRules) {
  Scenario sc;
  dialThenRedial(sc, "5551212", Q);
  // No Modem here: the line itself sends the echo at 30 ticks.
  sc.line().sendAt(after(Q, 30), "ATDT5551212\r\n");
  // Armed after the echo arrives, so the next read of the pass, at the second step at 40 ticks,
  // fails with the case's code.
  sc.at(after(Q, 35), [&] { sc.line().failNextRead = GetParam().code; });
  // Arrives only after the failed read, so connecting shows the pass went on past the error.
  sc.line().sendAt(after(Q, 100), "CONNECT\r\n");
  bool connected = false, notice = false;
  sc.at(Q + sec(7), [&] {
    connected = sc.screenContains("CONNECTED WITH");
    notice = sc.screenContains(GetParam().notice);
  });
  sc.keyAt(Q + sec(8), "k");
  sc.run(sec(20));
  EXPECT_EQ(connected, GetParam().connects) << sc.dump();
  EXPECT_TRUE(notice) << sc.dump();
}

INSTANTIATE_TEST_SUITE_P(Redial, RedialReadError,
                         ::testing::Values(ReadErrorCase{"IoErrorGoesOn", 57, "<<>>", true},
                                           ReadErrorCase{"OverflowEndsTheRun", 69, "<<OVERFLOW>>", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Redial, NothingDialedGivesNothingToRedial) {
  Scenario sc;
  sc.extendedKeyAt(T, kAltQ);
  sc.run(sec(3));
  // Alt-Q with no earlier dial only says so and sends nothing.
  EXPECT_TRUE(sc.screenContains("(nothing to redial)"));
  EXPECT_EQ(sentTextFrom(sc, T), "");
}

// ---- the call timer ----

TEST(CallTimer, BeforeAnyDialShowsZeroMinutes) {
  Scenario sc;
  sc.extendedKeyAt(T, kAltZ);
  sc.run(sec(3));
  // The box is 40 columns wide from column 39, on rows 1-3.
  EXPECT_EQ(sc.text(1, 39, 40), "\xD5" + std::string(38, '\xCD') + "\xB8");
  EXPECT_EQ(sc.text(2, 39, 40), "\xB3  Elapsed time this call =  0  min    \xB3");
  EXPECT_EQ(sc.text(3, 39, 40), "\xC0" + std::string(38, '\xCD') + "\xD9");
  EXPECT_EQ(sc.cell(2, 67).attr, platform::makeAttr(15, 0));
}

TEST(CallTimer, CountsTheMinutesSinceTheDial) {
  Scenario sc;
  writeDirectory(sc, {{1, entry("HOST", "1")}});
  sc.extendedKeyAt(T, kAltD);
  sc.typeAt(T + ms(200), "1\r");
  sc.extendedKeyAt(T + sec(150), kAltZ);
  sc.run(sec(155));
  // The dial is at T + 0.2 s and Alt-Z at T + 150 s, 149.8 s later, shown as 2: whole minutes
  // only.
  EXPECT_EQ(sc.text(2, 40, 34), "  Elapsed time this call =  2  min");
}

TEST(CallTimer, CountsACallThatRunsPastMidnight) {
  // The clock starts at 23:50, so the time of day passes midnight ten minutes into the call; the
  // count must still show 20.
  Scenario sc({23, 50, 0, 0});
  writeDirectory(sc, {{1, entry("HOST", "1")}});
  sc.extendedKeyAt(T, kAltD);
  sc.typeAt(T + ms(200), "1\r");
  sc.extendedKeyAt(T + sec(20 * 60), kAltZ);
  sc.run(T + sec(20 * 60 + 5));
  EXPECT_EQ(sc.text(2, 40, 35), "  Elapsed time this call =  20  min");
}

struct ClosedLineCase {
  const char* name;
  int key;            // the command key pressed on the closed line
  const char* typed;  // what the user types after it
};

class ClosedLineCommand : public ::testing::TestWithParam<ClosedLineCase> {};

// An entry whose parameters the port refuses leaves the line closed; every
// command that would write to the line or reopen it with those parameters
// says so and the session goes on (manual dialing used to end the program
// with error 64).
TEST_P(ClosedLineCommand, SaysTheLineCannotBeOpenedAndGoesOn) {
  Scenario sc;
  writeDirectory(sc, {{7, entry("BAD", "555-0007", "1200", "E", "8")}});
  // The file to send exists, so Transmit can fail only for the closed line.
  sc.writeFile("T.TXT", "hello\r\n");
  sc.extendedKeyAt(T, kAltD);
  sc.typeAt(T + ms(200), "7\r");
  // The first "X" leaves the revise dialogue the bad entry opened, the second the directory.
  sc.typeAt(T + sec(1), "X\rX\r");
  sc.extendedKeyAt(T + sec(2), GetParam().key);
  sc.typeAt(T + sec(2.5), GetParam().typed, ms(100));
  // run() gives an exit status only when the program ended; empty means it still ran at 8 s.
  const std::optional<int> status = sc.run(sec(8));
  EXPECT_FALSE(status.has_value()) << "the program ended with " << status.value_or(0) << "\n" << sc.dump();
  EXPECT_TRUE(
      sc.screenContains("*** No line: the parameters in force (COM1:1200,E,8,1,CS,DS) cannot be opened"))
      << sc.dump();
  EXPECT_EQ(sentTextFrom(sc, T), "");
  EXPECT_EQ(sc.line().opens(), 1);  // start-up only
}

// Manual dialing with Enter (current parameters) and with "3" then "x" (change, keeping them),
// transmitting a file, receiving into a file and a break: each either writes to the line or
// reopens it with the refused parameters.
INSTANTIATE_TEST_SUITE_P(
    Dialing, ClosedLineCommand,
    ::testing::Values(ClosedLineCase{"ManualDialing", kAltD, "M\r\r5551212\r"},
                      ClosedLineCase{"ManualDialingChangeKeepingThem", kAltD, "M\r3x5551212\r"},
                      ClosedLineCase{"Transmit", kAltT, "t.txt\r"},
                      ClosedLineCase{"Receive", kAltR, "cap.txt\r"}, ClosedLineCase{"Break", kCtrlEnd, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace scenario
