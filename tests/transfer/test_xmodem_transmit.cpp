// The XMODEM transmit loop against a scripted receiver in virtual time.
#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/keyboard/scan_codes.h"
#include "xmodem_fixture.h"

namespace {

using namespace xmodemtest;
using namespace platform::scan;
using transfer::XmodemEnd;

// One-byte strings holding the end marker and the cancel byte. sentAt uses them to find the times
// at which the program wrote them.
const std::string kEot(1, core::EOT);
const std::string kCan(1, core::CAN);

// The blocks the program sent (chunks starting with SOH), in order.
std::vector<std::string> blocksSent(XmodemFixture& x) {
  // Keeps every chunk whose first byte is SOH, so a re-sent copy of a block is counted again. The
  // empty check comes first so that an empty chunk is never indexed.
  std::vector<std::string> blocks;
  for (const auto& c : x.line().sent())
    if (!c.bytes.empty() && c.bytes[0] == core::SOH) blocks.push_back(c.bytes);
  return blocks;
}

// 300 bytes split as 128 + 128 + 44, giving three blocks. Block n carries n and then 255 - n, so
// the pairs are 1/254, 2/253 and 3/252, which is what 254 - i yields.
TEST(XmodemTransmit, AThreeHundredByteFileIsThreeBlocksThenTheEndMarker) {
  XmodemFixture x;
  ReceiverPeer peer(x.link());
  peer.startAt(sec(1));
  const std::string data = randomBytes(300, 1);
  EXPECT_EQ(x.transmit(data), XmodemEnd::done);
  EXPECT_TRUE(peer.finished);
  EXPECT_TRUE(peer.data == padded(data));
  const auto blocks = blocksSent(x);
  ASSERT_EQ(blocks.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(static_cast<uint8_t>(blocks[i][1]), i + 1);
    EXPECT_EQ(static_cast<uint8_t>(blocks[i][2]), 254 - i);
  }
  // Offset 3 skips SOH, the number and its complement. The last block's 44 data bytes are followed
  // by 84 padding bytes, and this test expects them to be NUL.
  EXPECT_EQ(blocks[2].substr(3 + 44, 84), std::string(84, '\0'));
  EXPECT_EQ(x.sentAt(kEot).size(), 1u);
  EXPECT_TRUE(
      x.shows("===TRANSMIT FILE WITH XMODEM===\n\n***Holding for Start...\n"
              "Sending Block # 1 - verified\nSending Block # 2 - verified\n"
              "Sending Block # 3 - verified\n***Sending End Marker - verified\n"))
      << x.screen();
  // The format history's second-to-last entry is the 8-bit, no-parity setting used for the
  // transfer. The last entry is what the line is left in afterwards.
  const auto formats = x.formats();
  EXPECT_EQ(formats[formats.size() - 2], std::make_pair('N', 8));
  EXPECT_EQ(formats.back(), std::make_pair('E', 7));
  // The cancel tests expect this same line control value, so the line ends in the same state
  // however the transfer ends.
  EXPECT_EQ(x.lineControl(), 0x1A);
}

// name becomes the test name suffix, size is the file length in bytes, and blocks is the number of
// SOH chunks expected.
struct SizeCase {
  std::string name;
  size_t size;
  size_t blocks;
};

class TransmitSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TransmitSizes, AreSentAsWholePaddedBlocks) {
  XmodemFixture x;
  ReceiverPeer peer(x.link());
  peer.startAt(sec(1));
  const std::string data = randomBytes(GetParam().size, 2);
  EXPECT_EQ(x.transmit(data), XmodemEnd::done);
  EXPECT_TRUE(peer.finished);
  EXPECT_TRUE(peer.data == padded(data));
  EXPECT_EQ(blocksSent(x).size(), GetParam().blocks);
}

// An empty file still goes out as one all-padding block. Exactly 128 bytes needs no extra block.
// 257 blocks takes the block number past 255.
INSTANTIATE_TEST_SUITE_P(XmodemTransmit, TransmitSizes,
                         ::testing::Values(SizeCase{"Empty", 0, 1}, SizeCase{"Exactly128", 128, 1},
                                           SizeCase{"Blocks257", 257 * 128, 257}),
                         [](const auto& info) { return info.param.name; });

// Block 256 is numbered 256 mod 256 = 0, so its complement is 255 - 0 = 255.
TEST(XmodemTransmit, The256thBlockCarriesNumberZero) {
  XmodemFixture x;
  ReceiverPeer peer(x.link());
  peer.startAt(sec(1));
  x.transmit(randomBytes(256 * 128, 3));
  const auto blocks = blocksSent(x);
  ASSERT_EQ(blocks.size(), 256u);
  EXPECT_EQ(static_cast<uint8_t>(blocks[255][1]), 0);
  EXPECT_EQ(static_cast<uint8_t>(blocks[255][2]), 255);
  EXPECT_TRUE(peer.finished);
}

TEST(XmodemTransmit, ANakToTheLastBlockResendsItAndANakToTheEndMarkerResendsThat) {
  XmodemFixture x;
  ReceiverPeer peer(x.link());
  peer.startAt(sec(1));
  // Returning nullopt leaves the peer's normal answer in place. Only the first attempt at block 2
  // gets a NAK.
  peer.answer = [](long block, int attempt, bool) -> std::optional<std::string> {
    if (block == 2 && attempt == 1) return std::string(1, core::NAK);
    return std::nullopt;
  };
  peer.answerEot = [](int n) -> std::optional<std::string> {
    return n == 1 ? std::optional<std::string>(std::string(1, core::NAK)) : std::nullopt;
  };
  const std::string data = randomBytes(200, 4);
  EXPECT_EQ(x.transmit(data), XmodemEnd::done);
  EXPECT_TRUE(peer.data == padded(data));
  // 200 bytes make two blocks. The NAK adds a second copy of block 2, so three SOH chunks appear.
  // The NAKed end marker is likewise sent twice.
  EXPECT_EQ(blocksSent(x).size(), 3u);
  EXPECT_EQ(x.sentAt(kEot).size(), 2u);
  EXPECT_TRUE(
      x.shows("Sending Block # 2\n***Re-sending block...- verified\n***Sending End Marker "
              "***Sending End Marker - verified\n"))
      << x.screen();
}

TEST(XmodemTransmit, AnAckWithJunkIsNotRecognisedAndTheBlockGoesAgainAfterTenSeconds) {
  XmodemFixture x;
  ReceiverPeer peer(x.link());
  peer.startAt(sec(1));
  peer.answer = [](long block, int attempt, bool) -> std::optional<std::string> {
    // An ACK followed by a stray 'x' is not taken as an ACK. No reply is recognised, so block 1 is
    // sent again only when the ten-second wait runs out.
    if (block == 1 && attempt == 1) return std::string{core::ACK, 'x'};
    return std::nullopt;
  };
  const std::string data = randomBytes(200, 5);
  EXPECT_EQ(x.transmit(data), XmodemEnd::done);
  const auto& sent = x.line().sent();
  std::vector<Micros> firstBlock;
  for (const auto& c : sent)
    if (!c.bytes.empty() && c.bytes[0] == core::SOH && c.bytes[1] == 1) firstBlock.push_back(c.at);
  ASSERT_EQ(firstBlock.size(), 2u);
  EXPECT_EQ(firstBlock[1] - firstBlock[0], sec(10));
  EXPECT_TRUE(peer.data == padded(data));
}

TEST(XmodemTransmit, CanFromTheReceiverCancelsWithoutACanBack) {
  XmodemFixture x;
  ReceiverPeer peer(x.link());
  peer.startAt(sec(1));
  // Every attempt at block 2 is answered with CAN.
  peer.answer = [](long block, int, bool) -> std::optional<std::string> {
    if (block == 2) return std::string(1, core::CAN);
    return std::nullopt;
  };
  EXPECT_EQ(x.transmit(randomBytes(1000, 6)), XmodemEnd::cancelled);
  EXPECT_TRUE(x.shows("Sending Block # 2\n***Cancelled by Receiver\n")) << x.screen();
  // When the receiver cancels, the program writes no CAN of its own, and it still restores the
  // line control value.
  EXPECT_EQ(x.sentAt(kCan).size(), 0u);
  EXPECT_EQ(x.lineControl(), 0x1A);
}

// No peer is attached, so nothing ever asks for the first block. Ten waits of ten seconds end with
// a single CAN at exactly 100 s, and no block is ever sent.
TEST(XmodemTransmit, NoReceiverCancelsAfterTenPeriods) {
  XmodemFixture x;
  EXPECT_EQ(x.transmit(randomBytes(1000, 7)), XmodemEnd::cancelled);
  const auto cans = x.sentAt(kCan);
  ASSERT_EQ(cans.size(), 1u);
  EXPECT_EQ(cans[0], sec(100));
  EXPECT_TRUE(x.shows("***Holding for Start...\n\n***Cancelled by Transmitter\n")) << x.screen();
  EXPECT_TRUE(blocksSent(x).empty());
}

TEST(XmodemTransmit, SevenNaksForOneBlockCancel) {
  XmodemFixture x;
  ReceiverPeer peer(x.link());
  peer.startAt(sec(1));
  // Every attempt at block 2 is NAKed, so the retry limit is reached on that block. The last byte
  // the program writes is CAN.
  peer.answer = [](long block, int, bool) -> std::optional<std::string> {
    if (block == 2) return std::string(1, core::NAK);
    return std::nullopt;
  };
  EXPECT_EQ(x.transmit(randomBytes(1000, 8)), XmodemEnd::cancelled);
  // Block 2 sent once and re-sent six times: 1 + 6 re-sendings, the seventh NAK cancels.
  size_t block2 = 0;
  for (const auto& b : blocksSent(x)) block2 += static_cast<uint8_t>(b[1]) == 2;
  EXPECT_EQ(block2, 7u);
  EXPECT_EQ(x.sentText().back(), core::CAN);
  EXPECT_TRUE(x.shows("***Cancelled by Transmitter"));
}

// scanCode is the key pressed during the transfer. cancels says whether that key should abort it.
struct TransmitKeyCase {
  std::string name;
  int scanCode;
  bool cancels;
};

class TransmitCancelKey : public ::testing::TestWithParam<TransmitKeyCase> {};

TEST_P(TransmitCancelKey, CancelsTheTransmitOrIsIgnored) {
  XmodemFixture x;
  ReceiverPeer peer(x.link());
  // The key arrives at 2 s, while the program is still holding for the receiver's start at 5 s. A
  // cancelling key therefore leaves a lone CAN as the only output.
  peer.startAt(sec(5));
  x.keyAt(sec(2), GetParam().scanCode);
  const std::string data = randomBytes(500, 9);
  const XmodemEnd end = x.transmit(data);
  if (GetParam().cancels) {
    EXPECT_EQ(end, XmodemEnd::cancelled);
    EXPECT_EQ(x.sentText(), kCan);
    EXPECT_TRUE(x.shows("***Cancelled by Transmitter"));
  } else {
    // A key that does not cancel is ignored, and the whole file still arrives.
    EXPECT_EQ(end, XmodemEnd::done);
    EXPECT_TRUE(peer.data == padded(data));
  }
}

INSTANTIATE_TEST_SUITE_P(XmodemTransmit, TransmitCancelKey,
                         ::testing::Values(TransmitKeyCase{"AltR", kAltR, true},
                                           TransmitKeyCase{"AltT", kAltT, true},
                                           TransmitKeyCase{"PgUp", kPgUp, true},
                                           TransmitKeyCase{"PgDn", kPgDn, true},
                                           TransmitKeyCase{"AltE", kAltE, false}),
                         [](const auto& info) { return info.param.name; });

TEST(XmodemTransmit, ACrcRequestIsAnsweredWithCrcBlocks) {
  XmodemFixture x;
  // The peer opens with a CRC request. Every block is then 3 header bytes, 128 data bytes and a
  // 2-byte CRC, which is 133 bytes.
  ReceiverPeer peer(x.link(), transfer::kCrcRequest);
  peer.startAt(sec(1));
  const std::string data = randomBytes(1000, 10);
  EXPECT_EQ(x.transmit(data), XmodemEnd::done);
  EXPECT_TRUE(peer.finished);
  EXPECT_TRUE(peer.data == padded(data));
  for (const auto& b : blocksSent(x)) EXPECT_EQ(b.size(), 133u);
}

// A receiver that never answers the end marker (lrzsz's rx loses its last
// ACK as it exits): the transfer ends a few seconds later, says the end
// marker was not acknowledged, and sends nothing more (no second EOT, which
// a remote shell would read as Ctrl-D, and no CAN).
TEST(XmodemTransmit, AnUnansweredEndMarkerEndsTheTransferWithinSecondsAndNothingMoreIsSent) {
  XmodemFixture x;
  ReceiverPeer peer(x.link());
  peer.startAt(sec(1));
  // An empty string, unlike nullopt, makes the peer say nothing at all in reply to the end marker.
  peer.answerEot = [](int) -> std::optional<std::string> { return std::string(); };
  const std::string data = randomBytes(300, 11);
  EXPECT_EQ(x.transmit(data), XmodemEnd::done);
  const auto eots = x.sentAt(kEot);
  ASSERT_EQ(eots.size(), 1u);
  // The single EOT must be the final chunk, and the transfer must end within 4 s of it while still
  // reporting done.
  EXPECT_EQ(x.line().sent().back().bytes, kEot);  // the last thing on the line
  EXPECT_LE(x.world().now() - eots[0], sec(4));
  EXPECT_TRUE(x.shows("***Sending End Marker\n***End Marker not acknowledged\n")) << x.screen();
  EXPECT_TRUE(peer.data == padded(data));
}

// Receivers that print a banner before they ask: a capital C in the text is
// not a request for CRC blocks; the receiver's NAK starts checksum blocks.
struct BannerCase {
  std::string name;
  std::vector<std::pair<Micros, std::string>> before;  // what the receiver prints, and when
};

class TransmitBanner : public ::testing::TestWithParam<BannerCase> {};

TEST_P(TransmitBanner, IsIgnoredAndTheNakStartsChecksumBlocks) {
  XmodemFixture x;
  // The banner text is queued on the line before the peer starts asking at 5 s.
  for (const auto& [at, text] : GetParam().before) x.line().sendAt(at, text);
  ReceiverPeer peer(x.link());
  peer.startAt(sec(5));
  const std::string data = randomBytes(1000, 13);
  EXPECT_EQ(x.transmit(data), XmodemEnd::done);
  EXPECT_TRUE(peer.finished);
  EXPECT_TRUE(peer.data == padded(data));
  // 1000 bytes need ceil(1000 / 128) = 8 blocks. Each is 132 bytes (a 1-byte checksum), and
  // exactly 8 chunks means no block was resent.
  for (const auto& b : blocksSent(x)) EXPECT_EQ(b.size(), 132u);
  EXPECT_TRUE(blocksSent(x).size() == 8u);  // no re-sendings
}

// A banner typed out at 300 baud: one character every 33 ms.
std::vector<std::pair<Micros, std::string>> slowly(const std::string& text) {
  // Character i goes out at 1 s + 33 ms × i. For example, the third character (i = 2) arrives at
  // 1.066 s.
  std::vector<std::pair<Micros, std::string>> out;
  for (size_t i = 0; i < text.size(); ++i)
    out.emplace_back(sec(1) + ms(33) * static_cast<long long>(i), text.substr(i, 1));
  return out;
}

// The last case puts a C at the start of a line and follows it with more text half a second later.
// That C must not be read as a request for CRC blocks.
INSTANTIATE_TEST_SUITE_P(
    XmodemTransmit, TransmitBanner,
    ::testing::Values(
        BannerCase{"AtOnce", {{sec(1), "Ready to receive XMODEM. Ctrl-X to Cancel.\r\n"}}},
        BannerCase{"AtThreeHundredBaud", slowly("Ready to receive XMODEM. Ctrl-X to Cancel.\r\n")},
        BannerCase{"ACAtALineStartFollowedByText", {{sec(1), "\r\nC"}, {sec(1.5), "ontinue\r\n"}}}),
    [](const auto& info) { return info.param.name; });

// A lone "C" asks for CRC blocks; a receiver that answers the CRC block with
// NAK wants checksum blocks after all, and gets them from then on.
TEST(XmodemTransmit, ANakToACrcBlockFallsBackToChecksumBlocks) {
  XmodemFixture x;
  x.line().sendAt(sec(1), "C");
  ReceiverPeer peer(x.link());  // a checksum receiver
  peer.startAt(sec(60));        // never needed: the first block arrives before
  const std::string data = randomBytes(1000, 14);
  EXPECT_EQ(x.transmit(data), XmodemEnd::done);
  EXPECT_TRUE(peer.finished);
  EXPECT_TRUE(peer.data == padded(data));
  const auto blocks = blocksSent(x);
  // The first block goes in CRC form (133 bytes) and is NAKed. All eight blocks then follow in
  // checksum form (132 bytes), nine chunks in all.
  ASSERT_EQ(blocks.size(), 9u);  // block 1 in CRC, then all eight in checksum
  EXPECT_EQ(blocks[0].size(), 133u);
  for (size_t i = 1; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].size(), 132u);
}

// A receiver that discards its input right after each answer (lrzsz's rx):
// the next block waits for the line to settle, so none is lost and none
// waits out a time-out.
TEST(XmodemTransmit, AReceiverDiscardingInputAfterItsAnswerLosesNoBlock) {
  // The peer drops whatever reaches it within 4 ms after each of its answers. discarded == 0 shows
  // that no block byte fell into that window, and 64 chunks with no "Re-sending" shows that no
  // time-out was waited out.
  XmodemFixture x(ms(1));
  ReceiverPeer peer(x.link());
  peer.deafAfterAnswer = ms(4);
  peer.startAt(sec(1));
  const std::string data = randomBytes(64 * 128, 15);
  EXPECT_EQ(x.transmit(data), XmodemEnd::done);
  EXPECT_TRUE(peer.finished);
  EXPECT_TRUE(peer.data == padded(data));
  EXPECT_EQ(peer.discarded, 0);
  EXPECT_EQ(blocksSent(x).size(), 64u);
  EXPECT_FALSE(x.shows("***Re-sending block..."));
}

TEST(XmodemTransmit, ALineErrorCancelsAsTheTransmitter) {
  XmodemFixture x;
  ReceiverPeer peer(x.link());
  peer.startAt(sec(1));
  // The answer to block 2 arms a device I/O error on the program's next read of the line.
  peer.answer = [&](long block, int, bool) -> std::optional<std::string> {
    if (block == 2) x.line().failNextRead = platform::err::kDeviceIoError;
    return std::nullopt;
  };
  EXPECT_EQ(x.transmit(randomBytes(1000, 12)), XmodemEnd::cancelled);
  // The failed read is shown as "<<>>". The program then cancels as the transmitter, sends CAN as
  // its last byte and restores the line control value.
  EXPECT_TRUE(x.shows("<<>>\n***Cancelled by Transmitter")) << x.screen();
  EXPECT_EQ(x.sentText().back(), core::CAN);
  EXPECT_EQ(x.lineControl(), 0x1A);
}

}  // namespace
