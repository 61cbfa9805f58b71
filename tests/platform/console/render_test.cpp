// The renderer, checked by applying its output to a tiny VT interpreter and
// comparing what that shows with the frame that was rendered.
//
// The interpreter knows only what a plain VT100/xterm does with the bytes the
// renderer may send (CUP, CUF, SGR, ED, DECSTBM, IND, DECTCEM, DECAWM, UTF-8)
// and fails the test on anything else, including any other control byte.  It
// wraps at the right margin like a real terminal, so output that relied on
// the position after writing the last column would show up as a wrong screen.
#include "platform/console/render.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/console/cp437.h"

namespace platform {
namespace {

struct VtCell {
  char32_t ch = U'?';
  int fg = -1;  // -1 default, 0-15 (8-15 bright)
  int bg = -1;
  bool blink = false;
  bool operator==(const VtCell&) const = default;
};

class TinyVt {
 public:
  TinyVt(int rows, int cols, uint32_t junkSeed = 0) : rows_(rows), cols_(cols), cells_(rows * cols) {
    bottom_ = rows - 1;
    // Start from arbitrary content so a "full redraw" must really paint everything.
    std::mt19937 rng(junkSeed);
    for (auto& c : cells_) c = VtCell{char32_t(U'a' + rng() % 26), int(rng() % 16), int(rng() % 8), false};
  }

  void feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (b == 0x1B) {
        i = escape(bytes, i + 1);
      } else if (b < 0x20 || b == 0x7F) {
        ADD_FAILURE() << "control byte " << int(b) << " in output";
      } else {
        char32_t cp = b;
        int more = 0;
        if (b >= 0xF0)
          cp = b & 0x07, more = 3;
        else if (b >= 0xE0)
          cp = b & 0x0F, more = 2;
        else if (b >= 0xC0)
          cp = b & 0x1F, more = 1;
        else if (b >= 0x80)
          ADD_FAILURE() << "stray UTF-8 continuation byte";
        for (int k = 0; k < more; ++k) {
          ASSERT_LT(i + 1, bytes.size()) << "truncated UTF-8";
          cp = (cp << 6) | (static_cast<uint8_t>(bytes[++i]) & 0x3F);
        }
        print(cp);
      }
    }
  }

  const VtCell& at(int r, int c) const { return cells_[r * cols_ + c]; }
  int row() const { return r_; }
  int col() const { return c_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool marginsReset() const { return top_ == 0 && bottom_ == rows_ - 1; }
  std::string rowText(int r) const {
    std::string s;
    for (int c = 0; c < cols_; ++c) appendUtf8(s, at(r, c).ch);
    return s;
  }

 private:
  void print(char32_t cp) {
    if (pendingWrap_ && autowrap_) {
      c_ = 0;
      index();
    }
    pendingWrap_ = false;
    cells_[r_ * cols_ + c_] = VtCell{cp, fg_, bg_, blink_};
    if (c_ < cols_ - 1)
      ++c_;
    else
      pendingWrap_ = true;
  }

  void index() {
    if (r_ == bottom_) {
      for (int r = top_; r < bottom_; ++r) {
        std::copy(cells_.begin() + (r + 1) * cols_, cells_.begin() + (r + 2) * cols_,
                  cells_.begin() + r * cols_);
      }
      std::fill(cells_.begin() + bottom_ * cols_, cells_.begin() + (bottom_ + 1) * cols_,
                VtCell{U' ', -1, bg_, false});
    } else if (r_ < rows_ - 1) {
      ++r_;
    }
  }

  // Interprets the sequence after an ESC starting at `i`; returns the index of its last byte.
  size_t escape(const std::string& s, size_t i) {
    if (i >= s.size()) {
      ADD_FAILURE() << "lone ESC at the end";
      return i;
    }
    if (s[i] == 'D') {
      pendingWrap_ = false;
      index();
      return i;
    }
    if (s[i] != '[') {
      ADD_FAILURE() << "unknown escape ESC " << s[i];
      return i;
    }
    ++i;
    bool priv = false;
    if (i < s.size() && s[i] == '?') priv = true, ++i;
    std::vector<int> params;
    std::string cur;
    for (; i < s.size(); ++i) {
      const char ch = s[i];
      if (ch >= '0' && ch <= '9') {
        cur += ch;
      } else if (ch == ';') {
        params.push_back(cur.empty() ? -1 : std::stoi(cur));
        cur.clear();
      } else {
        params.push_back(cur.empty() ? -1 : std::stoi(cur));
        csi(priv, ch, params);
        return i;
      }
    }
    ADD_FAILURE() << "unterminated CSI";
    return i;
  }

  static int p(const std::vector<int>& ps, size_t k, int def) {
    return k < ps.size() && ps[k] > 0 ? ps[k] : def;
  }

  void csi(bool priv, char final, const std::vector<int>& ps) {
    if (priv) {
      const int mode = p(ps, 0, 0);
      if ((final == 'h' || final == 'l') && mode == 25)
        cursorVisible_ = final == 'h';
      else if ((final == 'h' || final == 'l') && mode == 7)
        autowrap_ = final == 'h';
      else
        ADD_FAILURE() << "unknown private mode " << mode << final;
      return;
    }
    switch (final) {
      case 'H':
        r_ = std::min(p(ps, 0, 1), rows_) - 1;
        c_ = std::min(p(ps, 1, 1), cols_) - 1;
        pendingWrap_ = false;
        break;
      case 'C':
        c_ = std::min(c_ + p(ps, 0, 1), cols_ - 1);
        pendingWrap_ = false;
        break;
      case 'J':
        ASSERT_EQ(p(ps, 0, 0), 2) << "only ED 2 expected";
        std::fill(cells_.begin(), cells_.end(), VtCell{U' ', -1, bg_, false});  // with back-colour erase
        break;
      case 'r':
        top_ = p(ps, 0, 1) - 1;
        bottom_ = p(ps, 1, rows_) - 1;
        ASSERT_LT(top_, bottom_);
        r_ = c_ = 0;
        pendingWrap_ = false;
        break;
      case 'm':
        for (int v : ps) sgr(v < 0 ? 0 : v);
        break;
      default:
        ADD_FAILURE() << "unknown CSI final " << final;
    }
  }

  void sgr(int v) {
    if (v == 0)
      fg_ = bg_ = -1, blink_ = false;
    else if (v == 5)
      blink_ = true;
    else if (v == 25)
      blink_ = false;
    else if (v >= 30 && v <= 37)
      fg_ = v - 30;
    else if (v >= 90 && v <= 97)
      fg_ = v - 90 + 8;
    else if (v >= 40 && v <= 47)
      bg_ = v - 40;
    else if (v >= 100 && v <= 107)
      bg_ = v - 100 + 8;
    else
      ADD_FAILURE() << "unexpected SGR " << v;
  }

  int rows_, cols_;
  std::vector<VtCell> cells_;
  int r_ = 0, c_ = 0;
  bool pendingWrap_ = false;
  bool autowrap_ = true;
  int top_ = 0, bottom_ = 0;
  bool cursorVisible_ = true;
  int fg_ = -1, bg_ = -1;
  bool blink_ = false;
};

// What the interpreter must show for a PC cell.
VtCell expected(const Cell& cell) {
  const int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 7;
  return VtCell{kCp437[cell.ch], ansiColour(fg & 7) + (fg & 8), ansiColour(bg), (cell.attr & 0x80) != 0};
}

// Checks that the interpreter shows `f` exactly: cells, border, cursor.
void expectShows(const TinyVt& vt, const Frame& f, const std::string& where) {
  ASSERT_TRUE(vt.marginsReset()) << where;
  const Placement p = placeScreen(f.hostRows, f.hostCols);
  const int borderBg = ansiColour(f.border & 7) + (f.border & 8);
  int bad = 0;
  for (int hr = 0; hr < f.hostRows && bad < 5; ++hr) {
    for (int hc = 0; hc < f.hostCols && bad < 5; ++hc) {
      const int r = hr - p.top + 1, c = hc - p.left + 1;
      const VtCell& got = vt.at(hr, hc);
      if (r >= 1 && r <= kRows && c >= 1 && c <= kCols) {
        if (!(got == expected(f.page.at(r, c)))) {
          ++bad;
          ADD_FAILURE() << where << ": cell " << r << "," << c << " shows U+" << std::hex << unsigned(got.ch)
                        << " fg " << got.fg << " bg " << got.bg << ", want U+"
                        << unsigned(kCp437[f.page.at(r, c).ch]) << " attr " << int(f.page.at(r, c).attr);
        }
      } else if (got.ch != U' ' || got.bg != borderBg) {
        ++bad;
        ADD_FAILURE() << where << ": border cell " << hr << "," << hc << " shows U+" << std::hex
                      << unsigned(got.ch) << " bg " << std::dec << got.bg << ", want bg " << borderBg;
      }
    }
  }
  EXPECT_EQ(vt.cursorVisible(), f.cursorVisible) << where;
  if (f.cursorVisible) {
    EXPECT_EQ(vt.row(), p.top + f.cursorRow - 1) << where;
    EXPECT_EQ(vt.col(), p.left + f.cursorCol - 1) << where;
  }
}

// Applies a random change of the kind the program makes to a console.
void randomChange(Console& c, std::mt19937& rng) {
  switch (rng() % 12) {
    case 0:
      c.setColours(int(rng() % 32), int(rng() % 16));
      break;
    case 1:
      c.locate(1 + int(rng() % 25), 1 + int(rng() % 80));
      break;
    case 2:
      c.showCursor(rng() % 3 != 0);
      break;
    case 3:
      if (rng() % 4 == 0) c.setBorder(int(rng() % 16));
      break;
    case 4:
      if (rng() % 8 == 0) c.setPages(int(rng() % 2), int(rng() % 2));
      break;
    case 5: {  // a few received lines: text and new lines scroll the window
      std::string s;
      const int n = 1 + int(rng() % 200);
      for (int i = 0; i < n; ++i) s += rng() % 30 == 0 ? '\r' : char(32 + rng() % 95);
      c.write(s);
      break;
    }
    case 6: {  // any bytes at all
      std::string s;
      const int n = 1 + int(rng() % 40);
      for (int i = 0; i < n; ++i) s += char(rng() % 256);
      if (s.find('\f') != std::string::npos && rng() % 4) s.erase(s.find('\f'), 1);
      c.write(s);
      break;
    }
    default: {  // a single character somewhere
      c.locate(1 + int(rng() % 25), 1 + int(rng() % 80));
      c.put(uint8_t(33 + rng() % 223));
      break;
    }
  }
}

struct HostSize {
  int rows, cols;
};

class RenderRoundTrip : public ::testing::TestWithParam<HostSize> {};

// A long run of random changes, each rendered against the previous frame and
// applied to the same interpreter, always shows exactly the latest frame.
TEST_P(RenderRoundTrip, RandomChangesShowEveryFrame) {
  const HostSize size = GetParam();
  std::mt19937 rng(1234 + size.rows * 1000 + size.cols);
  TinyVt vt(size.rows, size.cols, 7);
  Console console;
  Frame last;  // nothing drawn yet
  for (int step = 0; step < 400; ++step) {
    const int changes = 1 + int(rng() % 4);
    for (int i = 0; i < changes; ++i) randomChange(console, rng);
    const Frame next = frameOf(console, size.rows, size.cols);
    vt.feed(render(last, next));
    expectShows(vt, next, "step " + std::to_string(step));
    if (HasFailure()) return;
    last = next;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RenderRoundTrip,
                         ::testing::Values(HostSize{25, 80}, HostSize{30, 100}, HostSize{26, 81},
                                           HostSize{50, 200}),
                         [](const auto& info) {
                           return std::to_string(info.param.cols) + "x" + std::to_string(info.param.rows);
                         });

// A page filled with random cells in random attributes.
Page randomPage(std::mt19937& rng) {
  Page p;
  for (Cell& c : p.cells) c = Cell{uint8_t(rng() % 256), uint8_t(rng() % 256)};
  return p;
}

Frame frameWith(const Page& page, int rows = 25, int cols = 80) {
  Frame f;
  f.page = page;
  f.cursorRow = 24;
  f.cursorCol = 1;
  f.hostRows = rows;
  f.hostCols = cols;
  return f;
}

TEST(Render, FullRedrawPaintsEveryCellOverAnyContent) {
  std::mt19937 rng(99);
  for (HostSize s : {HostSize{25, 80}, HostSize{40, 132}}) {
    TinyVt vt(s.rows, s.cols, 3);
    Frame next = frameWith(randomPage(rng), s.rows, s.cols);
    next.border = 12;
    vt.feed(render(Frame{}, next));
    expectShows(vt, next, "full redraw");
  }
}

TEST(Render, IdenticalFramesSendNothing) {
  std::mt19937 rng(5);
  const Frame f = frameWith(randomPage(rng));
  EXPECT_EQ(render(f, f), "");
}

TEST(Render, OneChangedCellIsCheap) {
  std::mt19937 rng(6);
  const Frame last = frameWith(randomPage(rng));
  Frame next = last;
  next.page.at(12, 40) = Cell{'Q', 0x1E};
  TinyVt vt(25, 80, 1);
  vt.feed(render(Frame{}, last));
  const std::string bytes = render(last, next);
  vt.feed(bytes);
  expectShows(vt, next, "one cell");
  EXPECT_LE(bytes.size(), 30u);
}

// The window scrolled by k rows with new text on the rows that came in: the
// renderer scrolls the host's rows instead of repainting the window.
TEST(Render, ScrolledWindowUsesHostScrolling) {
  for (HostSize s : {HostSize{25, 80}, HostSize{30, 100}}) {
    for (int k : {1, 3, 12}) {
      std::mt19937 rng(k);
      Frame last = frameWith(randomPage(rng), s.rows, s.cols);
      last.border = 1;
      Frame next = last;
      Cell* cells = next.page.cells.data();
      std::copy(cells + k * kCols, cells + 24 * kCols, cells);
      for (int r = 25 - k; r <= 24; ++r) {
        for (int c = 1; c <= kCols; ++c) next.page.at(r, c) = Cell{uint8_t('a' + c % 26), 0x07};
      }
      TinyVt vt(s.rows, s.cols, 2);
      vt.feed(render(Frame{}, last));
      const std::string bytes = render(last, next);
      vt.feed(bytes);
      const std::string where = "scroll " + std::to_string(k) + " on " + std::to_string(s.cols);
      expectShows(vt, next, where);
      EXPECT_NE(bytes.find("\x1b"
                           "D"),
                std::string::npos)
          << where;
      EXPECT_LT(bytes.size(), 200u * k) << where;
    }
  }
}

TEST(Render, TooSmallTerminalShowsTheMessageThenRedrawsWhenItGrows) {
  std::mt19937 rng(8);
  Frame big = frameWith(randomPage(rng), 30, 100);
  TinyVt vt(30, 100, 4);
  vt.feed(render(Frame{}, big));

  Frame small = big;
  small.hostRows = 20;
  small.hostCols = 60;
  TinyVt smallVt(20, 60, 5);
  smallVt.feed(render(big, small, "quenmin"));
  std::string all;
  for (int r = 0; r < 20; ++r) all += smallVt.rowText(r) + "\n";
  EXPECT_NE(all.find("quenmin needs a terminal of at least 80x25 (now 60x20)"), std::string::npos) << all;
  EXPECT_FALSE(smallVt.cursorVisible());

  // Changes while too small send nothing; the message stays.
  Frame smallChanged = small;
  smallChanged.page.at(1, 1) = Cell{'!', 0x4F};
  EXPECT_EQ(render(small, smallChanged), "");

  Frame grown = smallChanged;
  grown.hostRows = 25;
  grown.hostCols = 80;
  TinyVt grownVt(25, 80, 6);
  grownVt.feed(render(smallChanged, grown));
  expectShows(grownVt, grown, "grown");
}

TEST(Render, TinyTerminalWrapsTheMessageWithinItsWidth) {
  Frame f = frameWith(Page{}, 6, 20);
  TinyVt vt(6, 20);
  vt.feed(render(Frame{}, f));
  std::string words;
  for (int r = 0; r < 6; ++r) words += vt.rowText(r);
  EXPECT_NE(words.find("quendix"), std::string::npos) << words;
  EXPECT_NE(words.find("80x25"), std::string::npos) << words;
  EXPECT_EQ(render(Frame{}, frameWith(Page{}, 1, 1)).find('\n'), std::string::npos);
}

TEST(Render, ColourMapping) {
  // PC blue (1) is ANSI blue (4); PC red (4) is ANSI red (1); bright colours use 90-97.
  Page page;
  page.at(1, 1) = Cell{'x', makeAttr(1, 4)};
  page.at(1, 2) = Cell{'y', makeAttr(12 + 16, 1)};
  Frame f = frameWith(page);
  const std::string bytes = render(Frame{}, f);
  EXPECT_NE(bytes.find("\x1b[0;34;41mx"), std::string::npos);
  EXPECT_NE(bytes.find("\x1b[91;44;5my"), std::string::npos);
}

// iCE colours: bit 7 shows as a bright background (100-107) and nothing blinks;
// turning them on or off redraws every cell.
TEST(Render, BlinkAsBrightBackground) {
  Page page;
  page.at(1, 1) = Cell{'x', makeAttr(12 + 16, 1)};
  page.at(1, 2) = Cell{'y', makeAttr(12, 1)};
  Frame plain = frameWith(page);
  Frame ice = plain;
  ice.blinkAsBright = true;
  const std::string bytes = render(Frame{}, ice);
  EXPECT_NE(bytes.find("\x1b[0;91;104mx\x1b[44my"), std::string::npos);
  EXPECT_EQ(bytes.find(";5"), std::string::npos);
  const std::string on = render(plain, ice), off = render(ice, plain);
  EXPECT_NE(on.find("104mx"), std::string::npos);
  EXPECT_NE(off.find("44;5mx"), std::string::npos);
}

TEST(Render, BorderChangeRepaintsTheBorder) {
  Frame a = frameWith(Page{}, 27, 90);
  Frame b = a;
  b.border = 9;
  TinyVt vt(27, 90);
  vt.feed(render(Frame{}, a));
  vt.feed(render(a, b));
  expectShows(vt, b, "border");
}

}  // namespace
}  // namespace platform
