// The session log's line stamping: received blocks in, stamped text out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/session_log.h"

namespace core::sessionlog {
namespace {

using namespace std::string_literals;

// Noon as milliseconds since midnight (12 × 3600 × 1000 = 43,200,000); every block time below is
// an offset from it.
constexpr long long kNoon = 12LL * 3600 * 1000;

// formatStamp takes milliseconds since midnight and wraps at a day: noon + 5 min + 9,123 ms gives
// 12:05:09.123, and 24 h + 1 ms gives 00:00:00.001. Each stamp ends in one blank.
TEST(SessionLogStamp, FormatsTheTimeOfDayInMilliseconds) {
  EXPECT_EQ(formatStamp(0), "[00:00:00.000] ");
  EXPECT_EQ(formatStamp(kNoon + 5 * 60'000 + 9'123), "[12:05:09.123] ");
  EXPECT_EQ(formatStamp(24LL * 3600 * 1000 + 1), "[00:00:00.001] ");  // past midnight
}

// One block at a time, each at its own time (ms after noon).
struct Block {
  std::string bytes;
  long long at;
};

struct Case {
  const char* what;
  std::vector<Block> blocks;
  std::string expected;  // the text written, with finish()
};

std::string stamp(long long after) { return formatStamp(kNoon + after); }
// The stamp without its trailing blank, 14 characters, which is how an empty line is expected to
// appear.
std::string bare(long long after) { return stamp(after).substr(0, 14); }

TEST(SessionLogStamp, Table) {
  // Ten bytes past the line limit, so the stamper must cut the line and carry the rest under a
  // second stamp with the first byte's time.
  const std::string longLine(kMaxLineBytes + 10, 'x');
  const Case cases[] = {
      {"CR LF ends a line", {{"one\r\ntwo\r\n", 0}}, stamp(0) + "one\n" + stamp(0) + "two\n"},
      {"LF alone and CR alone end lines",
       {{"a\nb\rc", 0}},
       stamp(0) + "a\n" + stamp(0) + "b\n" + stamp(0) + "c\n"},
      {"LF CR is one line end too", {{"a\n\rb", 0}}, stamp(0) + "a\n" + stamp(0) + "b\n"},
      {"empty lines are their stamp alone", {{"a\r\n\r\n", 0}}, stamp(0) + "a\n" + bare(0) + "\n"},
      {"a line split between blocks keeps the stamp of its first byte",
       {{"hel", 0}, {"lo\r\n", 250}},
       stamp(0) + "hello\n"},
      {"CR LF split between blocks is one line end",
       {{"one\r", 0}, {"\ntwo\r\n", 900}},
       stamp(0) + "one\n" + stamp(900) + "two\n"},
      {"the next line is stamped when its first byte comes",
       {{"a\r\n", 0}, {"b\r\n", 1500}},
       stamp(0) + "a\n" + stamp(1500) + "b\n"},
      {"controls as ^ and a letter, TAB and BS kept, NUL left out",
       {{"\x1b[1;31mred\x07\t\b\x7f\x01\0z"s, 0}},
       stamp(0) + "^[[1;31mred^G\t\b^?^Az\n"},
      {"bytes 128-255 as received", {{"\xb0\xdb\r\n", 0}}, stamp(0) + "\xb0\xdb\n"},
      {"a long line goes on under a new stamp",
       {{longLine, 0}, {"\r\n", 10}},
       stamp(0) + std::string(kMaxLineBytes, 'x') + "\n" + stamp(0) + std::string(10, 'x') + "\n"},
      {"^ and its letter stay together at the end of a long line",
       {{std::string(kMaxLineBytes - 1, 'y') + "\x1b", 0}},
       stamp(0) + std::string(kMaxLineBytes - 1, 'y') + "\n" + stamp(0) + "^[\n"},
      {"CR CR LF: an empty line between", {{"a\r\r\n", 0}}, stamp(0) + "a\n" + bare(0) + "\n"},
  };
  // A fresh stamper per case keeps a partial line or a pending CR from leaking into the next case.
  // finish() ends whatever line is still open, which is what gives the final "c" of the second
  // case its line end.
  for (const Case& c : cases) {
    LineStamper stamper;
    std::string out;
    // Times go in as absolute milliseconds since midnight, noon plus the block's offset.
    for (const Block& b : c.blocks) out += stamper.feed(b.bytes, kNoon + b.at);
    out += stamper.finish();
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace core::sessionlog
