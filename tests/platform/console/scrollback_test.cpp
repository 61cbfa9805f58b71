// The scrollback's ring: what it keeps, in which order, and the memory it
// holds, by capacity and lines pushed; and the screen's scrolls that feed it.
#include "platform/console/scrollback.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console/bbs_terminal.h"
#include "platform/console/console.h"

namespace platform {
namespace {

// A row whose first cell holds `n` (mod 256) and whose attribute is `n`'s next byte.
Scrollback::Row rowOf(int n) {
  Scrollback::Row r{};
  r[0] = Cell{static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>((n >> 8) & 0xFF)};
  return r;
}
int numberOf(const Scrollback::Row& r) { return r[0].ch | (r[0].attr << 8); }

struct RingCase {
  const char* name;
  int capacity;
  int pushed;
  int size;    // lines kept
  int oldest;  // the number of the oldest kept (-1: none)
};

class Ring : public ::testing::TestWithParam<RingCase> {};

TEST_P(Ring, KeepsTheNewestLinesInOrderWithinItsCapacity) {
  const RingCase& c = GetParam();
  Scrollback sb;
  sb.setCapacity(c.capacity);
  for (int i = 0; i < c.pushed; ++i) sb.push(rowOf(i).data());
  EXPECT_EQ(sb.size(), c.size);
  EXPECT_EQ(sb.total(), static_cast<uint64_t>(c.capacity == 0 ? 0 : c.pushed));
  for (int i = 0; i < sb.size(); ++i) ASSERT_EQ(numberOf(sb.line(i)), c.oldest + i) << i;
  // The storage is reserved once for the capacity and never grows past it.
  EXPECT_EQ(sb.storageBytes(), static_cast<size_t>(c.capacity) * Scrollback::kBytesPerLine);
}

INSTANTIATE_TEST_SUITE_P(Table, Ring,
                         ::testing::Values(RingCase{"Off", 0, 50, 0, -1}, RingCase{"Empty", 10, 0, 0, -1},
                                           RingCase{"PartlyFull", 10, 7, 7, 0},
                                           RingCase{"JustFull", 10, 10, 10, 0},
                                           RingCase{"OneOver", 10, 11, 10, 1},
                                           RingCase{"ManyTimesOver", 10, 1234, 10, 1224},
                                           RingCase{"OneLine", 1, 5, 1, 4},
                                           RingCase{"DefaultAtFiftyThousand", 10000, 50000, 10000, 40000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Scrollback, ALineTakesItsCellsAndTheDefaultAndMostAreStated) {
  EXPECT_EQ(Scrollback::kBytesPerLine, 160u);
  EXPECT_EQ(Scrollback::kDefaultLines, 10000);
  EXPECT_EQ(Scrollback::kMaxLines, 1000000);
}

TEST(Scrollback, ANewCapacityForgetsTheSameOneKeeps) {
  Scrollback sb;
  sb.setCapacity(5);
  for (int i = 0; i < 3; ++i) sb.push(rowOf(i).data());
  sb.setCapacity(5);
  EXPECT_EQ(sb.size(), 3);
  sb.setCapacity(6);
  EXPECT_EQ(sb.size(), 0);
  sb.setCapacity(Scrollback::kMaxLines + 1);
  EXPECT_EQ(sb.capacity(), Scrollback::kMaxLines);
}

TEST(Scrollback, ValuesOfTheOption) {
  EXPECT_EQ(parseScrollbackLines(""), Scrollback::kDefaultLines);
  EXPECT_EQ(parseScrollbackLines("0"), 0);
  EXPECT_EQ(parseScrollbackLines("1000000"), 1000000);
  for (const char* bad : {"1000001", "-1", "10k", " 5", "99999999"})
    EXPECT_EQ(parseScrollbackLines(bad), std::nullopt) << bad;
}

// Which scrolls of the screen keep their lines: the window's (one line or
// many at once), the ANSI-BBS region's from row 1 up; not a region below
// row 1, not DL, not a clear.
struct FeedCase {
  const char* name;
  bool bbs;
  std::string bytes;
  std::string kept;  // the first characters of the lines kept, one each
};

class Feed : public ::testing::TestWithParam<FeedCase> {};

TEST_P(Feed, KeepsTheLinesThatLeaveTheTop) {
  Console con;
  con.scrollback().setCapacity(100);
  const FeedCase& c = GetParam();
  if (c.bbs) {
    BbsTerminal bbs;
    bbs.receive(con, c.bytes, BbsHooks{});
  } else {
    con.write(c.bytes);
  }
  std::string kept;
  for (int i = 0; i < con.scrollback().size(); ++i)
    kept.push_back(static_cast<char>(con.scrollback().line(i)[0].ch));
  EXPECT_EQ(kept, c.kept);
}

// 26 lines a..z, each ended by CR LF (the ANSI-BBS screen) or CR (the
// screen model's own rules): rows 1-24 then hold d..z and the cursor's row.
std::string letters(std::string_view end, int count = 26) {
  std::string s;
  for (char c = 'a'; c < 'a' + count; ++c) s += std::string(1, c) + std::string(end);
  return s;
}
const std::string kLetters = letters("\r\n");

INSTANTIATE_TEST_SUITE_P(
    Table, Feed,
    ::testing::Values(FeedCase{"ClassicOneByOne", false, letters("\r"), "abc"},
                      FeedCase{"ClassicManyAtOnce", false, letters("\r", 24) + "1\r2\r3\r", "abcd"},
                      FeedCase{"ClassicFormFeedKeepsNothing", false, letters("\r", 20) + "\f", ""},
                      FeedCase{"BbsLineFeeds", true, kLetters, "abc"},
                      FeedCase{"BbsScrollUp", true, "x\x1b[2S", "x "},
                      FeedCase{"BbsRegionFromRow1", true, "\x1b[1;10r" + letters("\r\n", 12), "abc"},
                      FeedCase{"BbsRegionBelowRow1", true, "\x1b[2;10r" + kLetters, ""},
                      FeedCase{"BbsDeleteLine", true, "x\x1b[1;1H\x1b[M", ""},
                      FeedCase{"BbsClear", true, letters("\r\n", 20) + "\x1b[2J", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
