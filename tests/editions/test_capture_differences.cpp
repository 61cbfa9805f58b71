// The editions' differences in capture, transfers, view and screendump.
//
// Every row gives the same script to both editions and the result each one
// must show; the test reads the expectation of the edition it was built
// against.  The variant edition gathers captured text in four buffers of 255
// characters, holds the remote with XOFF once a third buffer is begun, and
// writes the buffers when the line has been quiet for 5 ticks, then sends
// XON; the full edition writes every block at once and sends XOFF only for a
// nearly full receive buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editions/edition.h"
#include "platform/files/memory_printer.h"
#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"
#include "settings/defaults.h"

namespace scenario {
namespace {

using namespace platform::scan;
constexpr char kXon = 17, kXoff = 19;

// The variant waits on "Hit any key to continue ..." at start-up; a key that
// no edition acts on ends that wait (and is ignored by the full edition's
// terminal loop).  The scripts below begin at 5 s.
void pressStartKey(Scenario& sc) { sc.extendedKeyAt(ms(200), kAltA); }

template <typename T>
const T& pick(const T& full, const T& variant) {
  return editions::kVariant ? variant : full;
}

// The XON and XOFF characters the program sent from `from` on, with their times.
struct FlowChar {
  char c;
  Micros at;
};
std::vector<FlowChar> flowSent(Scenario& sc, Micros from = Micros(0)) {
  std::vector<FlowChar> out;
  for (const auto& chunk : sc.line().sent())
    for (char c : chunk.bytes)
      if ((c == kXon || c == kXoff) && chunk.at >= from) out.push_back({c, chunk.at});
  return out;
}
std::string flowText(const std::vector<FlowChar>& v) {
  std::string s;
  for (const FlowChar& f : v) s += f.c == kXoff ? "XOFF " : "XON ";
  return s;
}

// Printable text of n characters, CR LF every 50, so that no two stretches
// of it look alike.
std::string burst(size_t n, char seed = 'a') {
  std::string out;
  for (size_t i = 0; out.size() < n; ++i) {
    if (out.size() % 52 == 50)
      out += "\r\n";
    else
      out += static_cast<char>(seed + (i * 7) % 26);
  }
  out.resize(n);
  return out;
}

void startCapture(Scenario& sc, Micros at, const std::string& name) {
  sc.extendedKeyAt(at, kAltR);
  sc.typeAt(at + ms(500), name + "\r");
}

// ---- the row-25 notices of the transfers and the view ----

TEST(CaptureDifferences, TheTransfersAndTheViewNameTheirOwnKeysOnRow25) {
  struct Case {
    const char* name;
    int key;
    std::string spec;
    std::string full;
    std::string variant;
  };
  const Case cases[] = {
      {"receive", kAltR, "b:log.txt", " Receiving B:LOG.TXT  (ALT-R or PgDn to Terminate)",
       " Receiving B:LOG.TXT  (ALT-R to Terminate)"},
      {"transmit", kAltT, "b:big.txt=p1",
       " Transmitting B:BIG.TXT=P1 (ALT-T or PgUp to Terminate)  percent remain:",
       " Transmitting B:BIG.TXT=P1 (ALT-T to terminate)  percent remain:"},
      {"view", kAltV, "b:big.txt", " Viewing B:BIG.TXT  Press <space> to continue  (Alt-V to terminate)",
       " Viewing B:BIG.TXT  Hit <space> to continue  (Alt-V to terminate)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario sc;
    sc.writeFile("BIG.TXT", burst(2000));  // paced by a second a line: still running when row 25 is read
    pressStartKey(sc);
    sc.extendedKeyAt(sec(5), c.key);
    sc.typeAt(sec(6), c.spec + "\r");
    std::string row25;
    sc.at(sec(9), [&] { row25 = sc.row(25); });
    sc.run(sec(20));
    EXPECT_NE(row25.find(pick(c.full, c.variant)), std::string::npos) << row25;
  }
}

// ---- the terminating keys ----

TEST(CaptureDifferences, PgDnAndPgUpEndTransfersOnlyInTheFullEdition) {
  {
    SCOPED_TRACE("PgDn during a capture");
    Scenario sc;
    pressStartKey(sc);
    startCapture(sc, sec(5), "b:cap.txt");
    sc.line().sendAt(sec(8), "one ");
    sc.extendedKeyAt(sec(9), kPgDn);
    sc.line().sendAt(sec(10), "two");
    sc.extendedKeyAt(sec(11), kAltR);
    sc.run(sec(30));
    EXPECT_EQ(sc.readFile("CAP.TXT"), pick<std::string>("one \x1A", "one two\x1A"));
  }
  {
    SCOPED_TRACE("PgUp during a transmission");
    Scenario sc;
    sc.writeFile("OUT.TXT", burst(1000));  // paced by a second a line: about 20 s
    pressStartKey(sc);
    sc.extendedKeyAt(sec(5), kAltT);
    sc.typeAt(sec(6), "b:out.txt=p1\r");
    sc.extendedKeyAt(sec(8), kPgUp);
    sc.run(sec(60));
    EXPECT_EQ(sc.screenContains("===TRANSMISSION OF FILE B:OUT.TXT TERMINATED==="), !editions::kVariant)
        << sc.dump();
    EXPECT_EQ(sc.screenContains("===END OF FILE B:OUT.TXT==="), editions::kVariant) << sc.dump();
  }
}

// ---- binary and XMODEM at 7 data bits ----

TEST(CaptureDifferences, BinaryOrXmodemAtSevenDataBitsAsksForEightInTheVariant) {
  struct Case {
    const char* name;
    int key;
    std::string spec;
    std::string heading;
    std::string fullNotice;
  };
  const Case cases[] = {
      {"binary transmit", kAltT, "b:data.bin=b",
       "===TRANSMIT A FILE===", "*** Binary at 7 databits: the line drops the 8th bit of every byte ***"},
      {"XMODEM transmit", kAltT, "b:data.bin=x",
       "===TRANSMIT A FILE===", "*** Automatically converting to 8 databits for XMODEM ***"},
      {"XMODEM receive", kAltR, "b:new.bin=x",
       "===RECEIVE A FILE===", "*** Automatically converting to 8 databits for XMODEM ***"},
  };
  const std::string variantNotice = "*** You must communicate at 8 DATA BITS for binary or XMODEM ***";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario sc;  // the default line is 300,E,7,1
    sc.writeFile("DATA.BIN", std::string(10, '\x01'));
    pressStartKey(sc);
    sc.extendedKeyAt(sec(5), c.key);
    sc.typeAt(sec(6), c.spec + "\r");
    std::string screen;
    sc.at(sec(9), [&] { screen = sc.dump(); });
    sc.keyAt(sec(10), "x");            // leaves the variant's menu
    sc.extendedKeyAt(sec(12), c.key);  // ends a running transfer of the full edition
    sc.run(sec(40));
    if constexpr (editions::kVariant) {
      // The menu follows on the next row ("nn|" begins a row of the dump), the screen not cleared.
      const size_t notice = screen.find(variantNotice);
      ASSERT_NE(notice, std::string::npos) << screen;
      EXPECT_EQ(screen.find("Present parameters: ", notice), screen.find('\n', notice) + 4) << screen;
      EXPECT_NE(screen.find(c.heading), std::string::npos) << screen;
      EXPECT_EQ(screen.find(c.fullNotice), std::string::npos);
      EXPECT_FALSE(sc.fileExists("NEW.BIN"));                           // no receive began
      EXPECT_EQ(sc.line().sentText().find('\x15'), std::string::npos);  // no NAK, no XMODEM
    } else {
      EXPECT_NE(screen.find(c.fullNotice), std::string::npos) << screen;
      EXPECT_EQ(screen.find(variantNotice), std::string::npos);
    }
  }
}

// ---- view and screendump ----

TEST(CaptureDifferences, ViewedLinesGoToThePrinterOnlyInTheFullEdition) {
  Scenario sc;
  auto& printer = dynamic_cast<platform::MemoryPrinter&>(sc.platform().printer());
  sc.writeFile("NOTE.TXT", "first\r\nsecond\r\n\x1A");
  pressStartKey(sc);
  sc.extendedKeyAt(sec(5), kCtrlPrtSc);
  sc.extendedKeyAt(sec(6), kAltV);
  sc.typeAt(sec(7), "b:note.txt\r");
  sc.keyAt(sec(9), " ");
  sc.run(sec(20));
  EXPECT_TRUE(sc.screenContains("===END OF FILE B:NOTE.TXT ===")) << sc.dump();
  EXPECT_EQ(printer.output().find("first\r\nsecond\r\n") != std::string::npos, !editions::kVariant)
      << printer.output();
}

TEST(CaptureDifferences, TheScreendumpHasItsEditionsNoticeAndTitle) {
  Scenario sc;
  settings::ProgramDefaults d;
  settings::setBuiltInValues(d);
  d.value[settings::screendumpFile] = "C:DUMP.QDX";
  sc.writeFile("quendix.def", settings::settingsFileText(d) + "\x1A");
  pressStartKey(sc);
  sc.extendedKeyAt(sec(5), kAltS);
  std::string row25;
  sc.at(sec(5.1), [&] { row25 = sc.row(25); });
  sc.run(sec(20));
  EXPECT_NE(row25.find(pick<std::string>(" Appending to C:DUMP.QDX at 12:00:05",
                                         "Appending toC:DUMP.QDX at12:00:05")),
            std::string::npos)
      << row25;
  const std::string dump = sc.readFile("DUMP.QDX");
  const std::string title = pick<std::string>("*** QUENDIX III SCREENDUMP - 06-01-1986 at 12:00:05 ***\r\n",
                                              "===QUENDIX SCREENDUMP - 06-01-1986 at 12:00:05===\r\n");
  EXPECT_NE(dump.find(std::string(79, '-') + "\r\n" + title + std::string(79, '=') + "\r\n\x1A"),
            std::string::npos)
      << dump.substr(dump.size() > 200 ? dump.size() - 200 : 0);
  bool low = false, high = false;
  for (const auto& p : sc.platform().sounds().played) {
    low |= p.hz == 440 && p.at >= sec(5);
    high |= p.hz == 660 && p.at >= sec(5);
  }
  EXPECT_TRUE(low && high);
}

// ---- the capture file and flow control ----

// A short capture: the full edition writes each block at once; the variant
// keeps it in its buffers and writes it when the capture ends, holding the
// remote meanwhile (XOFF) and letting it go on afterwards (XON).
TEST(CaptureDifferences, AShortCaptureIsWrittenWhenItEndsInTheVariant) {
  Scenario sc;
  pressStartKey(sc);
  startCapture(sc, sec(5), "b:short.txt");
  const std::string text = burst(400);
  sc.line().sendAt(sec(8), text);
  std::string during;
  sc.at(sec(9), [&] { during = sc.readFile("SHORT.TXT"); });
  sc.extendedKeyAt(sec(10), kAltR);
  sc.run(sec(30));
  EXPECT_EQ(during.size(), pick<size_t>(400, 0));
  EXPECT_EQ(sc.readFile("SHORT.TXT"), text + "\x1A");
  EXPECT_EQ(flowText(flowSent(sc, sec(5))), pick<std::string>("", "XOFF XON "));
}

// The burst of the two tests below: 1500 characters, 10 every 0.1 s from
// 10 s on, captured into BURST.TXT; the capture file is read 5.15 s and
// 5.45 s after the burst began (just after the 52nd block, and 5 ticks
// later), and Alt-R ends the capture at 40 s.
struct BurstRun {
  std::string text, heldFile, writtenFile;
};
constexpr Micros kBurstStart = sec(10);

BurstRun runBurst(Scenario& sc) {
  BurstRun r;
  pressStartKey(sc);
  startCapture(sc, sec(5), "b:burst.txt");
  r.text = burst(1500);
  for (size_t i = 0; i * 10 < r.text.size(); ++i)
    sc.line().sendAt(kBurstStart + ms(100) * static_cast<long long>(i), r.text.substr(i * 10, 10));
  sc.at(kBurstStart + ms(5150), [&] { r.heldFile = sc.readFile("BURST.TXT"); });
  sc.at(kBurstStart + ms(5450), [&] { r.writtenFile = sc.readFile("BURST.TXT"); });
  sc.extendedKeyAt(sec(40), kAltR);
  sc.run(sec(60));
  return r;
}

// 10 characters every 0.1 s from a remote that obeys XON/XOFF.  The variant
// stops it when the 511th character arrives (a third buffer begun), writes
// the 520 characters after 5 quiet ticks, and lets it go on; the file holds
// exactly what was sent.
TEST(CaptureDifferences, ALongBurstIsHeldAfter510CharactersAndWrittenWhenTheLineIsQuiet) {
  Scenario sc;
  sc.line().honourXonXoff = true;
  const auto [text, heldFile, writtenFile] = runBurst(sc);
  const Micros start = kBurstStart;
  EXPECT_EQ(sc.readFile("BURST.TXT"), text + "\x1A");
  const std::vector<FlowChar> flow = flowSent(sc, sec(6));
  if constexpr (editions::kVariant) {
    ASSERT_GE(flow.size(), 2u) << flowText(flow);
    // The 52nd block (characters 511-520) arrives at start + 5.1 s.
    EXPECT_EQ(flow[0].c, kXoff);
    EXPECT_GE(flow[0].at, start + ms(5100));
    EXPECT_LT(flow[0].at, start + ms(5200));
    EXPECT_EQ(flow[1].c, kXon);
    EXPECT_GE(flow[1].at - flow[0].at, ticks(5));
    EXPECT_EQ(heldFile, "");
    EXPECT_EQ(writtenFile, text.substr(0, 520));
    // Strictly XOFF, XON, XOFF, XON ...: one XOFF per hold.
    for (size_t i = 0; i < flow.size(); ++i)
      EXPECT_EQ(flow[i].c, i % 2 == 0 ? kXoff : kXon) << flowText(flow);
    EXPECT_EQ(flow.size() % 2, 0u) << flowText(flow);
  } else {
    EXPECT_EQ(flowText(flow), "");
    EXPECT_EQ(writtenFile, text.substr(0, 550));  // every block as it came
  }
}

// The same burst on a network line (tcp:, telnet:, the built-in modem),
// which holds the remote by itself: the variant holds it by not reading, so
// the line goes quiet and the buffers are written at the same moments, and
// neither edition sends XON or XOFF, which would reach the remote as data.
TEST(CaptureDifferences, OnANetworkLineTheRemoteIsHeldByNotReading) {
  Scenario sc;
  sc.line().direct = true;
  const auto [text, heldFile, writtenFile] = runBurst(sc);
  EXPECT_EQ(sc.readFile("BURST.TXT"), text + "\x1A");
  EXPECT_EQ(flowText(flowSent(sc)), "");
  EXPECT_EQ(heldFile, pick<std::string>(text.substr(0, 520), ""));
  EXPECT_EQ(writtenFile, pick<std::string>(text.substr(0, 550), text.substr(0, 520)));
}

// A remote that ignores XOFF and keeps sending: far more than the four
// buffers hold arrives while the variant holds; the buffers go to the file
// as they fill, and nothing is lost or doubled.
TEST(CaptureDifferences, MoreThan1020CharactersAfterXoffLoseNothing) {
  Scenario sc;
  sc.line().honourXonXoff = false;
  pressStartKey(sc);
  startCapture(sc, sec(5), "b:flood.txt");
  const std::string text = burst(6000, 'A');
  const Micros start = sec(10);
  for (size_t i = 0; i * 20 < text.size(); ++i)
    sc.line().sendAt(start + ms(20) * static_cast<long long>(i), text.substr(i * 20, 20));
  std::string midway;
  sc.at(start + ms(20 * 250), [&] { midway = sc.readFile("FLOOD.TXT"); });
  sc.extendedKeyAt(sec(30), kAltR);
  sc.run(sec(60));
  EXPECT_EQ(sc.readFile("FLOOD.TXT"), text + "\x1A");
  // Midway (5000 characters sent) the buffers have been written as they filled.
  EXPECT_GE(midway.size(), 4000u);
  EXPECT_EQ(midway, text.substr(0, midway.size()));
}

// Commands that borrow the capture slot: the variant writes its buffers
// first (remote held, line quiet) and lets the remote go on afterwards;
// nothing received is lost in either edition.
TEST(CaptureDifferences, BorrowingTheCaptureSlotWritesTheBuffersFirst) {
  struct Case {
    const char* name;
    std::function<void(Scenario&, Micros)> command;
  };
  const Case cases[] = {
      {"screendump", [](Scenario& sc, Micros at) { sc.extendedKeyAt(at, kAltS); }},
      {"dialing directory",
       [](Scenario& sc, Micros at) {
         sc.extendedKeyAt(at, kAltD);
         sc.typeAt(at + ms(500), "x\r");
       }},
      {"function-key file",
       [](Scenario& sc, Micros at) {
         sc.extendedKeyAt(at, kAltK);
         sc.keyAt(at + ms(500), "r");
         sc.extendedKeyAt(at + ms(1000), kF1);
         sc.keyAt(at + ms(1500), "\r");
         sc.keyAt(at + ms(2500), "x");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario sc;
    pressStartKey(sc);
    startCapture(sc, sec(5), "b:cap.txt");
    sc.line().sendAt(sec(8), "before ");
    std::string beforeCommand, afterCommand;
    sc.at(sec(8.5), [&] { beforeCommand = sc.readFile("CAP.TXT"); });
    c.command(sc, sec(9));
    sc.at(sec(13), [&] { afterCommand = sc.readFile("CAP.TXT"); });
    sc.line().sendAt(sec(14), "after");
    sc.extendedKeyAt(sec(16), kAltR);
    sc.run(sec(40));
    EXPECT_EQ(beforeCommand, pick<std::string>("before ", ""));
    EXPECT_EQ(afterCommand, "before ");  // reopened for appending
    EXPECT_EQ(sc.readFile("CAP.TXT"), "before after\x1A");
    const std::vector<FlowChar> flow = flowSent(sc, sec(9));
    EXPECT_EQ(flowText(flow), pick<std::string>("", "XOFF XON XOFF XON ")) << c.name;
  }
}

// A full disk ends the capture in both editions, with its messages; the
// variant meets it when its buffers are written.
TEST(CaptureDifferences, AFullDiskEndsTheCaptureWhenItsTextIsWritten) {
  Scenario sc;
  pressStartKey(sc);
  startCapture(sc, sec(5), "b:full.txt");
  sc.line().sendAt(sec(8), "kept");
  sc.at(sec(9), [&] {
    sc.files().setFault(platform::err::kDiskFull, platform::PosixFileSystem::FaultOn::Write, true);
  });
  sc.line().sendAt(sec(10), burst(600));  // the variant holds and writes
  sc.line().sendAt(sec(12), "after the end");
  EXPECT_FALSE(sc.run(sec(30)).has_value());
  sc.files().clearFaults();
  EXPECT_TRUE(sc.screenContains("===DISK IS FULL===")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===RECEIPT OF FILE B:FULL.TXT TERMINATED===")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("after the end")) << sc.dump();
  // What the full edition wrote before the disk filled stays; the variant
  // had written nothing yet.
  EXPECT_EQ(sc.readFile("FULL.TXT"), pick<std::string>("kept", ""));
  EXPECT_EQ(flowText(flowSent(sc, sec(9))),
            pick<std::string>("", "XOFF XON "));  // the remote is not left stopped
}

// Leaving the program during a capture keeps everything received: the
// variant writes what its buffers still hold before the file is closed.
TEST(CaptureDifferences, ExitDuringACaptureKeepsTheBufferedText) {
  Scenario sc;
  pressStartKey(sc);
  startCapture(sc, sec(5), "b:last.txt");
  sc.line().sendAt(sec(8), "the last words");
  sc.extendedKeyAt(sec(9), kAltX);
  sc.keyAt(sec(10), "y");
  EXPECT_TRUE(sc.run(sec(60)).has_value());
  EXPECT_EQ(sc.readFile("LAST.TXT"), "the last words\x1A");
}

}  // namespace
}  // namespace scenario
