// The XMODEM receive loop against a scripted sender in virtual time.
#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/keyboard/scan_codes.h"
#include "xmodem_fixture.h"

namespace {

using namespace xmodemtest;
using namespace platform::scan;

// One timer tick, 10/182 s (18.2 ticks per second), truncated to 54,945 µs.
constexpr Micros kTick{1'000'000LL * 10 / 182};
const std::string kNak(1, core::NAK);
const std::string kCan(1, core::CAN);

// Within a millisecond (ticks are not whole microseconds).
void expectNear(Micros actual, Micros expected) {
  EXPECT_LE(std::abs((actual - expected).count()), 1000) << actual.count() << " vs " << expected.count();
}

// 1000 bytes make 8 blocks, the last one padded.
TEST(XmodemReceive, CleanTransferEndsWithEndOfFileAndGivesTheLineBack) {
  XmodemFixture x;
  const std::string data = randomBytes(1000, 1);
  SenderPeer peer(x.link(), data);
  x.receive();
  EXPECT_TRUE(peer.finished);
  EXPECT_TRUE(x.received() == padded(data));
  EXPECT_TRUE(
      x.shows("===RECEIVE FILE WITH XMODEM===\n\n***Holding for Start...\nReceived Block # 1 - verified\n"));
  EXPECT_TRUE(x.shows("Received Block # 8 - verified\n***End of File - verified\n"));
  EXPECT_EQ(x.sentText().back(), core::ACK);
  // 8N1 for the transfer, then the user's even parity and 7 bits again.
  const auto formats = x.formats();
  ASSERT_GE(formats.size(), 3u);
  EXPECT_EQ(formats[formats.size() - 2], std::make_pair('N', 8));
  EXPECT_EQ(formats.back(), std::make_pair('E', 7));
  // The same line-control value is checked after every transfer here, whether it ends, is
  // cancelled or fails.
  EXPECT_EQ(x.lineControl(), 0x1A);
  EXPECT_EQ(x.session().applied.commParams.parity, "E");
}

// The first NAK goes at once and the second after 72 ticks (about 3.96 s). Every later one follows
// 10 s after the one before, so the tenth goes at 90 s plus 72 ticks. CAN follows 10 s after that.
TEST(XmodemReceive, NoSenderNaksElevenTimesThenCancels) {
  XmodemFixture x;
  x.receive();
  const std::vector<Micros> naks = x.sentAt(kNak);
  ASSERT_EQ(naks.size(), 11u);
  expectNear(naks[0], Micros(0));
  for (int i = 1; i < 11; ++i) expectNear(naks[i], sec(10.0 * (i - 1)) + 72 * kTick);
  const std::vector<Micros> cans = x.sentAt(kCan);
  ASSERT_EQ(cans.size(), 1u);
  expectNear(cans[0], sec(100) + 72 * kTick);
  EXPECT_TRUE(x.shows("***Holding for Start...\n***Cancelled by Receiver\n"));
  EXPECT_TRUE(x.received() == "");
  EXPECT_EQ(x.lineControl(), 0x1A);
}

// The sender answers the third NAK, so no fourth is sent, and the first three keep the timing of
// the silent case.
TEST(XmodemReceive, SenderStartingAfterTheThirdNak) {
  XmodemFixture x;
  const std::string data = randomBytes(400, 2);
  SenderPeer peer(x.link(), data);
  peer.startAfterNaks = 3;
  x.receive();
  const std::vector<Micros> naks = x.sentAt(kNak);
  ASSERT_EQ(naks.size(), 3u);
  expectNear(naks[1], 72 * kTick);
  expectNear(naks[2], sec(10) + 72 * kTick);
  EXPECT_TRUE(peer.finished);
  EXPECT_TRUE(x.received() == padded(data));
}

// A lost ACK makes the sender repeat a block: the receiver asks for the next
// one and writes the repeated block only once.
struct RepeatCase {
  std::string name;
  long block;
  size_t size;
};

class Repeat : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(Repeat, LostAckMakesARepeatThatIsNotWrittenTwice) {
  XmodemFixture x;
  const std::string data = randomBytes(GetParam().size, 3);
  SenderPeer peer(x.link(), data);
  bool lost = false;
  // std::exchange makes only the first ACK of that block get lost.
  peer.loseAck = [&](long block) { return block == GetParam().block && !std::exchange(lost, true); };
  x.receive();
  EXPECT_TRUE(peer.finished);
  EXPECT_TRUE(x.received() == padded(data));
  EXPECT_TRUE(x.shows("**Requesting Next Block\n***Holding for Start...\n")) << x.screen();
  EXPECT_NE(x.sentText().find(std::string{core::ACK, core::CR, core::NAK}), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(XmodemReceive, Repeat,
                         ::testing::Values(RepeatCase{"Block7", 7, 1200},
                                           RepeatCase{"Block255While0IsExpected", 255, 257 * 128}),
                         [](const auto& info) { return info.param.name; });

// Damaged transmissions of block 3, each answered by NAK and followed by the good block.
struct DamageCase {
  std::string name;
  std::function<std::string(std::string)> damage;
  std::string message;
};

class Damage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damage, IsShownAndRetransmitted) {
  XmodemFixture x;
  const std::string data = randomBytes(640, 4);
  SenderPeer peer(x.link(), data);
  // Each hook gets the block number, the attempt starting at 1 and the frame, and returns what
  // goes on the line.
  peer.tamper = [&](long block, int attempt, const std::string& frame) -> std::optional<std::string> {
    if (block == 3 && attempt == 1) return GetParam().damage(frame);
    return frame;
  };
  x.receive();
  EXPECT_TRUE(peer.finished);
  EXPECT_TRUE(x.received() == padded(data));
  EXPECT_TRUE(x.shows(GetParam().message + "\nReceived Block # 3 - verified")) << x.screen();
}

std::string flip(std::string s, size_t i) {
  s[i] = static_cast<char>(s[i] ^ 0x40);
  return s;
}

// flip toggles bit 0x40 of one byte. Byte 131 is the checksum, 70 lies in the data, 2 is the
// complement and 1 the number. Losing data byte 80 is judged as a frame without SOH, so it shows
// as a number error. Three 0x03 bytes in the header give the SOH message, and an empty
// transmission runs into the timeout.
INSTANTIATE_TEST_SUITE_P(
    XmodemReceive, Damage,
    ::testing::Values(
        DamageCase{"Checksum", [](std::string f) { return flip(f, 131); }, "**Checksum Error in # 3"},
        DamageCase{"Data", [](std::string f) { return flip(f, 70); }, "**Checksum Error in # 3"},
        DamageCase{"Complement", [](std::string f) { return flip(f, 2); }, "**Complement Error in # 3"},
        DamageCase{"Number", [](std::string f) { return flip(f, 1); }, "**Block # Error in # 3"},
        DamageCase{"Long", [](std::string f) { return f + "xyz"; }, "**Long  Block in # 3"},
        DamageCase{"Short", [](std::string f) { return f.substr(0, 60); }, "**Short Block in # 3"},
        DamageCase{"DataByteLost", [](std::string f) { return f.erase(80, 1); }, "**Block # Error in # 3"},
        DamageCase{"HeaderBits", [](std::string f) { return f.replace(0, 3, "\x03\x03\x03"); },
                   "**Error in SOH"},
        DamageCase{"Nothing", [](std::string) { return std::string(); }, "***Timeout"}),
    [](const auto& info) { return info.param.name; });

// Block 2 arrives without its SOH and is written with no error shown.
TEST(XmodemReceive, ABlockThatLostItsSohIsAccepted) {
  XmodemFixture x;
  const std::string data = randomBytes(384, 5);
  SenderPeer peer(x.link(), data);
  peer.tamper = [](long block, int, const std::string& frame) -> std::optional<std::string> {
    return block == 2 ? frame.substr(1) : frame;
  };
  x.receive();
  EXPECT_TRUE(x.received() == padded(data));
  EXPECT_FALSE(x.shows("Error"));
}

// 300 bytes take 3 blocks, 384 bytes with padding.
TEST(XmodemReceive, AThreeHundredByteFileIsReceivedPaddedTo384) {
  XmodemFixture x;
  const std::string data = randomBytes(300, 6);
  SenderPeer peer(x.link(), data);
  x.receive();
  EXPECT_EQ(x.received().size(), 384u);
  EXPECT_TRUE(x.received() == padded(data));
}

// Block 2 is damaged on every attempt, so the receive cancels with only block 1 written. 13 NAKs
// are sent: the hold's first plus 12 for the bad block.
TEST(XmodemReceive, TwelveBadBlocksCancel) {
  XmodemFixture x;
  SenderPeer peer(x.link(), randomBytes(1000, 7));
  peer.tamper = [](long block, int, const std::string& frame) -> std::optional<std::string> {
    return block == 2 ? flip(frame, 131) : frame;
  };
  x.receive();
  EXPECT_TRUE(x.shows("**Checksum Error in # 2\n***Cancelled by Receiver\n"));
  size_t errors = 0;
  for (size_t at = 0; (at = x.sentText().find(kNak, at)) != std::string::npos; ++at) ++errors;
  EXPECT_EQ(errors, 1u + 12u);  // the hold's NAK and one per bad block
  EXPECT_EQ(x.sentText().back(), core::CAN);
  EXPECT_TRUE(peer.cancelled);
  EXPECT_TRUE(x.received() == randomBytes(1000, 7).substr(0, 128));
}

// CAN in place of block 3 keeps blocks 1 and 2, 256 bytes, and the receiver sends no CAN of its
// own.
TEST(XmodemReceive, CanFromTheSenderEndsTheTransferKeepingTheBlocks) {
  XmodemFixture x;
  const std::string data = randomBytes(1000, 8);
  SenderPeer peer(x.link(), data);
  peer.tamper = [](long block, int, const std::string& frame) -> std::optional<std::string> {
    return block == 3 ? std::string(1, core::CAN) : frame;
  };
  x.receive();
  EXPECT_TRUE(x.shows("Received Block # 2 - verified\n***Cancelled by Transmitter\n"));
  EXPECT_TRUE(x.received() == data.substr(0, 256));
  EXPECT_EQ(x.sentText().find(kCan), std::string::npos);
  EXPECT_EQ(x.lineControl(), 0x1A);
}

struct KeyCase {
  std::string name;
  int scanCode;
  bool cancels;
};

class ReceiveCancelKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ReceiveCancelKey, CancelsTheReceiveOrIsIgnored) {
  XmodemFixture x;
  const std::string data = randomBytes(600, 9);
  SenderPeer peer(x.link(), data);
  // The key at 1 s comes before the second NAK, which goes at about 3.96 s.
  peer.startAfterNaks = 2;  // the key comes while the receiver waits for a block start
  x.keyAt(sec(1), GetParam().scanCode);
  x.receive();
  if (GetParam().cancels) {
    EXPECT_TRUE(x.shows("***Holding for Start...\n***Cancelled by Receiver\n")) << x.screen();
    EXPECT_EQ(x.sentText().back(), core::CAN);
    EXPECT_TRUE(x.received() == "");
  } else {
    EXPECT_TRUE(peer.finished);
    EXPECT_TRUE(x.received() == padded(data));
  }
}

// AltR, AltT, PgUp and PgDn cancel; AltE and F1 are ignored and the transfer finishes.
INSTANTIATE_TEST_SUITE_P(XmodemReceive, ReceiveCancelKey,
                         ::testing::Values(KeyCase{"AltR", kAltR, true}, KeyCase{"AltT", kAltT, true},
                                           KeyCase{"PgUp", kPgUp, true}, KeyCase{"PgDn", kPgDn, true},
                                           KeyCase{"AltE", kAltE, false}, KeyCase{"F1", kF1, false}),
                         [](const auto& info) { return info.param.name; });

TEST(XmodemReceive, ACancelKeyBetweenBlocksCancels) {
  XmodemFixture x;
  SenderPeer peer(x.link(), randomBytes(2000, 10));
  peer.tamper = [&](long block, int, const std::string& frame) -> std::optional<std::string> {
    // The key lands 1 ms after block 4 goes out. At least blocks 1 to 3 are kept, and only whole
    // records.
    if (block == 4) x.keyAt(x.world().now() + ms(1), kAltR);
    return frame;
  };
  x.receive();
  EXPECT_TRUE(x.shows("***Cancelled by Receiver"));
  EXPECT_TRUE(peer.cancelled);
  EXPECT_EQ(x.received().size() % 128, 0u);
  EXPECT_GE(x.received().size(), 3u * 128);
}

TEST(XmodemReceive, AFullDiskCancelsAndKeepsTheBlocksWritten) {
  XmodemFixture x;
  const std::string data = randomBytes(1000, 11);
  SenderPeer peer(x.link(), data);
  peer.tamper = [&](long block, int, const std::string& frame) -> std::optional<std::string> {
    // The fault starts as block 4 is sent, so blocks 1 to 3 (384 bytes) are kept. Block 4 is shown
    // as DISK IS FULL before the cancel.
    if (block == 4) x.files().setFault(platform::err::kDiskFull);
    return frame;
  };
  x.session().switches.captureOn = true;
  x.session().transfer.receiveKind = core::TransferKind::xmodem;
  x.receive();
  EXPECT_TRUE(x.shows("Received Block # 4 *** DISK IS FULL\n***Cancelled by Receiver\n")) << x.screen();
  EXPECT_EQ(x.sentText().back(), core::CAN);
  EXPECT_TRUE(peer.cancelled);
  EXPECT_TRUE(x.received() == data.substr(0, 384));
  EXPECT_EQ(x.lineControl(), 0x1A);
}

TEST(XmodemReceive, AReceptionErrorWaitsForTheNextBlockStart) {
  XmodemFixture x;
  const std::string data = randomBytes(1000, 12);
  SenderPeer peer(x.link(), data);
  peer.tamper = [&](long block, int attempt, const std::string& frame) -> std::optional<std::string> {
    // One device read error during block 3's first attempt is shown as "<<>>", and the transfer
    // still completes.
    if (block == 3 && attempt == 1) x.line().failNextRead = platform::err::kDeviceIoError;
    return frame;
  };
  x.session().switches.captureOn = true;
  x.session().transfer.receiveKind = core::TransferKind::xmodem;
  x.receive();
  EXPECT_TRUE(x.shows("<<>>")) << x.screen();
  EXPECT_TRUE(peer.finished);
  EXPECT_TRUE(x.received() == padded(data));
}

// A lone end marker is judged after a short quiet of two ticks: a second EOT
// within it makes a short block (NAK), and the lone EOT is acknowledged as
// soon as the quiet has passed, not after the 72 ticks that end a read.
struct EndMarkerCase {
  std::string name;
  Micros secondEot;  // after the first
  bool acknowledgedAtOnce;
  std::string shown;
};

class EndMarker : public ::testing::TestWithParam<EndMarkerCase> {};

TEST_P(EndMarker, IsJudgedAfterAShortQuiet) {
  XmodemFixture x;
  const std::string data = randomBytes(128, 13);
  const std::string eot(1, core::EOT);
  const Micros firstEot = sec(0.5);
  // Block 1 at 0.1 s, a lone EOT at 0.5 s, a second EOT after the case's delay, and a last EOT at
  // 20 s.
  x.line().sendAt(sec(0.1), transfer::frameBlock(1, data));
  x.line().sendAt(firstEot, eot);
  x.line().sendAt(firstEot + GetParam().secondEot, eot);
  x.line().sendAt(sec(20), eot);  // ends a receive that is still waiting
  x.receive();
  EXPECT_TRUE(x.shows(GetParam().shown)) << x.screen();
  EXPECT_TRUE(x.received() == data);
  const std::vector<Micros> acks = x.sentAt(std::string(1, core::ACK));
  ASSERT_EQ(acks.size(), 2u);  // block 1 and the end marker
  if (GetParam().acknowledgedAtOnce) {
    // Acknowledged between 2 and 3 ticks after the first EOT, once the quiet has passed.
    EXPECT_GE(acks[1], firstEot + 2 * kTick);
    EXPECT_LE(acks[1], firstEot + 3 * kTick);
  } else {
    EXPECT_GT(acks[1], sec(20));
  }
}

// A second EOT one tick later falls inside the 2-tick quiet and makes a short block of # 2. One a
// second later comes after the first EOT was already acknowledged.
INSTANTIATE_TEST_SUITE_P(
    XmodemReceive, EndMarker,
    ::testing::Values(EndMarkerCase{"SecondEotWithinTheQuiet", kTick, false,
                                    "Received Block # 1 - verified\n**Short Block in # 2\n"},
                      EndMarkerCase{"SecondEotAfterTheQuiet", sec(1), true,
                                    "Received Block # 1 - verified\n***End of File - verified\n"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
