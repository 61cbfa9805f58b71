// The extras menu's batch and 1K transfers through the whole program in
// virtual time, with the protocol core's other machine as the remote.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"
#include "transfer/xmodem_peers.h"
#include "transfer/ymodem_protocol.h"

namespace scenario {
namespace {

using namespace platform::scan;
using transfer::ymodem::Event;

// Deterministic test data for a size and seed. The i/253 term makes bytes 256 apart differ, which
// i*131 alone would not. For example, seed 1 starts 7, 138, 13 (269 & 0xFF).
std::string bytes(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed) * 7 + i / 253) & 0xFF);
  return s;
}

// The remote: one of the core's machines on the far end of the line,
// answering after the link's latency and timing out in virtual time.
template <class Machine>
class Peer {
 public:
  // The callback captures this, so a Peer must stay at one address while the link can still
  // deliver to it.
  Peer(xmodemtest::Link& link, std::unique_ptr<Machine> m) : link_(link), m_(std::move(m)) {
    link_.onReceive([this](std::string_view b) {
      // Every chunk the program put on the line is kept before the machine sees it, so tests can
      // inspect the exact bytes later.
      seen += b;
      m_->onBytes(b);
      pump();
    });
  }
  // Sends what the machine has to say (the receiver's first request) and arms its time-out.
  void pump() {
    // Replies go out through the link, so the remote's answers take the link's latency like the
    // program's bytes do.
    if (std::string out = m_->takeOutput(); !out.empty()) link_.send(out);
    for (Event& e : m_->takeEvents()) events.push_back(std::move(e));
    // A finished machine arms no timer, so onTimeout is never called after the end.
    if (m_->finished()) return;
    // Each pump bumps the generation, and a timer only acts if its generation is still the latest.
    // Example: pump at t0 arms 1, bytes at t1 arm 2, and timer 1 then fires and returns because 1
    // != 2.
    const long armed = ++generation_;
    // timeoutMs is in milliseconds; ×1000 turns it into virtual microseconds, e.g. 10000 ms →
    // 10,000,000 µs.
    link_.world().after(Micros(m_->timeoutMs() * 1000LL), [this, armed] {
      if (armed != generation_ || m_->finished()) return;
      m_->onTimeout();
      pump();
    });
  }
  Machine& machine() { return *m_; }
  std::vector<Event> events;
  std::string seen;  // what the program sent

 private:
  xmodemtest::Link& link_;
  std::unique_ptr<Machine> m_;
  // Counts calls to pump; read by the timers armed there.
  long generation_ = 0;
};

// Files the remote sends, and what it received, from its events.
struct RemoteFile {
  std::string name;
  std::string data;
  bool complete = false;
};
// Rebuilds the remote's view of each file from its events. Data that comes before any fileStart
// goes into one unnamed entry, as in a single-file XMODEM receive, which has no header.
std::vector<RemoteFile> filesOf(const std::vector<Event>& events) {
  std::vector<RemoteFile> out;
  for (const Event& e : events) {
    if (e.kind == Event::Kind::fileStart) out.push_back({e.header.name, {}, false});
    if (e.kind == Event::Kind::data) {
      if (out.empty()) out.emplace_back();
      out.back().data += e.text;
    }
    if (e.kind == Event::Kind::fileEnd) out.back().complete = true;
  }
  return out;
}

// index is the next file to hand out, and offset is the read position in the current one,
// files[index - 1].
struct MemoryFiles {
  std::vector<std::pair<std::string, std::string>> files;
  size_t index = 0, offset = 0;
  std::unique_ptr<transfer::ymodem::Sender> sender(bool batch) {
    // In single-file mode the first file is made current here, so read has a file at index - 1
    // from the start.
    if (!batch) next();
    return std::make_unique<transfer::ymodem::Sender>(
        batch, [this] { return next(); }, [this](size_t n) { return read(n); });
  }
  std::optional<transfer::ymodem::SendFile> next() {
    // Running past the last file ends the batch; offset is reset for each new file.
    if (index >= files.size()) return std::nullopt;
    offset = 0;
    const auto& f = files[index++];
    return transfer::ymodem::SendFile{f.first, f.second.size()};
  }
  // Returns up to n bytes and advances. A 3000-byte file read in 1024s yields 1024, 1024, 952,
  // then empty. Requires next to have been called at least once.
  std::string read(size_t n) {
    const std::string& d = files[index - 1].second;
    const std::string piece = d.substr(std::min(offset, d.size()), n);
    offset += piece.size();
    return piece;
  }
};

void chooseExtra(Scenario& sc, Micros at, char entry) {
  sc.extendedKeyAt(at, kF12);
  // The menu entry key follows 300 ms after F12, so the menu has time to open.
  sc.keyAt(at + ms(300), std::string(1, entry));
}

// Batch receive takes its names from the sender's headers, so no name is typed. A path in a name
// is cut to the last part, and an existing file is never overwritten.
TEST(YmodemScenario, ReceivesABatchUnderSafeNamesNextToWhatIsThere) {
  Scenario sc;
  sc.writeFile("B.BIN", "old content");
  const std::string a = bytes(40000, 1), b = bytes(3000, 2);
  MemoryFiles remote{{{"../evil/A.BIN", a}, {"B.BIN", b}}};
  xmodemtest::Link link(sc.line(), sc.world(), ms(5), nullptr);
  std::unique_ptr<Peer<transfer::ymodem::Sender>> peer;
  // The peer only listens from 500 ms, so nothing the program sent at start-up reaches the sender
  // machine.
  sc.at(ms(500), [&] { peer = std::make_unique<Peer<transfer::ymodem::Sender>>(link, remote.sender(true)); });
  chooseExtra(sc, sec(1), '5');
  sc.run(sec(120));
  ASSERT_TRUE(peer);
  EXPECT_TRUE(peer->machine().finished());
  EXPECT_TRUE(sc.readFile("A.BIN") == a) << sc.dump();
  EXPECT_EQ(sc.readFile("B.BIN"), "old content");
  EXPECT_TRUE(sc.readFile("B.BIN.1") == b);
  EXPECT_TRUE(sc.screenContains("unsafe name \"../evil/A.BIN\": saved as A.BIN")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("B.BIN exists: saved as B.BIN.1")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("YMODEM receive A.BIN  40000 bytes")) << sc.dump();
  EXPECT_TRUE(sc.screenContains(" 0 errors complete")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===Proceed ...")) << sc.dump();
}

TEST(YmodemScenario, SendsEveryFileAWildCardMatches) {
  Scenario sc;
  const std::string one = bytes(5000, 3), two = bytes(100, 4);
  sc.writeFile("A1.DAT", one);
  sc.writeFile("A2.DAT", two);
  sc.writeFile("B.TXT", "not sent");
  xmodemtest::Link link(sc.line(), sc.world(), ms(5), nullptr);
  // The receiver machine is built before the program starts sending and is driven by hand below.
  Peer<transfer::ymodem::Receiver> peer(link, std::make_unique<transfer::ymodem::Receiver>(true));
  chooseExtra(sc, sec(1), '6');
  sc.typeAt(sec(2), "a?.dat\r");
  // Nothing reaches the remote before this pump at 3 s, after the names are typed. It sends the
  // receiver's first request and arms its time-out.
  sc.at(sec(3), [&] { peer.pump(); });
  peer.machine().start();
  sc.run(sec(120));
  const std::vector<RemoteFile> got = filesOf(peer.events);
  ASSERT_EQ(got.size(), 2u) << sc.dump();
  // Keyed by name so the test does not depend on the order the program sends matching files in.
  std::map<std::string, std::string> byName;
  for (const RemoteFile& f : got) {
    EXPECT_TRUE(f.complete);
    byName[f.name] = f.data;
  }
  EXPECT_TRUE(byName["A1.DAT"] == one);
  EXPECT_TRUE(byName["A2.DAT"] == two);
  EXPECT_TRUE(peer.machine().finished());
  EXPECT_TRUE(sc.screenContains("YMODEM send A1.DAT  5000 bytes")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("YMODEM send A2.DAT  100 bytes")) << sc.dump();
}

TEST(YmodemScenario, XmodemCrcReceiveKeepsAnExistingFileAndSaysWhereTheNewOneWent) {
  Scenario sc;
  sc.writeFile("GET.BIN", "keep me");
  const std::string data = bytes(9000, 5);
  // A single XMODEM transfer carries no name, so the remote file's name is empty and the prompt
  // supplies it.
  MemoryFiles remote{{{"", data}}};
  xmodemtest::Link link(sc.line(), sc.world(), ms(5), nullptr);
  std::unique_ptr<Peer<transfer::ymodem::Sender>> peer;
  sc.at(ms(500),
        [&] { peer = std::make_unique<Peer<transfer::ymodem::Sender>>(link, remote.sender(false)); });
  chooseExtra(sc, sec(1), '7');
  sc.typeAt(sec(2), "get.bin\r");
  sc.run(sec(120));
  EXPECT_EQ(sc.readFile("GET.BIN"), "keep me");
  // 1K blocks as the sender sends them; the last one's padding stays (XMODEM has no length).
  EXPECT_TRUE(sc.readFile("GET.BIN.1") == data + std::string(9216 - 9000, '\x1A')) << sc.dump();
  EXPECT_TRUE(sc.screenContains("GET.BIN exists: saved as GET.BIN.1")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("XMODEM-CRC receive GET.BIN.1  9216 bytes")) << sc.dump();
}

TEST(YmodemScenario, Xmodem1kSendGoesIn1kBlocksAndTheLineIsItsOwnAgainAfter) {
  Scenario sc;
  const std::string data = bytes(4000, 6);
  sc.writeFile("PUT.BIN", data);
  xmodemtest::Link link(sc.line(), sc.world(), ms(5), nullptr);
  Peer<transfer::ymodem::Receiver> peer(link, std::make_unique<transfer::ymodem::Receiver>(false));
  // Started before the menu is chosen, but its first request goes out only at the 3 s pump.
  peer.machine().start();
  chooseExtra(sc, sec(1), '8');
  sc.typeAt(sec(2), "put.bin\r");
  sc.at(sec(3), [&] { peer.pump(); });
  std::string typedAfter;
  sc.keyAt(sec(60), "z");
  sc.run(sec(70));
  const std::vector<RemoteFile> got = filesOf(peer.events);
  ASSERT_EQ(got.size(), 1u) << sc.dump();
  // 4000 bytes need four 1K blocks = 4096 bytes, so the last block carries 96 bytes of 0x1A
  // padding.
  EXPECT_TRUE(got[0].data == data + std::string(4096 - 4000, '\x1A'));
  // The first block after the terminal's own CR at start-up is a 1K block.
  EXPECT_EQ(peer.seen.substr(peer.seen.find_first_not_of('\r'), 1), std::string(1, transfer::ymodem::STX));
  EXPECT_TRUE(sc.screenContains("XMODEM-1K send PUT.BIN  4000 bytes")) << sc.dump();
  EXPECT_TRUE(sc.screenContains(" complete")) << sc.dump();
  // The terminal has the line again: a key typed afterwards goes out as itself.
  EXPECT_TRUE(peer.seen.ends_with("z")) << peer.seen.size();
}

// A receive that ends early keeps what arrived and says why; the sender is told.
struct EndCase {
  std::string name;
  bool diskFull;  // else Esc
  std::string reason;
};

class YmodemReceiveEnds : public ::testing::TestWithParam<EndCase> {};

// A 200000-byte file over a 20 ms link is still in transfer when the fault or the Esc comes.
TEST_P(YmodemReceiveEnds, KeepsThePartialFile) {
  Scenario sc;
  const std::string data = bytes(200000, 7);
  MemoryFiles remote{{{"BIG.BIN", data}}};
  xmodemtest::Link link(sc.line(), sc.world(), ms(20), nullptr);
  std::unique_ptr<Peer<transfer::ymodem::Sender>> peer;
  sc.at(ms(500), [&] { peer = std::make_unique<Peer<transfer::ymodem::Sender>>(link, remote.sender(true)); });
  chooseExtra(sc, sec(1), '5');
  if (GetParam().diskFull) {
    sc.at(sec(1.5), [&] {
      sc.files().setFault(platform::err::kDiskFull, platform::PosixFileSystem::FaultOn::Write, true, 20);
    });
  } else {
    sc.keyAt(sec(2), "\x1b");
  }
  sc.run(sec(60));
  ASSERT_TRUE(peer);
  const std::vector<Event>& ev = peer->events;
  ASSERT_FALSE(ev.empty());
  // The sender's last event shows it received the program's cancel.
  EXPECT_EQ(ev.back(), (Event{Event::Kind::failed, "cancelled by the receiver", {}}));
  const std::string kept = sc.readFile("BIG.BIN");
  // The kept file must be a non-empty proper prefix of the data: written so far, not removed, not
  // padded.
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), data.size());
  EXPECT_TRUE(kept == data.substr(0, kept.size()));
  EXPECT_TRUE(sc.screenContains("errors FAILED: " + GetParam().reason)) << sc.dump();
}

INSTANTIATE_TEST_SUITE_P(Ymodem, YmodemReceiveEnds,
                         ::testing::Values(EndCase{"DiskFull", true, "disk full"},
                                           EndCase{"Esc", false, "cancelled"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace scenario
