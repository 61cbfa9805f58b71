// XMODEM through the whole program in virtual time: the transmit and receive
// commands with a scripted peer on the line.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/files/end_marks.h"
#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"
#include "transfer/xmodem_peers.h"

namespace scenario {
namespace {

using namespace platform::scan;

std::string bytes(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed) * 7) & 0xFF);
  return s;
}

// Virtual times at which the program sent a block (a chunk starting with SOH).
std::vector<Micros> blockTimes(Scenario& sc) {
  std::vector<Micros> out;
  for (const auto& c : sc.line().sent())
    if (!c.bytes.empty() && c.bytes[0] == core::SOH) out.push_back(c.at);
  return out;
}

// The receiver's NAK came before the upload started: shown by the terminal
// (before Alt-T) or waiting on the line (while the name is typed).  Either
// way the first block goes as soon as the name is entered, not after the
// receiver's next NAK ten seconds later.
struct EarlyNakCase {
  std::string name;
  Micros nakAt;
};

class XmodemEarlyNak : public ::testing::TestWithParam<EarlyNakCase> {};

TEST_P(XmodemEarlyNak, StartsTheUploadAtOnce) {
  Scenario sc;
  const std::string data = bytes(1000, 1);
  sc.writeFile("SEND.BIN", data);
  xmodemtest::Link link(sc.line(), sc.world(), ms(10), nullptr);
  // The receiver comes after the program's start (what it sends then is not for the receiver).
  std::unique_ptr<xmodemtest::ReceiverPeer> peer;
  sc.at(ms(500), [&] {
    peer = std::make_unique<xmodemtest::ReceiverPeer>(link);
    peer->startAt(GetParam().nakAt);
  });
  sc.extendedKeyAt(sec(2), kAltT);
  sc.typeAt(sec(3), "send.bin=x\r");  // Enter at 3.5 s
  sc.run(sec(120));
  ASSERT_TRUE(peer);
  EXPECT_TRUE(peer->finished) << sc.dump();
  EXPECT_TRUE(peer->data == data + std::string(24, '\0')) << peer->data.size() << " bytes received";
  const auto blocks = blockTimes(sc);
  ASSERT_FALSE(blocks.empty());
  EXPECT_LT(blocks[0], sec(5)) << "first block at " << blocks[0].count();
  EXPECT_EQ(peer->starts, 1);
}

INSTANTIATE_TEST_SUITE_P(Xmodem, XmodemEarlyNak,
                         ::testing::Values(EarlyNakCase{"ShownBeforeAltT", sec(1)},
                                           EarlyNakCase{"WaitingWhileTheNameIsTyped", sec(3.2)}),
                         [](const auto& info) { return info.param.name; });

// An XMODEM receive into an existing file keeps the old content until the
// first good block arrives: a sender that never starts, or a cancel before
// the first block, leaves the file as it was.
struct KeepCase {
  std::string name;
  bool cancelByKey;
};

class XmodemReceiveKeeps : public ::testing::TestWithParam<KeepCase> {};

TEST_P(XmodemReceiveKeeps, TheOldFileUntilTheFirstBlock) {
  Scenario sc;
  const std::string old = bytes(14000, 2);
  sc.writeFile("RECV.BIN", old);
  sc.extendedKeyAt(sec(1), kAltR);
  sc.typeAt(sec(2), "recv.bin=x\r");
  if (GetParam().cancelByKey) sc.extendedKeyAt(sec(8), kAltR);
  sc.run(sec(300));
  EXPECT_TRUE(sc.screenContains("***Cancelled by Receiver")) << sc.dump();
  EXPECT_TRUE(sc.screenContains("===RECEIPT OF FILE B:RECV.BIN TERMINATED===")) << sc.dump();
  EXPECT_TRUE(sc.readFile("RECV.BIN") == old) << sc.readFile("RECV.BIN").size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Xmodem, XmodemReceiveKeeps,
                         ::testing::Values(KeepCase{"NoSender", false}, KeepCase{"CancelledByAltR", true}),
                         [](const auto& info) { return info.param.name; });

// Once the first good block has arrived the file is replaced: it holds the
// received blocks only, also when the transfer is cut short later.
TEST(XmodemReceive, TheFirstGoodBlockReplacesTheOldFile) {
  Scenario sc;
  sc.writeFile("RECV.BIN", bytes(14000, 3));
  const std::string data = bytes(1000, 4);
  xmodemtest::Link link(sc.line(), sc.world(), ms(10), nullptr);
  std::unique_ptr<xmodemtest::SenderPeer> peer;
  sc.at(ms(500), [&] {
    peer = std::make_unique<xmodemtest::SenderPeer>(link, data);
    peer->tamper = [](long block, int, const std::string& frame) -> std::optional<std::string> {
      if (block == 3) return std::string(1, core::CAN);  // the sender gives up after two blocks
      return frame;
    };
  });
  sc.extendedKeyAt(sec(1), kAltR);
  sc.typeAt(sec(2), "recv.bin=x\r");
  sc.run(sec(300));
  EXPECT_TRUE(sc.screenContains("***Cancelled by Transmitter")) << sc.dump();
  EXPECT_TRUE(sc.readFile("RECV.BIN") == data.substr(0, 256)) << sc.readFile("RECV.BIN").size() << " bytes";
}

// A signal that ends the program in the middle of a receive: before the
// first block the old file is untouched; after it the incomplete file is
// renamed to show it (what the ending-signal handler does is called here at
// those moments); after the end nothing is marked any more.
TEST(XmodemReceive, ASignalLeavesAnIncompleteFileUnderANameThatSaysSo) {
  Scenario sc;
  const std::string old = bytes(14000, 5);
  sc.writeFile("RECV.BIN", old);
  const std::string data = bytes(1000, 6);
  xmodemtest::Link link(sc.line(), sc.world(), ms(10), nullptr);
  std::unique_ptr<xmodemtest::SenderPeer> peer;
  sc.at(ms(500), [&] {
    peer = std::make_unique<xmodemtest::SenderPeer>(link, data);
    peer->startAfterNaks = 2;  // starts at the second NAK; the first ACK comes at 12.5 s
    peer->tamper = [](long block, int attempt, const std::string& frame) -> std::optional<std::string> {
      if (block == 3 && attempt == 1) return std::nullopt;  // lost: sent again 7 s later
      return frame;
    };
  });
  sc.extendedKeyAt(sec(1), kAltR);
  sc.typeAt(sec(2), "recv.bin=x\r");
  struct Moment {
    bool received = false, partial = false;
    std::string note;
  };
  Moment beforeFirst, afterTwo;
  auto signalAt = [&](Micros when, Moment& m) {
    sc.at(when, [&sc, &m] {
      ::testing::internal::CaptureStderr();
      platform::markIncompleteFromSignal();
      m.note = ::testing::internal::GetCapturedStderr();
      m.received = sc.fileExists("RECV.BIN");
      m.partial = sc.fileExists("RECV.BIN.partial");
    });
  };
  signalAt(sec(5), beforeFirst);
  signalAt(sec(14), afterTwo);
  sc.run(sec(300));
  EXPECT_TRUE(beforeFirst.received);
  EXPECT_FALSE(beforeFirst.partial);
  EXPECT_EQ(beforeFirst.note, "");
  EXPECT_FALSE(afterTwo.received);
  EXPECT_TRUE(afterTwo.partial);
  EXPECT_NE(afterTwo.note.find("RECV.BIN.partial"), std::string::npos) << afterTwo.note;
  // The transfer ran on into the renamed file; once it has ended nothing is marked.
  EXPECT_TRUE(sc.readFile("RECV.BIN.partial") == data + std::string(24, '\0'));
  ::testing::internal::CaptureStderr();
  platform::markIncompleteFromSignal();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A new file: the prompt creates it, and a receive that gets nothing leaves it empty.
TEST(XmodemReceive, ANewFileWithoutASenderIsLeftEmpty) {
  Scenario sc;
  sc.extendedKeyAt(sec(1), kAltR);
  sc.typeAt(sec(2), "new.bin=x\r");
  sc.extendedKeyAt(sec(8), kAltR);
  sc.run(sec(300));
  ASSERT_TRUE(sc.fileExists("NEW.BIN"));
  EXPECT_EQ(sc.readFile("NEW.BIN"), "");
}

}  // namespace
}  // namespace scenario
