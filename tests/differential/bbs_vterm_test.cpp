// Differential test of the ANSI-BBS screen against libvterm, the emulator a
// well-kept terminal uses.
//
// Random streams of what terminfo's `ansi` and `pcansi` entries send
// (printable text, CR, LF, BS, HT; the cursor movements CUU CUD CUF CUB
// CHA HPA VPA CNL CPL CUP HVP with missing, one-, two- and three-digit
// parameters; ED and EL in all their forms; ICH DCH ECH IL DL REP SU SD;
// the tab stops HTS TBC CHT CBT; the scrolling region DECSTBM; IND, NEL, FF;
// save and restore SCP RCP; DSR and CPR; SGR 0 1 2 5 7 22 25 27 30-37 39
// 40-47 49) are fed to both: to libvterm (24x80, the size of our terminal
// window) whole, to ours in random blocks on a bare console.  Then every
// cell's character, foreground (for cells that show a glyph), background
// and blink, the cursor, and the status reports sent back must agree after
// mapping libvterm's colour indexes to the PC colours, its reverse attribute
// to swapped colours and its bold attribute to the bright foreground after
// the swap, as the PC attribute has no bright background (done here:
// libvterm's own bold-as-bright option brightens the colour index when the
// colour is set and keeps it bright after SGR 22).
//
// Known, intended differences are applied to libvterm's copy of the stream
// and listed in kKnownDifferences with their reasons.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/bbs_terminal.h"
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

const std::array<KnownDifference, 13> kKnownDifferences{{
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
    {"\f", "\x1b[2J\x1b[H",
     "FF clears the window and homes the cursor, as on BBS terminals; libvterm 0.1.4 (and tmux) take it "
     "for LF, so it gets ED 2 and CUP"},
    {"\x1b[2m", "\x1b[22m",
     "SGR 2 (dim) is normal intensity, as in CTerm: the PC text screen has only normal and bright; "
     "libvterm 0.1.4 has no dim, so it gets SGR 22"},
    {"(BS, CUB, CBT, EL, ED, ECH, ICH, DCH or REP while a wrap is held after column 80)", "",
     "while the wrap is held the cursor counts as one past column 80, as tmux has it: BS and CUB 1 go to "
     "column 80, EL 0, ECH, ICH, DCH and REP act on nothing, ED 0 starts on the next row; libvterm counts "
     "column 80.  The streams move the cursor right (CUF) before these after text, which ends a held wrap "
     "in both"},
    {"(CUU, CUD, CNL or CPL inside a scrolling region)", "",
     "inside the region they stop at its edges, as on VT100, xterm and tmux; libvterm 0.1.4 moves through "
     "them; the streams make no relative vertical moves while a region is set"},
    {"(REP that leaves the cursor on column 80 without writing there)", "",
     "the cursor is on column 80 and the next character goes there, as in tmux; libvterm 0.1.4 holds a "
     "wrap already, so the next character goes to the next row; the streams repeat from column 1 at most "
     "77 times"},
    {"(DECSTBM with the bottom not below the top)", "",
     "refused and nothing changes, as in tmux and xterm; libvterm 0.1.4 sets the whole window as the region "
     "and homes the cursor; the unit tests check it and the streams send no such region"},
    {"(CSI ? 33 h, iCE colours)", "",
     "blink shows as a bright background on our screen (the cells keep the PC attribute); libvterm has no "
     "such mode; the unit tests check it and the streams leave it out"},
    {"(SGR 8, concealed)", "",
     "libvterm 0.1.4 keeps no concealed attribute; ours shows the background colour as foreground, as "
     "CTerm does; the unit tests check it and the streams leave it out"},
    {"(a music introducer: CSI = n M, CSI |, CSI N)", "",
     "ANSI music, CTerm's and BananaCom's, is ours alone; the unit tests check it and the streams leave "
     "it out (CSI M is Delete Line in both)"},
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

  std::vector<std::string> make(int tokens) {
    std::vector<std::string> out;
    for (int i = 0; i < tokens; ++i) out.push_back(token());
    return out;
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

  // A token that acts at the cursor column: after text it starts with a
  // CUF, which ends a held wrap in both (a known difference) and moves one
  // column otherwise.
  std::string atCursor(const std::string& t) {
    const bool after = printed_;
    printed_ = false;
    return after ? "\x1b[C" + t : t;
  }

  std::string token() {
    const int kind = pick(0, 31);
    if (kind <= 3) {
      std::string t;
      for (int n = pick(1, 90); n > 0; --n) t.push_back(static_cast<char>(pick(0x20, 0x7E)));
      printed_ = true;
      return t;
    }
    if (kind == 30) {
      // REP from column 1 and at most 77 times, so that the cursor stops short of column 80 (a known
      // difference).
      printed_ = true;
      const std::string count = pick(0, 3) == 0 ? "" : std::to_string(pick(1, 77));
      return "\r" + std::string(1, static_cast<char>(pick(0x21, 0x7E))) + "\x1b[" + count + "b";
    }
    std::string t = other(kind);
    // Tokens that act at the cursor column (and moves that may go left) come after a CUF; those that move
    // the cursor elsewhere end any held wrap; the rest keep it.
    constexpr std::array<int, 10> kAtCursor{6, 7, 10, 12, 13, 14, 15, 16, 22, 26};
    constexpr std::array<int, 7> kMoving{4, 5, 8, 9, 23, 24, 27};
    if (std::find(kAtCursor.begin(), kAtCursor.end(), kind) != kAtCursor.end()) return atCursor(t);
    if (std::find(kMoving.begin(), kMoving.end(), kind) != kMoving.end()) printed_ = false;
    return t;
  }

  std::string other(int kind) {
    switch (kind) {
      case 4:
        return "\r";
      case 5:
        return pick(0, 1) ? "\n" : "\r\n";
      case 6:
        return "\b";
      case 7:
        // No vertical relative move while a scrolling region is set (a known difference).
        return "\x1b[" + number() + (regionSet_ ? "CDGd`"[pick(0, 4)] : "ABCDGdE`F"[pick(0, 8)]);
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
      case 11:
        return "\x1b[" + number() + "LM"[pick(0, 1)];  // IL, DL
      case 12:
        return "\x1b[" + number() + "@";  // ICH
      case 13:
        return "\x1b[" + number() + "P";  // DCH
      case 14:
        return "\x1b[" + number() + "X";  // ECH
      case 15:
        return "\x1b[" + number() + "Z";  // CBT
      case 18:
        return "\x1b[" + number() + "ST"[pick(0, 1)];  // SU, SD
      case 19:
        return "\x1b[" + number() + "I";  // CHT
      case 20:
        return "\x1bH";  // HTS
      case 21:
        return std::string("\x1b[") + (pick(0, 2) == 0 ? "3" : pick(0, 1) ? "0" : "") + "g";  // TBC
      case 22:
        return "\x1b[" + number() + "K";  // EL again, for more edits at the cursor
      case 23: {
        // DECSTBM: a region or the whole window.
        if (pick(0, 3) == 0) {
          regionSet_ = false;
          return "\x1b[r";
        }
        // A region of one row is refused (a known difference), so the streams send none.
        const int top = pick(1, 23), bottom = pick(top + 1, 24);
        regionSet_ = top > 1 || bottom < 24;
        return "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
      }
      case 24:
        return pick(0, 1) ? "\x1b"
                            "D"
                          : "\x1b"
                            "E";  // IND, NEL
      case 25:
        return "\x1b[2m";  // dim, alone: a known difference rewrites it for libvterm
      case 26:
        return "\x1b[" + number() + "P";
      case 27:
        return "\f";
      case 28:
        return pick(0, 3) == 0 ? "\x1b[5n" : "\x1b[6n";  // DSR, CPR
      default: {
        // SGR: up to four parameters in any order.
        std::string t = "\x1b[";
        for (int n = pick(0, 4); n > 0; --n) {
          const int kinds[] = {0, 1, 5, 7, 22, 25, 27, 39, 49};
          int p = pick(0, 2) == 0 ? kinds[pick(0, 8)] : (pick(0, 1) ? 30 : 40) + pick(0, 7);
          t += std::to_string(p);
          if (n > 1) t += ";";
        }
        return t + "m";
      }
    }
  }

  bool printed_ = false;
  bool regionSet_ = false;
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
    vterm_output_set_callback(
        vt_, [](const char* s, size_t len, void* user) { static_cast<Peer*>(user)->replies_.append(s, len); },
        this);
  }
  ~Peer() { vterm_free(vt_); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  void write(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  // What libvterm sent back (status reports).
  const std::string& replies() const { return replies_; }

  SeenCell cell(int row, int col) const {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    SeenCell s;
    s.ch = c.chars[0] == 0 ? ' ' : static_cast<int>(c.chars[0]);
    int fg = VTERM_COLOR_IS_DEFAULT_FG(&c.fg) ? 7 : kPcColour[c.fg.indexed.idx & 7] | (c.fg.indexed.idx & 8);
    int bg = VTERM_COLOR_IS_DEFAULT_BG(&c.bg) ? 0 : kPcColour[c.bg.indexed.idx & 7];
    if (c.attrs.reverse) std::swap(fg, bg);
    bg &= 7;
    if (c.attrs.bold) fg |= 8;
    s.fg = s.ch == ' ' ? -1 : fg;
    s.bg = bg;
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
  std::string replies_;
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

// The first place where ours and libvterm differ after `stream` (ours fed
// in random blocks), or an empty string when the screens are the same.
std::string firstDifference(const std::string& stream, unsigned seed) {
  Peer peer;
  peer.write(forPeer(stream));

  platform::Console con;
  platform::BbsTerminal term;
  platform::BbsHooks hooks;
  std::string replies;
  hooks.reply = [&](std::string_view r) { replies += r; };
  std::mt19937 split(seed);
  for (size_t at = 0; at < stream.size();) {
    size_t n = std::uniform_int_distribution<size_t>(1, 64)(split);
    term.receive(con, std::string_view(stream).substr(at, n), hooks);
    at += n;
  }

  for (int r = 1; r <= 24; ++r) {
    for (int c = 1; c <= 80; ++c) {
      SeenCell a = ours(con, r, c), b = peer.cell(r, c);
      if (a != b)
        return "row " + std::to_string(r) + " column " + std::to_string(c) + ": ours " + describe(a) +
               ", libvterm " + describe(b);
    }
  }
  const auto cursor = std::make_pair(con.row(), con.col());
  if (cursor != peer.cursor())
    return "cursor: ours " + std::to_string(cursor.first) + "," + std::to_string(cursor.second) +
           ", libvterm " + std::to_string(peer.cursor().first) + "," + std::to_string(peer.cursor().second);
  if (replies != peer.replies())
    return "status reports: ours " + printable(replies) + ", libvterm " + printable(peer.replies());
  return "";
}

TEST(BbsAgainstLibvterm, RandomStreamsOfTheCommonSubsetGiveTheSameScreen) {
  for (unsigned seed = 1; seed <= 1000; ++seed) {
    StreamMaker maker(seed);
    const std::vector<std::string> tokens = maker.make(120);
    std::string stream;
    for (const std::string& t : tokens) stream += t;
    const std::string difference = firstDifference(stream, seed);
    if (difference.empty()) continue;
    // The shortest run of tokens that already differs, to read the failure by.
    std::string prefix, last;
    for (const std::string& t : tokens) {
      prefix += t;
      last = t;
      if (!firstDifference(prefix, seed).empty()) break;
    }
    // BBS_VTERM_DUMP=file keeps those bytes, to feed them to either side by hand.
    if (const char* dump = std::getenv("BBS_VTERM_DUMP")) std::ofstream(dump, std::ios::binary) << prefix;
    FAIL() << "seed " << seed << " at " << firstDifference(prefix, seed) << "\nafter the token "
           << printable(last) << "\nof the stream: " << printable(prefix);
  }
}

}  // namespace
