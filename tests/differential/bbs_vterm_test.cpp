// Differential test of the ANSI-BBS screen against libvterm, the emulator a
// well-kept terminal uses.
//
// Random streams of the subset both speak (printable text, CR, LF, BS, the
// cursor movements A B C D G H f with missing, one-, two- and three-digit
// parameters, erase J and K, save and restore s u, TAB, SGR colours with
// bold and blink) are fed to
// both: to libvterm (24x80, the size of our terminal window) whole, to ours in random blocks on a bare
// console.  Then every cell's character, foreground (for cells that show a glyph), background and blink, and
// the cursor, must agree after mapping libvterm's colour indexes to the PC colours and its bold attribute to
// the bright colours (done here: libvterm's own bold-as-bright option brightens the colour index when the
// colour is set and keeps it bright after SGR 22).
//
// Known, intended differences are applied to libvterm's copy of the stream
// and listed in kKnownDifferences with their reasons.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "emulation/bbs_terminal.h"
#include "platform/console/console.h"

extern "C" {
#include <vterm.h>
}

namespace {

// A difference of ours from libvterm that stays, with why.
struct KnownDifference {
  const char* sequence;  // what the stream holds
  const char* peerGets;  // what libvterm gets instead, to reach the same screen
  const char* reason;
};

constexpr std::array<KnownDifference, 4> kKnownDifferences{{
    {"\x1b[2J", "\x1b[2J\x1b[H",
     "ED 2 also homes the cursor, as ANSI.SYS does; BBS screens send ESC[2J alone and draw from the top"},
    {"\x1b[s",
     "\x1b"
     "7",
     "CSI s saves the cursor position (ANSI.SYS); libvterm 0.1.4 takes it for the left/right margin "
     "sequence, so it gets ESC 7"},
    {"\x1b[u",
     "\x1b"
     "8",
     "CSI u restores the saved position (ANSI.SYS); libvterm gets ESC 8, which also restores the pen, "
     "so the stream sets the whole pen right after every CSI u"},
    {"(a save while a wrap is held after column 80)", "",
     "the save keeps the held wrap, as DEC's cursor save does and libvterm 0.1.4 does not; art exported "
     "for an immediate wrap ends full rows with ESC[s LF ESC[u and needs it; the streams move the cursor "
     "before each save so that no wrap is held there"},
}};

// ANSI colour index 0-7 to the PC colour number.
constexpr std::array<int, 8> kPcColour{0, 4, 2, 6, 1, 5, 3, 7};

// One cell as both sides are compared: what a viewer sees.
struct SeenCell {
  int ch = ' ';
  int fg = 7;  // only for cells showing a glyph; -1 otherwise
  int bg = 0;
  bool blink = false;
  bool operator==(const SeenCell&) const = default;
};

std::string describe(const SeenCell& c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "'%c' fg %d bg %d%s", c.ch, c.fg, c.bg, c.blink ? " blink" : "");
  return buf;
}

// Builds a random stream of the common subset.
class StreamMaker {
 public:
  explicit StreamMaker(unsigned seed) : rng_(seed) {}

  std::string make(int tokens) {
    std::string s;
    for (int i = 0; i < tokens; ++i) s += token();
    return s;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // A parameter: missing, or of one, two or three digits (leading zeros included).
  std::string number() {
    switch (pick(0, 5)) {
      case 0:
        return "";
      case 1:
        return std::to_string(pick(0, 9));
      case 2:
        return std::to_string(pick(10, 99));
      case 3:
        return "0" + std::to_string(pick(1, 9));
      case 4:
        return std::to_string(pick(100, 199));
      default:
        return std::to_string(pick(1, 30));
    }
  }

  std::string token() {
    switch (pick(0, 17)) {
      case 0:
      case 1:
      case 2:
      case 3: {
        std::string t;
        for (int n = pick(1, 90); n > 0; --n) t.push_back(static_cast<char>(pick(0x20, 0x7E)));
        return t;
      }
      case 4:
        return "\r";
      case 5:
        return pick(0, 1) ? "\n" : "\r\n";
      case 6:
        return "\b";
      case 7:
        return "\x1b[" + number() + "ABCDG"[pick(0, 4)];
      case 8:
        return "\x1b[" + number() + ";" + number() + (pick(0, 1) ? "H" : "f");
      case 9:
        return "\x1b[" + number() + "H";
      case 16:
        // The cursor is moved before a save, so that no wrap is held there (a known difference).
        return pick(0, 1) ? "\x1b[D\x1b[s" : "\x1b[u\x1b[0;" + std::to_string(30 + pick(0, 7)) + "m";
      case 17:
        return "\t";
      case 10: {
        const char* modes[] = {"", "0", "1", "2"};
        return std::string("\x1b[") + modes[pick(0, 3)] + (pick(0, 1) ? "J" : "K");
      }
      default: {
        // SGR: up to four parameters in any order.
        std::string t = "\x1b[";
        for (int n = pick(0, 4); n > 0; --n) {
          const int kinds[] = {0, 1, 5, 22, 25, 39, 49};
          int p = pick(0, 2) == 0 ? kinds[pick(0, 6)] : (pick(0, 1) ? 30 : 40) + pick(0, 7);
          t += std::to_string(p);
          if (n > 1) t += ";";
        }
        return t + "m";
      }
    }
  }

  std::mt19937 rng_;
};

// libvterm's copy of the stream: the known differences applied.
std::string forPeer(const std::string& stream) {
  std::string out = stream;
  for (const KnownDifference& d : kKnownDifferences) {
    if (*d.peerGets == '\0') continue;  // not a rewrite: the streams avoid it
    const std::string from = d.sequence, to = d.peerGets;
    for (size_t p = out.find(from); p != std::string::npos; p = out.find(from, p + to.size()))
      out.replace(p, from.size(), to);
  }
  return out;
}

class Peer {
 public:
  Peer() : vt_(vterm_new(24, 80)) {
    vterm_set_utf8(vt_, 0);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    state_ = vterm_obtain_state(vt_);
  }
  ~Peer() { vterm_free(vt_); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  void write(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  SeenCell cell(int row, int col) const {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    SeenCell s;
    s.ch = c.chars[0] == 0 ? ' ' : static_cast<int>(c.chars[0]);
    int fg = VTERM_COLOR_IS_DEFAULT_FG(&c.fg) ? 7 : kPcColour[c.fg.indexed.idx & 7] | (c.fg.indexed.idx & 8);
    if (c.attrs.bold) fg |= 8;
    s.fg = s.ch == ' ' ? -1 : fg;
    s.bg = VTERM_COLOR_IS_DEFAULT_BG(&c.bg) ? 0 : kPcColour[c.bg.indexed.idx & 7];
    s.blink = s.ch != ' ' && c.attrs.blink;
    return s;
  }

  std::pair<int, int> cursor() const {
    VTermPos p;
    vterm_state_get_cursorpos(state_, &p);
    return {p.row + 1, p.col + 1};
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  VTermState* state_;
};

SeenCell ours(const platform::Console& con, int row, int col) {
  platform::Cell c = con.cellAt(row, col);
  SeenCell s;
  s.ch = c.ch;
  s.fg = c.ch == ' ' ? -1 : (c.attr & 0x0F);
  s.bg = (c.attr >> 4) & 7;
  s.blink = c.ch != ' ' && (c.attr & 0x80) != 0;
  return s;
}

std::string printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == 0x1b)
      out += "\\e";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\b')
      out += "\\b";
    else
      out.push_back(static_cast<char>(c));
  }
  return out;
}

TEST(BbsAgainstLibvterm, RandomStreamsOfTheCommonSubsetGiveTheSameScreen) {
  for (unsigned seed = 1; seed <= 1000; ++seed) {
    StreamMaker maker(seed);
    const std::string stream = maker.make(120);

    Peer peer;
    peer.write(forPeer(stream));

    platform::Console con;
    emulation::BbsTerminal term;
    emulation::BbsHooks hooks;
    std::mt19937 split(seed);
    for (size_t at = 0; at < stream.size();) {
      size_t n = std::uniform_int_distribution<size_t>(1, 64)(split);
      term.receive(con, std::string_view(stream).substr(at, n), hooks);
      at += n;
    }

    for (int r = 1; r <= 24; ++r) {
      for (int c = 1; c <= 80; ++c) {
        SeenCell a = ours(con, r, c), b = peer.cell(r, c);
        ASSERT_EQ(a, b) << "seed " << seed << " at row " << r << " column " << c << ": ours " << describe(a)
                        << ", libvterm " << describe(b) << "\nstream: " << printable(stream);
      }
    }
    ASSERT_EQ(std::make_pair(con.row(), con.col()), peer.cursor())
        << "seed " << seed << " cursor\nstream: " << printable(stream);
  }
}

}  // namespace
