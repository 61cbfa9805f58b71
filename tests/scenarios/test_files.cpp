// The file commands in virtual time: the file prompt, capture, text, binary
// and paced transmission, view, delete, screendump and Alt-G.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"
#include "settings/defaults.h"

namespace scenario {
namespace {

using namespace platform::scan;

std::string settingsFile(std::vector<std::pair<int, std::string>> values) {
  settings::ProgramDefaults d;
  settings::setBuiltInValues(d);
  for (auto& [k, v] : values) d.value[k] = v;
  return settings::settingsFileText(d) + "\x1A";
}

// Lines "LINE nn" + filler to 18 characters, CR LF each.
std::string numberedLines(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) {
    std::string l = "LINE " + std::to_string(100 + i).substr(1);
    l.resize(18, '.');
    out += l + "\r\n";
  }
  return out;
}

// ---- capture ----

TEST(Capture, AppendsAtTheCtrlZAndShowsItsRowAndMessages) {
  Scenario sc;
  sc.writeFile("LOG.TXT", "old text\x1A");
  sc.extendedKeyAt(sec(1), kAltM);  // messages on
  sc.extendedKeyAt(sec(2), kAltR);
  sc.typeAt(sec(3), "log.txt\r");
  sc.line().sendAt(sec(5), "hello\r\nworld");
  std::string row25;
  sc.at(sec(6), [&] { row25 = sc.row(25); });
  sc.extendedKeyAt(sec(7), kPgDn);
  sc.run();
  EXPECT_EQ(sc.readFile("LOG.TXT"), "old texthello\r\nworld\x1A");
  EXPECT_EQ(row25.substr(1, 50), " Receiving B:LOG.TXT  (ALT-R or PgDn to Terminate)");
  EXPECT_TRUE(sc.screenContains("===RECEIVE A FILE===")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("B: Drive Free Space = ")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===RECEIPT OF FILE B:LOG.TXT TERMINATED===")) << sc.dump();
  EXPECT_EQ(sc.line().sentText(), "\r\a\r===READY TO RECEIVE===\r\a\r===FILE RECEIVED===\r");
}

TEST(Capture, AScreendumpBorrowsTheSlotAndNothingReceivedIsLost) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltR);
  sc.typeAt(sec(2), "cap.txt\r");
  sc.line().sendAt(sec(4), "before ");
  sc.extendedKeyAt(sec(5), kAltS);
  // Arrives while the dump runs: it waits in the port's buffer.
  sc.line().sendAt(sec(5), "during ");
  sc.line().sendAt(sec(7), "after");
  sc.extendedKeyAt(sec(8), kAltS);
  sc.extendedKeyAt(sec(9), kAltR);
  sc.run();
  EXPECT_EQ(sc.readFile("CAP.TXT"), "before during after\x1A");
  std::string dump = sc.readFile("SCRNDUMP.QDX");
  // Two records of 26 lines of 79 characters and the title line, CR LF each, then one Ctrl-Z.
  ASSERT_EQ(dump.size(), 2 * (26 * 81 + 57) + 1u);
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\x1A'), 1);
  EXPECT_EQ(dump.back(), '\x1A');
  EXPECT_NE(dump.find("*** QUENDIX III SCREENDUMP - 06-01-1986 at 12:00:05 ***\r\n"), std::string::npos);
}

TEST(Capture, AFullDiskEndsTheCaptureAndKeepsWhatWasWritten) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltR);
  sc.typeAt(sec(2), "full.txt\r");
  sc.line().sendAt(sec(4), "kept");
  sc.at(sec(5), [&] { sc.files().setFault(platform::err::kDiskFull); });
  sc.line().sendAt(sec(6), "lost");
  sc.run();
  EXPECT_EQ(sc.readFile("FULL.TXT"), "kept\x1A");
  EXPECT_TRUE(sc.screenContains("===DISK IS FULL===")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===RECEIPT OF FILE B:FULL.TXT TERMINATED===")) << sc.dump();
  // The block whose write failed is abandoned with it: the loop goes on after the capture's ending.
  EXPECT_FALSE(sc.screenContains("lost")) << sc.dump();
}

// A command that borrows the capture slot gives it back where the capture's
// own text ends: a Ctrl-Z the remote sent is text, not the end mark.
struct BorrowCase {
  const char* name;
  int key;            // the command that borrows the slot
  const char* typed;  // its dialogue, to the end
};

class CaptureSlotBorrower : public ::testing::TestWithParam<BorrowCase> {};

TEST_P(CaptureSlotBorrower, GivesTheSlotBackAtTheEndOfTheCapturedText) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltR);
  sc.typeAt(sec(2), "cz.txt\r");
  sc.line().sendAt(sec(4),
                   "abc\x1A"
                   "def");
  sc.extendedKeyAt(sec(5), GetParam().key);
  sc.typeAt(sec(5.5), GetParam().typed, ms(100));
  sc.line().sendAt(sec(8), "ghi");
  sc.extendedKeyAt(sec(9), kAltR);
  sc.run();
  EXPECT_EQ(sc.readFile("CZ.TXT"),
            "abc\x1A"
            "defghi\x1A")
      << sc.dump();
}

INSTANTIATE_TEST_SUITE_P(Capture, CaptureSlotBorrower,
                         ::testing::Values(BorrowCase{"Screendump", kAltS, ""},
                                           BorrowCase{"FunctionKeyFile", kAltK, "RX"},
                                           BorrowCase{"DialingDirectory", kAltD, "X\r"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file from an earlier run is appended to at the first Ctrl-Z of its last block.
TEST(Capture, AFileFromAnEarlierRunResumesAtTheFirstCtrlZOfItsLastBlock) {
  Scenario sc;
  sc.writeFile("CZ.TXT",
               "abc\x1A"
               "def\x1A");
  sc.extendedKeyAt(sec(1), kAltR);
  sc.typeAt(sec(2), "cz.txt\r");
  sc.line().sendAt(sec(4), "ghi");
  sc.extendedKeyAt(sec(5), kAltR);
  sc.run();
  EXPECT_EQ(sc.readFile("CZ.TXT"), "abcghi\x1A");
}

class DirectorySaveFailure : public ::testing::TestWithParam<int> {};

// The dialing directory's save fails while a capture runs: the directory
// gives the capture slot back on the way out, so the program goes on at the
// next received text (it used to end with error 52).  A full disk ends the
// capture; a write-protected one says the directory is not saved, the user
// leaves the directory and the capture goes on.
TEST_P(DirectorySaveFailure, GivesTheCaptureSlotBack) {
  const int code = GetParam();
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltR);
  sc.typeAt(sec(2), "cap.txt\r");
  sc.line().sendAt(sec(3), "before ");
  sc.extendedKeyAt(sec(4), kAltD);
  sc.typeAt(sec(4.5), "R\rM\r", ms(100));
  sc.at(sec(5.5), [&] { sc.files().setFault(code); });
  sc.typeAt(sec(6), "ATDP\r", ms(100));
  bool notSaved = false;
  sc.at(sec(7.2), [&] { notSaved = sc.screenContains("quendix.dir could not be written"); });
  if (code != platform::err::kDiskFull) sc.typeAt(sec(7.5), "X\r", ms(100));  // back to the terminal
  sc.line().sendAt(sec(9), "after");
  const std::optional<int> status = sc.run(sec(30));
  EXPECT_FALSE(status.has_value()) << "the program ended with " << status.value_or(0) << "\n" << sc.dump();
  EXPECT_TRUE(sc.screenContains("after")) << sc.dump();
  if (code == platform::err::kDiskFull) {
    EXPECT_TRUE(sc.screenContains("===DISK IS FULL===")) << sc.dump();
    EXPECT_TRUE(sc.screenContains("===RECEIPT OF FILE B:CAP.TXT TERMINATED===")) << sc.dump();
    EXPECT_EQ(sc.readFile("CAP.TXT"), "before \x1A");
  } else {
    EXPECT_TRUE(notSaved);
    sc.extendedKeyAt(sc.now() + sec(1), kAltR);
    sc.run(sc.now() + sec(3));
    EXPECT_EQ(sc.readFile("CAP.TXT"), "before after\x1A");
  }
}

INSTANTIATE_TEST_SUITE_P(Capture, DirectorySaveFailure,
                         ::testing::Values(platform::err::kDiskFull, platform::err::kWriteProtected),
                         [](const auto& info) {
                           return info.param == platform::err::kDiskFull ? "DiskFull" : "WriteProtect";
                         });

// A screendump file that cannot be opened: "***CAN'T OPEN <name>***" at row 1,
// column 40 in the highlight colour, and a running capture goes on in its file.
TEST(Capture, AScreendumpThatCannotOpenSaysSoAndTheCaptureGoesOn) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltR);
  sc.typeAt(sec(2), "cap.txt\r");
  sc.line().sendAt(sec(3), "before ");
  sc.at(sec(3.5), [&] {
    sc.files().setFault(platform::err::kWriteProtected, platform::PosixFileSystem::FaultOn::Open);
  });
  sc.extendedKeyAt(sec(4), kAltS);
  std::string row1;
  platform::Cell first{};
  sc.at(sec(4.5), [&] {
    row1 = sc.text(1, 40, 31);
    first = sc.cell(1, 40);
  });
  sc.line().sendAt(sec(5), "after");
  sc.extendedKeyAt(sec(6), kAltR);
  const std::optional<int> status = sc.run();
  EXPECT_FALSE(status.has_value()) << sc.dump();
  EXPECT_EQ(row1, "***CAN'T OPEN B:SCRNDUMP.QDX***") << sc.dump();
  EXPECT_EQ(first.attr, platform::makeAttr(15, 0));
  EXPECT_EQ(sc.readFile("CAP.TXT"), "before after\x1A");
  EXPECT_FALSE(sc.fileExists("SCRNDUMP.QDX"));
}

// ---- the file prompt ----

TEST(FilePrompt, EnterCancelsAndABadOrMissingNameAsksAgain) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltT);
  sc.typeAt(sec(2), "nosuch.txt\r");
  sc.typeAt(sec(4), "..\\..\\etc\\passwd\r");
  sc.keyAt(sec(6), "\r");
  sc.run();
  EXPECT_TRUE(sc.screenContains("*** File not found. Try again.")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("*** Not a valid file name. Try again.")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===CANCELLED===")) << sc.dump();
  EXPECT_EQ(sc.line().sentText(), "\r");
}

// A full disk when the prompt opens the file ends the command at the
// terminal loop after "===DISK IS FULL===", instead of asking again.
TEST(FilePrompt, ADiskFullOnOpenEndsAtTheTerminalLoop) {
  Scenario sc;
  sc.at(sec(1.5),
        [&] { sc.files().setFault(platform::err::kDiskFull, platform::PosixFileSystem::FaultOn::Open); });
  sc.extendedKeyAt(sec(1), kAltR);
  sc.typeAt(sec(2), "full.txt\r");
  sc.typeAt(sec(4), "hi");
  sc.run();
  const std::string screen = sc.dump();
  const size_t full = screen.find("===DISK IS FULL===");
  ASSERT_NE(full, std::string::npos) << screen;
  EXPECT_EQ(screen.find("specification:", full), std::string::npos) << screen;
  EXPECT_EQ(sc.line().sentText(), "\rhi");  // typed text reaches the line: the terminal loop runs
  EXPECT_FALSE(sc.fileExists("FULL.TXT"));
}

// The free-space line of a drive that is not ready: "DISK NOT READY!" in its
// place, and the prompt follows.
TEST(FilePrompt, ADriveThatIsNotReadyShowsDiskNotReady) {
  Scenario sc({12, 0, 0, 0}, "E");
  sc.extendedKeyAt(sec(1), kAltL);
  sc.typeAt(sec(1.5), "E\r");
  sc.extendedKeyAt(sec(2), kAltR);
  sc.run(sec(4));
  const std::string screen = sc.dump();
  const size_t notReady = screen.find("DISK NOT READY!");
  ASSERT_NE(notReady, std::string::npos) << screen;
  EXPECT_NE(screen.find("specification:", notReady), std::string::npos) << screen;
  EXPECT_FALSE(sc.screenContains("Drive Free Space")) << screen;
}

TEST(FilePrompt, RecallIsKeptPerCommandWithItsOption) {
  Scenario sc;
  sc.writeFile("REPORT.TXT", "");
  sc.extendedKeyAt(sec(1), kAltT);
  sc.typeAt(sec(2), "report.txt=p:\r");  // empty file: ends at once
  sc.extendedKeyAt(sec(4), kAltV);
  sc.typeAt(sec(5), "report.txt\r");
  sc.extendedKeyAt(sec(7), kAltT);
  sc.keyAt(sec(8), " ");  // recall
  std::string recalled;
  sc.at(sec(9), [&] { recalled = sc.row(sc.screen().row()).substr(0, 32); });
  sc.keyAt(sec(10), "\r");
  sc.run();
  EXPECT_EQ(recalled, "   specification:B:REPORT.TXT=P:") << sc.dump();
  EXPECT_TRUE(sc.screenContains("===END OF FILE B:REPORT.TXT===")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===END OF FILE B:REPORT.TXT ===")) << sc.dump();
}

TEST(FilePrompt, DefaultPacingIsOfferedOnce) {
  Scenario sc;
  sc.writeFile("quendix.def", settingsFile({{settings::pacing, ">"}}));
  sc.writeFile("NOTES", "");
  sc.extendedKeyAt(sec(1), kAltT);
  sc.typeAt(sec(2), "notes\r");
  std::string offered;
  sc.at(sec(3), [&] { offered = sc.row(sc.screen().row()).substr(0, 27); });
  for (int i = 0; i < 3; ++i) sc.keyAt(sec(4) + ms(i * 10), "\b");
  sc.keyAt(sec(5), "\r");
  sc.run();
  EXPECT_EQ(offered, "   specification:B:NOTES=P>") << sc.dump();
  // Erased and accepted: no option, no second offer.
  EXPECT_TRUE(sc.screenContains("===END OF FILE B:NOTES===")) << sc.dump();
}

TEST(FilePrompt, QuestionMarkListsNamesAndFreeSpace) {
  Scenario sc;
  for (const char* n :
       {"A.TXT", "BB.DOC", "CCCCCCCC.TXT", "NOEXT", "E.TXT", "F.TXT", "G.TXT", "a-very-long-name.text"})
    sc.writeFile(n, "x");
  sc.extendedKeyAt(sec(1), kAltV);
  sc.typeAt(sec(2), "?\r");
  sc.typeAt(sec(3), "?*.doc\r");
  sc.typeAt(sec(4), "?*.zzz\r");
  sc.keyAt(sec(5), "\r");
  sc.run();
  // Six 8.3 names to a line; a long host name takes two 13-column fields.
  EXPECT_TRUE(
      sc.screenContains("a-very-long-name.text     A       .TXT BB      .DOC CCCCCCCC.TXT E       .TXT"))
      << sc.dump();
  EXPECT_TRUE(sc.screenContains("F       .TXT G       .TXT NOEXT        quendix .def")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("*** File(s) not found. Try again.")) << sc.dump();
  // The label, a blank for the sign, the whole number of bytes, a blank.
  bool freeSpace = false;
  for (int r = 1; r <= 24; ++r) {
    const std::string row = sc.trimmedRow(r) + " ";
    if (row.rfind("B: Drive Free Space =  ", 0) == 0 && row.size() > 24 &&
        row.find_first_not_of("0123456789", 23) == row.size() - 1)
      freeSpace = true;
  }
  EXPECT_TRUE(freeSpace) << sc.dump();
}

TEST(FilePrompt, BinaryBelowEightDataBitsSaysWhatTheLineDoes) {
  Scenario sc;
  sc.writeFile("B.BIN", "\x80\x81");
  sc.extendedKeyAt(sec(1), kAltT);
  sc.typeAt(sec(2), "b.bin=b\r");
  sc.run();
  EXPECT_TRUE(sc.screenContains("*** Binary at 7 databits: the line drops the 8th bit of every byte ***"))
      << sc.dump();
  EXPECT_EQ(sc.line().sentText(), "\r\x80\x81");  // sent unchanged: the line format is not touched
}

// ---- transmission ----

struct TextCase {
  const char* name;
  std::string file;
  std::string option;
  std::string sent;
};

class Transmit : public ::testing::TestWithParam<TextCase> {};

TEST_P(Transmit, SendsWhatTheModeSays) {
  const TextCase& c = GetParam();
  Scenario sc;
  sc.writeFile("F.TXT", c.file);
  sc.extendedKeyAt(sec(1), kAltT);
  sc.typeAt(sec(2), "f.txt" + c.option + "\r");
  sc.run();
  EXPECT_EQ(sc.line().sentText(), "\r" + c.sent);
  EXPECT_TRUE(sc.screenContains("===END OF FILE B:F.TXT===")) << sc.dump();
}

std::string bytes(int n, char c) { return std::string(static_cast<size_t>(n), c); }

INSTANTIATE_TEST_SUITE_P(
    Files, Transmit,
    ::testing::Values(TextCase{"Empty", "", "", ""},
                      TextCase{"Exactly128", bytes(128, 'a'), "", bytes(128, 'a')},
                      TextCase{"Bytes130", bytes(130, 'b'), "", bytes(130, 'b')},
                      TextCase{"CtrlZInLastRecord", bytes(130, 'c') + "\x1Atail", "", bytes(130, 'c')},
                      TextCase{"CtrlZInEarlierRecord", "ab\x1A" + bytes(200, 'd'), "",
                               "ab\x1A" + bytes(200, 'd')},
                      TextCase{"BinaryKeepsCtrlZ", bytes(130, 'e') + "\x1A\x00\xFF" + std::string(1, '\0'),
                               "=B", bytes(130, 'e') + "\x1A\x00\xFF" + std::string(1, '\0')}),
    [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

TEST(TransmitRun, MessagesFrameTheFileAndTheProgressShows) {
  Scenario sc;
  sc.writeFile("N.TXT", numberedLines(10));
  sc.extendedKeyAt(sec(1), kAltM);
  sc.extendedKeyAt(sec(2), kAltT);
  sc.typeAt(sec(3), "n.txt\r");
  sc.run();
  EXPECT_EQ(sc.line().sentText(),
            "\r\r0 '===START OF FILE===\a\r" + numberedLines(10) + "65529 '===END OF FILE===\a\r");
  EXPECT_TRUE(sc.screenContains("LINE 07...........")) << sc.dump();
}

// At 300 baud the file goes out in writes of 6 bytes (0.2 s of line time);
// the remote answers the first two writes with XOFF.  The first hold ends
// with XON, the second with Alt-O.
TEST(TransmitRun, XoffHoldsUntilXonAndAltOResumes) {
  Scenario sc;
  const std::string file = numberedLines(600);  // 12000 bytes: 93 records and the last
  sc.writeFile("N.TXT", file);
  int writes = 0;
  sc.line().onReceive([&](std::string_view) {
    ++writes;
    if (writes == 2 || writes == 3) sc.line().sendNow("\x13");
  });
  sc.line().sendAt(sec(10), "\x11");
  sc.extendedKeyAt(sec(20), kAltO);
  sc.extendedKeyAt(sec(1), kAltT);
  sc.typeAt(sec(2), "n.txt\r");
  std::string at9, at15;
  bool xoffShown = false;
  sc.at(sec(9), [&] {
    at9 = sc.line().sentText();
    xoffShown = sc.screenContains("<<XOFF>>");
  });
  sc.at(sec(15), [&] { at15 = sc.line().sentText(); });
  sc.run();
  EXPECT_EQ(at9, "\r" + file.substr(0, 6));
  EXPECT_EQ(at15, "\r" + file.substr(0, 12));
  EXPECT_EQ(sc.line().sentText(), "\r" + file);
  EXPECT_TRUE(xoffShown);
  EXPECT_TRUE(sc.screenContains("===END OF FILE B:N.TXT===")) << sc.dump();
}

TEST(TransmitRun, PacedOnAPromptSendsLineByLine) {
  Scenario sc;
  sc.writeFile("P.TXT", numberedLines(10));
  sc.line().onReceive([&](std::string_view b) {
    if (b.find('\r') != std::string_view::npos) sc.line().sendAfter(ms(100), "\r\nok>");
  });
  sc.extendedKeyAt(sec(1), kAltT);
  sc.typeAt(sec(2), "p.txt=p>\r");
  sc.run();
  std::string expect = "\r";
  std::string all = numberedLines(10);
  for (int i = 0; i < 10; ++i) {
    std::string line = all.substr(static_cast<size_t>(i) * 20, 18);
    // Lines that end inside the first record get a blank before their CR.
    expect += line + (i < 6 ? " \r" : "\r");
  }
  EXPECT_EQ(sc.line().sentText(), expect);
  EXPECT_TRUE(sc.screenContains("ok>")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===END OF FILE B:P.TXT===")) << sc.dump();
}

TEST(TransmitRun, PacedBySecondsPausesAfterEachLineAndAltEActsBetweenRecords) {
  Scenario sc;
  sc.writeFile("P.TXT", numberedLines(10));
  sc.extendedKeyAt(sec(1), kAltT);
  sc.typeAt(sec(2), "p.txt=p2\r");
  sc.extendedKeyAt(sec(4), kAltE);
  sc.run();
  std::vector<Micros> crs;
  for (const auto& c : sc.line().sent())
    if (c.bytes == " \r") crs.push_back(c.at);
  ASSERT_GE(crs.size(), 3u);
  EXPECT_NEAR(static_cast<double>((crs[1] - crs[0]).count()), static_cast<double>(ticks(36).count()), 2000.0);
  EXPECT_TRUE(sc.screenContains("===ECHO ON===")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===END OF FILE B:P.TXT===")) << sc.dump();
  EXPECT_EQ(sc.line().sentText().size(), 1 + 10 * 19 + 6);
}

TEST(TransmitRun, AltTTerminatesAndTellsTheRemote) {
  Scenario sc;
  sc.writeFile("N.TXT", numberedLines(600));
  sc.line().onReceive([&](std::string_view) {
    if (sc.line().sent().size() == 2) sc.line().sendNow("\x13");
  });
  sc.extendedKeyAt(sec(1), kAltM);
  sc.extendedKeyAt(sec(2), kAltT);
  sc.typeAt(sec(3), "n.txt\r");
  sc.extendedKeyAt(sec(5), kAltO);  // resumes, then Alt-T ends it
  sc.extendedKeyAt(sec(5), kPgUp);
  sc.run();
  EXPECT_TRUE(sc.screenContains("===TRANSMISSION OF FILE B:N.TXT TERMINATED===")) << sc.dump();
  const std::string sent = sc.line().sentText();
  EXPECT_NE(sent.find("\r===TRANSMISSION OF FILE  TERMINATED===    \a\r"), std::string::npos);
  EXPECT_EQ(sent.find("65529"), std::string::npos);  // no end-of-file line
  EXPECT_LT(sent.size(), 12000u);
}

// A line that sends at its speed (a serial device, the paced modem).  At
// any speed the remote's XOFF stops the file within half a second of line
// time, XON lets it go on, and the end of the file is announced only once
// the line has nearly sent it all.
struct LineSpeedCase {
  const char* name;
  const char* baud;
  int lines;  // of 20 bytes
};

class TransmitAtLineSpeed : public ::testing::TestWithParam<LineSpeedCase> {
 protected:
  // Starts the transmission of N.TXT at about 2.3 s.
  std::string start(Scenario& sc) {
    sc.writeFile("quendix.def", settingsFile({{settings::baudRate, GetParam().baud}}));
    sc.line().sendsAtLineSpeed = true;
    const std::string file = numberedLines(GetParam().lines);
    sc.writeFile("N.TXT", file);
    sc.extendedKeyAt(sec(1), kAltT);
    sc.typeAt(sec(2), "n.txt\r");
    return file;
  }
  size_t halfSecondOfLine() const { return static_cast<size_t>(std::stoi(GetParam().baud) / 10 / 2); }
};

// Bytes that reached the remote in [from, to).
size_t bytesBetween(Scenario& sc, Micros from, Micros to) {
  size_t n = 0;
  for (const auto& c : sc.line().sent())
    if (c.at >= from && c.at < to) n += c.bytes.size();
  return n;
}

TEST_P(TransmitAtLineSpeed, XoffIsAnsweredWithinHalfASecondAndTheEndWaitsForTheLine) {
  Scenario sc;
  const std::string file = start(sc);
  const Micros xoffAt = sec(5), xonAt = sec(9);
  sc.line().sendAt(xoffAt, "\x13");
  sc.line().sendAt(xonAt, "\x11");
  bool xoffShown = false;
  sc.at(xoffAt + ms(500), [&] { xoffShown = sc.screenContains("<<XOFF>>"); });
  std::optional<size_t> queuedAtEnd;
  for (Micros t = sec(2); t < sec(200); t += ms(10))
    sc.at(t, [&] {
      if (!queuedAtEnd && sc.screenContains("===END OF FILE B:N.TXT==="))
        queuedAtEnd = sc.line().outputQueued();
    });
  sc.run(sec(200));
  EXPECT_GT(bytesBetween(sc, sec(4), xoffAt), 0u);  // still sending when XOFF came
  EXPECT_LE(bytesBetween(sc, xoffAt, xonAt), halfSecondOfLine());
  EXPECT_TRUE(xoffShown);
  EXPECT_EQ(sc.line().sentText(), "\r" + file);
  ASSERT_TRUE(queuedAtEnd.has_value()) << sc.dump();
  EXPECT_LE(*queuedAtEnd, halfSecondOfLine());
}

TEST_P(TransmitAtLineSpeed, AltTEndsItWithinHalfASecond) {
  Scenario sc;
  start(sc);
  const Micros altT = sec(5);
  sc.extendedKeyAt(altT, kAltT);
  sc.run(sec(200));
  EXPECT_TRUE(sc.screenContains("===TRANSMISSION OF FILE B:N.TXT TERMINATED===")) << sc.dump();
  EXPECT_GT(bytesBetween(sc, sec(4), altT), 0u);
  EXPECT_LE(bytesBetween(sc, altT, sec(200)), halfSecondOfLine());
}

INSTANTIATE_TEST_SUITE_P(Files, TransmitAtLineSpeed,
                         ::testing::Values(LineSpeedCase{"Baud300", "300", 20},
                                           LineSpeedCase{"Baud1200", "1200", 200},
                                           LineSpeedCase{"Baud9600", "9600", 2000}),
                         [](const ::testing::TestParamInfo<LineSpeedCase>& i) {
                           return std::string(i.param.name);
                         });

// ---- view, delete ----

TEST(View, PagesOfTwentyLinesWithLongLinesCountingTwice) {
  Scenario sc;
  std::string file = numberedLines(25);
  file.insert(20 * 2, std::string(100, 'L') + "\r\n");  // a long third line
  sc.writeFile("V.TXT", file);
  sc.extendedKeyAt(sec(1), kAltV);
  sc.typeAt(sec(2), "v.txt\r");
  // Lines 1, 2, the long line (two), 3-18: twenty.
  bool page1Has18 = false, page1Has19 = true;
  sc.at(sec(4), [&] {
    page1Has18 = sc.screenContains("LINE 18");
    page1Has19 = sc.screenContains("LINE 19");
  });
  sc.keyAt(sec(5), "x");  // beeps, keeps waiting
  sc.keyAt(sec(6), " ");
  sc.keyAt(sec(7), " ");
  sc.run();
  EXPECT_TRUE(page1Has18);
  EXPECT_FALSE(page1Has19);
  EXPECT_TRUE(sc.screenContains("LINE 25")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===END OF FILE B:V.TXT ===")) << sc.dump();
}

TEST(View, AltVTerminates) {
  Scenario sc;
  sc.writeFile("V.TXT", numberedLines(30));
  sc.extendedKeyAt(sec(1), kAltV);
  sc.typeAt(sec(2), "v.txt\r");
  sc.extendedKeyAt(sec(4), kAltV);
  sc.run();
  EXPECT_TRUE(sc.screenContains("===VIEWING OF FILE B:V.TXT TERMINATED===")) << sc.dump();
}

struct DeleteCase {
  const char* name;
  std::string answer;
  bool deleted;
};

class Delete : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(Delete, AsksFirst) {
  const DeleteCase& c = GetParam();
  Scenario sc;
  sc.writeFile("D.TXT", "one\r\ntwo\r\n");
  sc.extendedKeyAt(sec(1), kAltY);
  sc.typeAt(sec(2), "d.txt\r");
  sc.keyAt(sec(4), c.answer);
  sc.run();
  EXPECT_EQ(sc.fileExists("D.TXT"), !c.deleted);
  EXPECT_TRUE(sc.screenContains("***The first 5 lines are:")) << sc.dump();
  EXPECT_TRUE(sc.screenContains(c.deleted ? " (deleted)" : " (not deleted)")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===Proceed ...")) << sc.dump();
}

INSTANTIATE_TEST_SUITE_P(Answers, Delete,
                         ::testing::Values(DeleteCase{"LowerY", "y", true}, DeleteCase{"UpperY", "Y", true},
                                           DeleteCase{"N", "n", false}, DeleteCase{"Enter", "\r", false}),
                         [](const ::testing::TestParamInfo<DeleteCase>& i) {
                           return std::string(i.param.name);
                         });

// A delete the file system refuses (a read-only directory) says so and the
// call stays up: no restart, the line never closed.
TEST(DeleteRun, ARefusedDeleteSaysSoAndKeepsTheLine) {
  for (int code :
       {platform::err::kWriteProtected, platform::err::kFileNotFound, platform::err::kDiskMediaError}) {
    Scenario sc;
    sc.writeFile("D.TXT", "one\r\ntwo\r\n");
    sc.extendedKeyAt(sec(1), kAltY);
    sc.typeAt(sec(2), "d.txt\r");
    sc.at(sec(3.5), [&] { sc.files().setFault(code, platform::PosixFileSystem::FaultOn::Open); });
    sc.keyAt(sec(4), "y");
    sc.line().sendAt(sec(6), "still here");
    EXPECT_FALSE(sc.run().has_value()) << code;
    EXPECT_TRUE(sc.fileExists("D.TXT")) << code;
    EXPECT_TRUE(sc.screenContains("*** Could not delete B:D.TXT: ")) << code << "\n" << sc.dump();
    EXPECT_FALSE(sc.screenContains(" (deleted)")) << sc.dump();
    EXPECT_FALSE(sc.screenContains("Correct and hit any key")) << sc.dump();
    EXPECT_TRUE(sc.screenContains("===Proceed ...")) << sc.dump();
    EXPECT_TRUE(sc.screenContains("still here")) << sc.dump();
    EXPECT_EQ(sc.line().opens(), 1) << code;
    EXPECT_TRUE(sc.line().dtr()) << code;
  }
}

// ---- Alt-G ----

struct DirCase {
  const char* name;
  std::vector<std::string> answers;
  std::vector<std::string> shown;
};

class ChangeDirectory : public ::testing::TestWithParam<DirCase> {};

TEST_P(ChangeDirectory, ShowsItsAnswer) {
  const DirCase& c = GetParam();
  Scenario sc;
  std::filesystem::create_directory(sc.dir() / "letters");
  sc.extendedKeyAt(sec(1), kAltG);
  Micros t = sec(2);
  for (const auto& a : c.answers) {
    sc.typeAt(t, a + "\r");
    t += sec(2);
  }
  sc.run();
  for (const auto& s : c.shown) EXPECT_TRUE(sc.screenContains(s)) << s << "\n" << sc.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ChangeDirectory,
    ::testing::Values(
        DirCase{"Root", {"\\"}, {"=== SPECIFY DIRECTORY ===", "Current Directory is: [B:]\\ "}},
        DirCase{"Subdirectory", {"\\letters"}, {"Current Directory is: [B:]\\letters "}},
        DirCase{"NoBackslash", {"LETTERS", ""}, {"Directory Name must begin with \\", "===CANCELLED==="}},
        DirCase{"NotFound", {"\\NOSUCH"}, {"PATH/DIRECTORY NOT FOUND", "===CANCELLED==="}},
        DirCase{"AboveTheRoot", {"\\.."}, {"PATH/DIRECTORY NOT FOUND"}},
        DirCase{"Empty", {""}, {"===CANCELLED==="}}),
    [](const ::testing::TestParamInfo<DirCase>& i) { return std::string(i.param.name); });

TEST(ChangeDirectoryRun, AnUnknownDriveShowsTheGetdirCodeAndLaterNamesUseTheNewDirectory) {
  Scenario sc;
  std::filesystem::create_directory(sc.dir() / "SUB");
  sc.writeFile("SUB/IN.TXT", "x");
  sc.extendedKeyAt(sec(1), kAltG);
  sc.typeAt(sec(2), "\\sub\r");
  sc.extendedKeyAt(sec(3), kAltT);
  sc.typeAt(sec(4), "in.txt\r");
  sc.extendedKeyAt(sec(6), kAltL);
  sc.typeAt(sec(7), "q\r");
  sc.extendedKeyAt(sec(8), kAltG);
  sc.keyAt(sec(9), "\r");
  sc.run();
  EXPECT_EQ(sc.line().sentText(), "\rx");
  EXPECT_TRUE(sc.screenContains("Return Code from GETDIR =  15 ")) << sc.dump();
}

}  // namespace
}  // namespace scenario
