// The screendump record and the current-directory line.
#include <gtest/gtest.h>

#include "disk/disk_commands.h"

namespace {

// Each of the 24 rows is cut to its first 79 columns, then come a dash rule, the title with date
// and time, and an equals rule, each line ended by CR LF.
TEST(ScreendumpRecord, TwentySevenLinesOfTheScreenCodesUnchanged) {
  std::array<std::string, 24> rows;
  for (auto& r : rows) r = std::string(80, ' ');
  rows[0] = "Hello" + std::string(74, ' ') + "X";  // column 80 is not copied
  // Screen codes above 0x7F and control codes pass into the record unchanged.
  rows[1] = std::string("\xC9\xCD\xBB\x01", 4) + std::string(76, ' ');
  const std::string rec = disk::screendumpRecord(rows, "06-01-1986", "12:00:05");
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t p; (p = rec.find("\r\n", at)) != std::string::npos; at = p + 2)
    lines.push_back(rec.substr(at, p - at));
  ASSERT_EQ(lines.size(), 27u);
  // The record must end right after the last CR LF, with nothing trailing it.
  EXPECT_EQ(at, rec.size());
  EXPECT_EQ(lines[0], "Hello" + std::string(74, ' '));
  EXPECT_EQ(lines[1].substr(0, 4), std::string("\xC9\xCD\xBB\x01", 4));
  EXPECT_EQ(lines[23], std::string(79, ' '));
  EXPECT_EQ(lines[24], std::string(79, '-'));
  EXPECT_EQ(lines[25], "*** QUENDIX III SCREENDUMP - 06-01-1986 at 12:00:05 ***");
  EXPECT_EQ(lines[26], std::string(79, '='));
}

// The drive goes in brackets, the path follows from its first backslash, and the NUL ending it
// shows as a blank.
TEST(CurrentDirectoryLine, FromTheFirstBackslashWithTheNulAsABlank) {
  EXPECT_EQ(disk::currentDirectoryLine("B:", std::string("B:\\LETTERS\0", 11)),
            "Current Directory is: [B:]\\LETTERS ");
  EXPECT_EQ(disk::currentDirectoryLine("B:", std::string("B:\\\0", 4)), "Current Directory is: [B:]\\ ");
}

}  // namespace
