// ZMODEM that starts itself, through the whole program in virtual time: a
// remote sender or receiver made of the protocol core on the simulated line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"
#include "transfer/zmodem_protocol.h"

namespace scenario {
namespace {

namespace zm = transfer::zmodem;

// Deterministic test data; i/7 shifts the pattern every seven bytes. With seed 1, byte 0 is 13 and
// byte 7 is 1071 & 0xFF = 47.
std::string bytes(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 151 + static_cast<size_t>(seed) * 13 + i / 7) & 0xFF);
  return s;
}

// What the remote puts on the line goes out in order, `pace` apart (none: at once).
class Wire {
 public:
  Wire(Scenario& sc, Micros pace) : sc_(sc), pace_(pace) {}
  void send(std::string out) {
    if (out.empty()) return;
    // Each chunk goes at least one step after the last, so chunks keep their order. With pace 100
    // ms and now = 1 s, two sends land at 1.1 s and 1.2 s. With pace zero the step is 1 ms.
    next_ = std::max(next_, sc_.now()) + (pace_.count() ? pace_ : ms(1));
    sc_.line().sendAt(next_, std::move(out));
  }

 private:
  Scenario& sc_;
  Micros pace_;
  Micros next_{0};
};

// A remote `sz`: "rz\r" and its ZRQINIT at `startAt`, then the files.
struct SenderPeer {
  SenderPeer(Scenario& sc, std::vector<std::pair<std::string, std::string>> files, Micros pace = Micros(0))
      : wire(sc, pace), files(std::move(files)) {
    // Bytes from the program are ignored until startAt runs and while silent is set; this is how a
    // sender that stops answering is simulated.
    sc.line().onReceive([this](std::string_view in) {
      if (started && !silent) step(in);
    });
  }
  void startAt(Scenario& sc, Micros at, std::string before = "") {
    sc.at(at, [this, before] {
      started = true;
      // The text and "rz\r" go ahead of the sender's own output in the same order, since Wire
      // keeps the order.
      wire.send(before + "rz\r");
      // An empty feed lets the sender put out its opening header and any first events.
      step({});
    });
  }
  void step(std::string_view in) {
    tx.feed(in);
    while (const auto e = tx.nextEvent()) {
      if (*e == zm::ZmodemSender::Event::ready || *e == zm::ZmodemSender::Event::fileDone ||
          *e == zm::ZmodemSender::Event::fileSkipped) {
        if (next < files.size()) {
          // The reader captures a pointer into files, so the vector must not change once the
          // session runs.
          const auto* f = &files[next++];
          zm::FileInfo info{f->first, f->second.size(), 0, 0100644, 1, f->second.size()};
          tx.offerFile(
              info, [f](uint64_t pos, size_t n) { return f->second.substr(pos, n); }, recovery);
        } else {
          tx.finish();
        }
      }
      // The after text follows the end of the session, to show the terminal shows ordinary text
      // again.
      if (*e == zm::ZmodemSender::Event::sessionDone) wire.send(after);
    }
    // The sender gives more output while pump returns true; the final take sends what the last
    // pump left.
    do wire.send(tx.takeOutput());
    while (tx.pump());
    wire.send(tx.takeOutput());
  }
  Wire wire;
  std::vector<std::pair<std::string, std::string>> files;
  zm::ZmodemSender tx{true};
  size_t next = 0;
  bool started = false;
  bool silent = false;
  bool recovery = false;  // the files are offered for crash recovery
  std::string after;      // the remote's text once the batch is over
};

// A remote `rz`: its ZRINIT at `startAt`, then every file it is sent.
struct ReceiverPeer {
  explicit ReceiverPeer(Scenario& sc) : wire(sc, Micros(0)) {
    sc.line().onReceive([this](std::string_view in) {
      if (started) step(in);
    });
  }
  void startAt(Scenario& sc, Micros at) {
    sc.at(at, [this] {
      started = true;
      // The receiver's opening output goes out only when it starts, not when it is built.
      wire.send(rx.takeOutput());
    });
  }
  void step(std::string_view in) {
    rx.feed(in);
    while (const auto e = rx.nextEvent()) {
      if (*e == zm::ZmodemReceiver::Event::fileOffered) {
        // The unwanted file is refused and gets no entry in got.
        if (rx.offered().name == skip) {
          rx.skipFile();
          continue;
        }
        got.emplace_back(rx.offered().name, "");
        rx.acceptFile(0);
      } else if (*e == zm::ZmodemReceiver::Event::data) {
        // Data always belongs to the most recently accepted file.
        got.back().second += rx.takeData();
      }
    }
    wire.send(rx.takeOutput());
  }
  Wire wire;
  zm::ZmodemReceiver rx;
  bool started = false;
  std::string skip;  // a file it does not want
  std::vector<std::pair<std::string, std::string>> got;
};

TEST(ZmodemAutoStart, DownloadsTheBatchWithSafeNamesAndGoesOn) {
  Scenario sc;
  sc.writeFile("report.txt", "an older report");
  const std::string report = bytes(40000, 1);
  const std::string other = bytes(3000, 2);
  // The second name carries a path, which the program must strip to its last part.
  SenderPeer peer(sc, {{"report.txt", report}, {"../../etc/x", other}});
  peer.after = "$ after the batch\r\n";
  peer.startAt(sc, sec(1), "Welcome\r\n");
  sc.run(sec(30));
  EXPECT_TRUE(peer.tx.finished());
  EXPECT_EQ(sc.readFile("report.txt"), "an older report");
  EXPECT_TRUE(sc.readFile("report.txt.1") == report);
  EXPECT_TRUE(sc.readFile("x") == other);
  const std::string screen = sc.dump();
  for (const char* shown :
       {"Welcome", "report.txt exists: saved as report.txt.1", "ZMODEM receive report.txt.1  40000 bytes",
        "unsafe name \"../../etc/x\": saved as x", "ZMODEM receive x  3000 bytes", "===Proceed ...",
        "$ after the batch"})
    EXPECT_NE(screen.find(shown), std::string::npos) << shown << "\n" << screen;
  EXPECT_TRUE(sc.screenContains("0 errors  complete")) << screen;
  // The protocol's bytes are not text.
  EXPECT_FALSE(sc.screenContains("B0000")) << screen;
}

// The header comes in the middle of a flood that makes the terminal hold a
// network line's remote: the transfer lets the remote go on.
TEST(ZmodemAutoStart, StartsAfterAFloodThatHeldTheRemote) {
  Scenario sc;
  sc.line().direct = true;
  std::string flood;
  while (flood.size() < 3000) flood += "a line of the listing before the transfer\r\n";
  const std::string data = bytes(20000, 7);
  SenderPeer peer(sc, {{"after.bin", data}});
  // The peer is marked started by hand, and everything goes out as one chunk: the flood, "rz\r",
  // the sender's first header, then 2000 more bytes. So the header sits mid-chunk, not at its
  // start.
  sc.at(sec(1), [&] {
    peer.started = true;
    sc.line().sendAt(sec(1), flood + "rz\r" + peer.tx.takeOutput() + std::string(2000, 'z'));
  });
  sc.run(sec(30));
  EXPECT_TRUE(sc.readFile("after.bin") == data) << sc.dump();
  EXPECT_TRUE(sc.screenContains("ZMODEM receive after.bin  20000 bytes")) << sc.dump();
}

TEST(ZmodemAutoStart, UploadsWhatTheAnswerNames) {
  Scenario sc;
  sc.writeFile("A.BIN", bytes(5000, 3));
  sc.writeFile("B.BIN", bytes(70000, 4));
  sc.writeFile("C.TXT", "not sent");
  sc.writeFile("D.BIN", "refused");
  ReceiverPeer peer(sc);
  peer.skip = "D.BIN";
  peer.startAt(sc, sec(1));
  // The answer matches A.BIN, B.BIN and D.BIN but not C.TXT; the remote then refuses D.BIN.
  sc.typeAt(sec(3), "*.BIN\r");
  sc.run(sec(30));
  EXPECT_TRUE(sc.screenContains("ZMODEM send: the remote is ready to receive")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("   specification:*.BIN")) << sc.dump();
  ASSERT_EQ(peer.got.size(), 2u) << sc.dump();
  // Sorted because the test does not fix the order of the files matched by the pattern.
  std::sort(peer.got.begin(), peer.got.end());
  EXPECT_EQ(peer.got[0].first, "A.BIN");
  EXPECT_TRUE(peer.got[0].second == bytes(5000, 3));
  EXPECT_EQ(peer.got[1].first, "B.BIN");
  EXPECT_TRUE(peer.got[1].second == bytes(70000, 4));
  EXPECT_TRUE(peer.rx.awaitingOverAndOut());
  EXPECT_TRUE(sc.screenContains("ZMODEM send B.BIN  70000 bytes")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("ZMODEM send D.BIN  skipped by the receiver")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===Proceed ...")) << sc.dump();
}

TEST(ZmodemAutoStart, AnEmptyAnswerCancelsTheRemoteReceiver) {
  Scenario sc;
  ReceiverPeer peer(sc);
  peer.startAt(sc, sec(1));
  // An empty answer names no files and must end the remote's session with a cancel.
  sc.typeAt(sec(3), "\r");
  sc.run(sec(10));
  EXPECT_TRUE(peer.rx.finished());
  EXPECT_EQ(peer.rx.reason(), "cancelled by the sender");
  EXPECT_TRUE(peer.got.empty());
}

// Ways a download fails: each ends with the cancel for the sender, one
// FAILED line, and the part received kept.
struct FailCase {
  std::string name;
  std::string reason;
  bool escape = false;
  bool diskFull = false;
  bool silence = false;
  bool lineLost = false;
};

class ZmodemDownloadFails : public ::testing::TestWithParam<FailCase> {};

TEST_P(ZmodemDownloadFails, WithTheCancelAndThePartKept) {
  const FailCase& c = GetParam();
  Scenario sc;
  const std::string data = bytes(400000, 5);
  // 400000 bytes sent in chunks 100 ms apart keep the transfer running past the 6 s events below.
  SenderPeer peer(sc, {{"big.bin", data}}, ms(100));
  peer.startAt(sc, sec(1));
  if (c.escape) sc.keyAt(sec(6), "\x1b");
  // The disk fills up once part of the file is written.
  bool filled = false;
  // Checks every 200 ms from 1 s up to 60 s. The first time big.bin has content, the write fault
  // is set; filled stops any later check from setting it again.
  if (c.diskFull)
    for (Micros t = sec(1); t < sec(60); t += ms(200))
      sc.at(t, [&] {
        if (filled || !sc.fileExists("big.bin") || sc.readFile("big.bin").empty()) return;
        filled = true;
        sc.files().setFault(platform::err::kDiskFull, platform::PosixFileSystem::FaultOn::Write, true);
      });
  if (c.silence) sc.at(sec(6), [&] { peer.silent = true; });
  if (c.lineLost) {
    sc.line().direct = true;
    sc.line().closeAt(sec(6));
  }
  sc.run(sec(120));
  // The line may wrap: the rows are read as one text.
  std::string rows;
  // Rows 1 to 24 joined, so a FAILED line split across a row end is still found.
  for (int r = 1; r <= 24; ++r) rows += sc.row(r);
  EXPECT_NE(rows.find("FAILED: " + c.reason), std::string::npos) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===Proceed ...")) << sc.dump();
  // The sender heard the cancel (a closed line takes nothing).
  if (!c.lineLost) {
    // Five CAN bytes in a row from the program are the cancel sent to the remote.
    EXPECT_NE(sc.line().sentText().find(std::string(5, zm::kCan)), std::string::npos);
  }
  // A silent or cut-off sender takes no more input, so only the other cases can report the
  // receiver's cancel.
  if (!c.silence && !c.lineLost) {
    EXPECT_EQ(peer.tx.reason(), "cancelled by the receiver");
  }
  ASSERT_TRUE(sc.fileExists("big.bin"));
  const std::string kept = sc.readFile("big.bin");
  EXPECT_GT(kept.size(), 0u) << sc.dump();
  EXPECT_LT(kept.size(), data.size());
  EXPECT_TRUE(kept == data.substr(0, kept.size()));
}

INSTANTIATE_TEST_SUITE_P(Zmodem, ZmodemDownloadFails,
                         ::testing::Values(FailCase{"Escape", "cancelled", true, false, false},
                                           FailCase{"DiskFull", "disk full", false, true, false},
                                           FailCase{"SenderSilent", "no answer from the sender", false, false,
                                                    true},
                                           FailCase{"LineLost", "line lost", false, false, false, true}),
                         [](const auto& info) { return info.param.name; });

// A crash-recovery offer of a file whose first part is here goes on at its end.
TEST(ZmodemAutoStart, RecoveryResumesAShorterFile) {
  Scenario sc;
  const std::string data = bytes(30000, 6);
  // The first 12345 bytes are already here, so a recovery offer must continue from that size, not
  // start a new copy.
  sc.writeFile("part.bin", data.substr(0, 12345));
  SenderPeer peer(sc, {{"part.bin", data}});
  peer.recovery = true;
  peer.startAt(sc, sec(1));
  sc.run(sec(30));
  EXPECT_TRUE(sc.readFile("part.bin") == data) << sc.readFile("part.bin").size();
  EXPECT_FALSE(sc.fileExists("part.bin.1"));
  EXPECT_TRUE(sc.screenContains("part.bin exists: resuming at 12345 bytes")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("ZMODEM receive part.bin  30000 bytes")) << sc.dump();
}

// Extras entry 9 switches the auto-start off and on again; row 25 says which.
TEST(ZmodemAutoStart, ExtrasEntryNineSwitchesIt) {
  Scenario sc;
  std::string offNotice;
  sc.extendedKeyAt(sec(1), platform::scan::kF12);
  sc.keyAt(sec(1.5), "9");
  // Row 25 is read at 2 s, after the switch and before the sender at 3 s.
  sc.at(sec(2), [&] { offNotice = sc.row(25); });
  SenderPeer ignored(sc, {{"first.bin", "one"}});
  ignored.startAt(sc, sec(3));
  sc.extendedKeyAt(sec(5), platform::scan::kF12);
  sc.keyAt(sec(5.5), "9");
  sc.run(sec(6));
  EXPECT_NE(offNotice.find("ZMODEM auto-start now off"), std::string::npos) << offNotice;
  // The sender at 3 s came while auto-start was off, so nothing was received.
  EXPECT_FALSE(sc.fileExists("first.bin"));
  EXPECT_TRUE(sc.row(25).find("ZMODEM auto-start now on") != std::string::npos) << sc.row(25);
  SenderPeer taken(sc, {{"second.bin", "two"}});
  taken.startAt(sc, sec(7));
  sc.run(sec(20));
  EXPECT_EQ(sc.readFile("second.bin"), "two");
}

TEST(ZmodemAutoStart, OffLeavesTheHeaderAsText) {
  Scenario sc;
  // Set before the run, so the very first header already meets auto-start switched off.
  sc.platform().setZmodemAutoStart(false);
  SenderPeer peer(sc, {{"f.bin", "data"}});
  peer.startAt(sc, sec(1));
  sc.run(sec(5));
  EXPECT_FALSE(sc.screenContains("ZMODEM receive")) << sc.dump();
  EXPECT_FALSE(sc.fileExists("f.bin"));
  // The program sent no ZMODEM header back, so it did not answer the remote's request.
  EXPECT_EQ(sc.line().sentText().find("**\x18"
                                      "B01"),
            std::string::npos);
}

}  // namespace
}  // namespace scenario
