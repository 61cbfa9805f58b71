// Replays on the ANSI-BBS screen: the bytes nano, vim, less and top sent
// with TERM=ansi at 80x24 (recorded with `script` while tmux send-keys drove
// them), and the screens tmux shows for the same bytes at several points of
// the recording, rows and cursor.  The fixtures and the script that makes
// them are in tests/emulation/fixtures (record_replays.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/bbs_terminal.h"
#include "platform/console/console.h"

namespace emulation {
namespace {

using platform::BbsHooks;
using platform::BbsTerminal;

// The screen tmux shows once the first `offset` bytes are written.
struct Checkpoint {
  size_t offset = 0;
  int row = 1;
  int col = 1;  // tmux says 81 while a wrap is held after column 80
  std::vector<std::string> rows;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// NAME.screens: `@@ offset row col`, then the 24 rows as tmux captures them.
std::vector<Checkpoint> readScreens(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<Checkpoint> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("@@ ", 0) != 0) continue;
    Checkpoint c;
    std::istringstream(line.substr(3)) >> c.offset >> c.row >> c.col;
    for (int r = 0; r < platform::kRows - 1 && std::getline(in, line); ++r) c.rows.push_back(line);
    out.push_back(c);
  }
  return out;
}

std::string trimRight(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

class BbsReplay : public testing::TestWithParam<const char*> {};

// The bytes are fed in small blocks, so sequences are split wherever they fall.
TEST_P(BbsReplay, ShowsWhatTmuxShows) {
  const std::string dir = QUENDIX_EMULATION_FIXTURES;
  const std::string bytes = readFile(dir + "/" + GetParam() + ".bytes");
  const std::vector<Checkpoint> screens = readScreens(dir + "/" + GetParam() + ".screens");
  ASSERT_FALSE(bytes.empty());
  ASSERT_FALSE(screens.empty());

  platform::Console con;
  BbsTerminal term;
  BbsHooks hooks;
  size_t at = 0;
  for (const Checkpoint& want : screens) {
    ASSERT_EQ(want.rows.size(), 24u);
    ASSERT_LE(want.offset, bytes.size());
    while (at < want.offset) {
      const size_t n = std::min<size_t>(61, want.offset - at);
      term.receive(con, std::string_view(bytes).substr(at, n), hooks);
      at += n;
    }
    std::string ours, theirs;
    bool same = true;
    for (int r = 1; r <= 24; ++r) {
      const std::string a = trimRight(con.rowText(r)), b = want.rows[r - 1];
      same = same && a == b;
      ours += a + "\n";
      theirs += b + "\n";
    }
    EXPECT_TRUE(same) << GetParam() << " at byte " << want.offset << "\nours:\n"
                      << ours << "tmux:\n"
                      << theirs;
    EXPECT_EQ(con.row(), want.row) << GetParam() << " cursor at byte " << want.offset;
    EXPECT_EQ(con.col(), std::min(want.col, platform::kCols))
        << GetParam() << " cursor at byte " << want.offset;
    if (!same) return;  // one screen is enough to read
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, BbsReplay, testing::Values("nano", "vim", "less", "top"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace emulation
