// The scrollback and its review in the whole program: lines received while
// the review is on are all kept, in order, and the live screen is exactly
// what it would have been without the review; the search; saving to a file;
// Shift-PgUp; the scrollback turned off.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"

namespace scenario {
namespace {

using platform::AnsiMode;
using namespace platform::scan;

// Row r of the review page.
std::string reviewRow(Scenario& sc, int r) {
  std::string s;
  for (int c = 1; c <= platform::kCols; ++c)
    s.push_back(static_cast<char>(sc.screen().reviewPage().at(r, c).ch));
  return s;
}

// The text of a kept line.
std::string keptText(const platform::Scrollback::Row& row) {
  std::string s;
  for (const platform::Cell& c : row) s.push_back(static_cast<char>(c.ch));
  return s;
}

// F12, then the review's entry.
void openReview(Scenario& sc, Micros t) {
  sc.extendedKeyAt(t, kF12);
  sc.keyAt(t + ms(100), "4");
}

std::string numbered(const char* format, int n) {
  char text[32];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// The bytes the program sent from `from` on, XON and XOFF left out.
std::string sentBesidesFlowControl(Scenario& sc, Micros from) {
  std::string out;
  for (char c : sentTextFrom(sc, from))
    if (c != 0x11 && c != 0x13) out.push_back(c);
  return out;
}

constexpr int kFloodLines = 50000;
constexpr int kLinesPerBurst = 100;  // 1000 bytes, every 20 ms

// 50,000 numbered lines in bursts from second 1 (done by second 11).
void flood(Scenario& sc) {
  sc.line().honourXonXoff = true;
  int n = 1;
  for (int b = 0; n <= kFloodLines; ++b) {
    std::string burst;
    for (int i = 0; i < kLinesPerBurst && n <= kFloodLines; ++i) burst += numbered("L%07d", n++) + "\r\n";
    sc.line().sendAt(sec(1) + ms(20) * b, burst);
  }
}

// What the user sees, and what the scrollback holds, at the end of a run.
struct Seen {
  platform::Page page;
  int row = 0, col = 0;
  bool cursor = false;
  std::vector<std::string> kept;
};

Seen seen(Scenario& sc) {
  Seen s{
      sc.screen().visible(), sc.screen().visualRow(), sc.screen().visualCol(), sc.screen().cursorShown(), {}};
  const platform::Scrollback& lines = sc.screen().scrollback();
  for (int i = 0; i < lines.size(); ++i) s.kept.push_back(keptText(lines.line(i)));
  return s;
}

class WhileReviewing : public ::testing::TestWithParam<AnsiMode> {};

TEST_P(WhileReviewing, FiftyThousandLinesAreKeptInOrderAndTheLiveScreenIsExactOnReturn) {
  // The same lines without the review: what the live screen must be.
  Scenario plain;
  plain.platform().setAnsiMode(GetParam());
  flood(plain);
  Seen expected;
  plain.at(sec(17), [&] { expected = seen(plain); });
  plain.run(sec(18));

  Scenario sc;
  sc.platform().setAnsiMode(GetParam());
  flood(sc);
  openReview(sc, sec(0.5));
  // The review's keys, while the lines arrive: none of them reaches the line.
  press(sc, sec(2),
        {std::string(1, '\0') + char(kPgUp), std::string(1, '\0') + char(kUp),
         std::string(1, '\0') + char(kHome), "/", "L", "\r", std::string(1, '\0') + char(kEnd), "x"});
  bool reviewing = false;
  std::string row25, liveRow23;
  size_t storage = 0;
  sc.at(sec(15), [&] {
    reviewing = sc.screen().reviewShown();
    liveRow23 = sc.row(23);  // the live page, written while the review is shown
    row25 = reviewRow(sc, 25);
    storage = sc.screen().scrollback().storageBytes();
  });
  sc.keyAt(sec(16), "\x1b");
  Seen after;
  sc.at(sec(17), [&] { after = seen(sc); });
  sc.run(sec(18));

  EXPECT_TRUE(reviewing);
  EXPECT_EQ(liveRow23.substr(0, 8), "L0050000");
  EXPECT_EQ(row25.rfind("REVIEW  0 lines back", 0), 0u) << row25;
  EXPECT_FALSE(sc.screen().reviewShown());
  EXPECT_EQ(sentBesidesFlowControl(sc, sec(0.5)), "");
  EXPECT_TRUE(after.page == expected.page) << sc.dump();
  EXPECT_EQ(after.row, expected.row);
  EXPECT_EQ(after.col, expected.col);
  EXPECT_EQ(after.cursor, expected.cursor);
  EXPECT_TRUE(after.kept == expected.kept);
  // The newest 10,000 lines: rows 1-23 hold the last 23, the scrollback the 10,000 before them.
  ASSERT_EQ(after.kept.size(), 10000u);
  for (size_t i = 0; i < after.kept.size(); ++i) {
    const std::string want = numbered("L%07d", kFloodLines - 23 - 10000 + 1 + static_cast<int>(i));
    ASSERT_EQ(after.kept[i].substr(0, 8), want) << i;
  }
  // The memory at the limit: the ring's storage did not grow past its capacity.
  EXPECT_EQ(storage, 10000 * platform::Scrollback::kBytesPerLine);
  EXPECT_EQ(sc.screen().scrollback().storageBytes(), 10000 * platform::Scrollback::kBytesPerLine);
}

INSTANTIATE_TEST_SUITE_P(Readings, WhileReviewing, ::testing::Values(AnsiMode::classic, AnsiMode::bbs),
                         [](const auto& info) { return info.param == AnsiMode::bbs ? "Bbs" : "Classic"; });

// 12,000 lines; "needle" in the one 9,000 lines above the screen's top row
// and in one older; the search finds the nearest first, then the older,
// then says it is not found.
TEST(Review, SearchFindsALine9000LinesBack) {
  Scenario sc;
  constexpr int kLines = 12000;
  std::string text;
  for (int i = 0; i < kLines; ++i)
    text += numbered("row %05d", i) + (i == kLines - 9023 || i == 2500 ? " needle" : "") + "\r\n";
  sc.line().honourXonXoff = true;
  for (size_t at = 0, b = 0; at < text.size(); at += 1000, ++b)
    sc.line().sendAt(sec(1) + ms(20) * b, text.substr(at, 1000));
  openReview(sc, sec(20));
  std::vector<std::pair<std::string, std::string>> found;  // row 1, row 25
  Micros t = sec(21);
  for (const std::string& typed : {std::string("NEEDLE\r"), std::string("\r"), std::string("\r")}) {
    sc.keyAt(t, "/");
    sc.typeAt(t + ms(100), typed);
    t += sec(2);
    sc.at(t - ms(500), [&] { found.emplace_back(reviewRow(sc, 1), reviewRow(sc, 25)); });
  }
  sc.run(t + sec(1));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].first.substr(0, 16), numbered("row %05d", kLines - 9023) + " needle");
  EXPECT_NE(found[0].second.find(" 9000 lines back"), std::string::npos) << found[0].second;
  EXPECT_EQ(found[1].first.substr(0, 16), "row 02500 needle");
  EXPECT_NE(found[1].second.find(" 9477 lines back"), std::string::npos) << found[1].second;
  EXPECT_EQ(found[2].first.substr(0, 16), "row 02500 needle");
  EXPECT_NE(found[2].second.find("\"NEEDLE\" not found"), std::string::npos) << found[2].second;
}

// S saves the scrollback and the screen (code page 437, CR LF, no end mark);
// an existing file is replaced only after Y; U saves in UTF-8.
TEST(Review, SavesToAFileAndAsksBeforeReplacingOne) {
  Scenario sc;
  std::string text(25, '\r');  // the start-up title scrolls away
  for (int i = 0; i < 40; ++i) text += numbered("s%02d", i) + "\r\n";
  text += "box \xB0\r\n";
  sc.line().sendAt(sec(1), text);
  openReview(sc, sec(2));
  sc.keyAt(sec(3), "S");
  sc.typeAt(sec(3.2), "SAVED.TXT\r");
  std::string said, asked;
  sc.at(sec(5), [&] { said = reviewRow(sc, 25); });
  sc.keyAt(sec(6), "s");
  sc.typeAt(sec(6.2), "saved.txt\r");
  sc.at(sec(8), [&] { asked = reviewRow(sc, 25); });
  sc.keyAt(sec(9), "n");
  sc.keyAt(sec(10), "U");
  sc.typeAt(sec(10.2), "UTF8.TXT\r");
  sc.run(sec(13));
  EXPECT_NE(said.find("Saved "), std::string::npos) << said;
  EXPECT_NE(said.find(" lines to SAVED.TXT"), std::string::npos) << said;
  EXPECT_EQ(asked.rfind("saved.txt exists: replace it (Y/N)? ", 0), 0u) << asked;
  const std::string saved = sc.readFile("SAVED.TXT");
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += numbered("s%02d", i) + "\r\n";
  EXPECT_NE(saved.find(lines + "box \xB0\r\n"), std::string::npos);
  EXPECT_EQ(saved.substr(saved.size() - 7), "box \xB0\r\n");  // the screen's blank rows left out, no Ctrl-Z
  EXPECT_NE(sc.readFile("UTF8.TXT").find("s39\r\nbox \xE2\x96\x91\r\n"), std::string::npos);
}

// Shift-PgUp at the terminal opens the review; in IBM 3101 mode it is PgUp
// (ESC K); with the scrollback off the review says so on row 25.
TEST(Review, ShiftPgUpOpensItAndEscGivesTheScreenBack) {
  Scenario sc;
  sc.line().sendAt(sec(1), "first\r\n");
  bool shown = false;
  std::string row25;
  std::string entry;
  openReview(sc, sec(1.5));  // the extras menu's entry before it is chosen
  sc.at(sec(1.55), [&] { entry = sc.text(7, 40, 38); });
  sc.keyAt(sec(1.7), "\x1b");
  sc.extendedKeyAt(sec(2), kShiftPgUp);
  sc.at(sec(2.5), [&] {
    shown = sc.screen().reviewShown();
    row25 = reviewRow(sc, 25);
  });
  sc.keyAt(sec(3), "\x1b");
  sc.extendedKeyAt(sec(4), kAltO);
  sc.extendedKeyAt(sec(5), kShiftPgUp);
  sc.run(sec(6));
  EXPECT_NE(entry.find(" 4  Scrollback review   "), std::string::npos) << entry;
  EXPECT_NE(entry.find(" kept"), std::string::npos) << entry;
  EXPECT_TRUE(shown);
  EXPECT_EQ(row25.rfind("REVIEW  0 lines back", 0), 0u) << row25;
  EXPECT_EQ(sentTextFrom(sc, sec(2)), "\x1bK");
}

// The classic reading's input request wants the user's line: the review
// gives way, the prompt is in sight and the typed line goes to the remote.
TEST(Review, TheRemotesInputRequestEndsTheReview) {
  Scenario sc;
  openReview(sc, sec(1));
  sc.line().sendAt(sec(2), "\x1B[|");
  bool shownAfter = true;
  sc.at(sec(2.5), [&] { shownAfter = sc.screen().reviewShown(); });
  sc.typeAt(sec(3), "abc\r");
  sc.run(sec(5));
  EXPECT_FALSE(shownAfter);
  EXPECT_EQ(sentTextFrom(sc, sec(1)), "abc\r");
  EXPECT_TRUE(sc.screenContains("? abc")) << sc.dump();
}

TEST(Review, WithTheScrollbackOffRow25SaysSo) {
  Scenario sc;
  sc.platform().setScrollbackLines(0);
  openReview(sc, sec(1));
  std::string entry;
  sc.at(sec(1.05), [&] { entry = sc.text(7, 40, 38); });
  sc.run(sec(2));
  EXPECT_EQ(entry, " 4  Scrollback review   off           ");
  EXPECT_FALSE(sc.screen().reviewShown());
  EXPECT_NE(sc.row(25).find("Scrollback off"), std::string::npos) << sc.dump();
}

}  // namespace
}  // namespace scenario
