// XMODEM over a noisy line: 1% of the bytes in both directions are
// corrupted, dropped or duplicated, over many seeds.  Every transfer must end
// (no hang) with the whole file or with a clean cancel, the file holding
// whole records only, never a block out of place or missing.  What no
// receiver of the checksum variant can avoid is a block damaged twice in a
// way its 8-bit checksum does not see (about one in 256 of such blocks); the
// records written with such damage are counted, and must stay rare: with the
// CRC-16 variant there must be none.
#include <gtest/gtest.h>

#include <iostream>

#include "xmodem_fixture.h"

namespace {

using namespace xmodemtest;

enum class Direction { receive, transmitChecksum, transmitCrc };

struct NoiseCase {
  std::string name;
  Direction direction;
};

struct Tally {
  int complete = 0;
  int cancelled = 0;
  int collisions = 0;  // records written that differ from the sender's
  int records = 0;
};

// The records of `got` that differ from the sender's; false when `got` is
// not whole records or longer than the file.
bool countDiffering(const std::string& got, const std::string& sent, int& differing) {
  if (got.size() % 128 != 0 || got.size() > sent.size()) return false;
  for (size_t at = 0; at < got.size(); at += 128)
    if (std::string_view(got).substr(at, 128) != std::string_view(sent).substr(at, 128)) ++differing;
  return true;
}

class Noisy : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(Noisy, EveryTransferEndsWholeOrCleanlyCancelled) {
  constexpr int kSeeds = 60;
  Tally tally;
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Noise noise(0.01, seed);
    XmodemFixture x(ms(10), &noise);
    const std::string data = randomBytes(1500 + seed * 37, seed);
    const std::string whole = padded(data);
    std::string got;
    bool complete = false;
    const bool crc = GetParam().direction == Direction::transmitCrc;
    if (GetParam().direction == Direction::receive) {
      SenderPeer peer(x.link(), data);
      x.receive();
      got = x.received();
      complete = x.shows("***End of File - verified");
      EXPECT_TRUE(complete || x.shows("***Cancelled by")) << x.screen();
    } else {
      ReceiverPeer peer(x.link(), crc ? transfer::kCrcRequest : core::NAK);
      peer.startAt(sec(1));
      const transfer::XmodemEnd end = x.transmit(data);
      got = peer.data;
      complete = end == transfer::XmodemEnd::done && peer.finished;
    }
    EXPECT_EQ(x.lineControl(), 0x1A);
    EXPECT_TRUE(countDiffering(got, whole, tally.collisions)) << "not whole records";
    if (complete) {
      EXPECT_EQ(got.size(), whole.size());
    }
    tally.records += static_cast<int>(got.size() / 128);
    complete ? ++tally.complete : ++tally.cancelled;
  }
  std::cout << GetParam().name << ": " << tally.complete << " complete, " << tally.cancelled << " cancelled; "
            << tally.collisions << " of " << tally.records << " records damaged past the check, in " << kSeeds
            << " transfers\n";
  EXPECT_GT(tally.complete, 0);
  // CRC-16 catches every damage of this kind; the 8-bit checksum lets about
  // one in 256 blocks with two errors through, far below 1% of the records.
  if (GetParam().direction == Direction::transmitCrc) {
    EXPECT_EQ(tally.collisions, 0);
  } else {
    EXPECT_LE(tally.collisions * 100, tally.records);
  }
}

INSTANTIATE_TEST_SUITE_P(Xmodem, Noisy,
                         ::testing::Values(NoiseCase{"Receive", Direction::receive},
                                           NoiseCase{"TransmitChecksum", Direction::transmitChecksum},
                                           NoiseCase{"TransmitCrc", Direction::transmitCrc}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
