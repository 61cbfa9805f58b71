// Tests of the key decoder: what each terminal family sends and the PC key it
// must give, fed whole and byte by byte; the escape timeout; dropping of
// unknown sequences; the Ctrl-] prefix; random input.
#include "platform/keyboard/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/keyboard/keyboard.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Keys = std::vector<std::string>;

std::string ext(int code) { return extendedKey(code); }
const std::string kEsc = "\x1b";

// Feeds `bytes` at time 0 in pieces of `piece` bytes (0 = all at once),
// collecting keys after each piece, then lets the escape time pass.
Keys decode(const std::string& term, const std::string& bytes, std::size_t piece = 0) {
  KeyDecoder d(terminalFamily(term));
  Keys keys;
  auto drain = [&](Micros now) {
    while (auto k = d.next(now)) keys.push_back(*k);
  };
  Micros t{0};
  if (piece == 0) piece = bytes.size() ? bytes.size() : 1;
  for (std::size_t i = 0; i < bytes.size(); i += piece) {
    d.feed(std::string_view(bytes).substr(i, piece), t);
    drain(t);
    t += 1ms;  // pieces of one sequence arrive well within the escape time
  }
  drain(t + KeyDecoder::kEscapeTime);
  EXPECT_EQ(d.buffered(), 0u);
  EXPECT_EQ(d.deadline(), kForever);
  return keys;
}

struct Case {
  const char* term;  // the TERM of the terminal that sends it
  std::string bytes;
  Keys keys;
};

std::string show(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == 0x1b) {
      out += "ESC ";
    } else if (c < 0x20 || c >= 0x7f) {
      out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15] + ' ';
    } else {
      out += static_cast<char>(c);
      out += ' ';
    }
  }
  return out;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // xterm, VTE, kitty, Windows Terminal: normal cursor mode.
      {"xterm-256color", "\x1b[A", {ext(72)}},
      {"xterm-256color", "\x1b[B", {ext(80)}},
      {"xterm-256color", "\x1b[C", {ext(77)}},
      {"xterm-256color", "\x1b[D", {ext(75)}},
      {"xterm-256color", "\x1b[H", {ext(71)}},
      {"xterm-256color", "\x1b[F", {ext(79)}},
      {"xterm-256color", "\x1b[2~", {ext(82)}},
      {"xterm-256color", "\x1b[3~", {ext(83)}},
      {"xterm-256color", "\x1b[5~", {ext(73)}},
      {"xterm-256color", "\x1b[6~", {ext(81)}},
      {"xterm-256color", "\x1b[Z", {ext(15)}},
      {"xterm-256color", "\x1bOP", {ext(59)}},
      {"xterm-256color", "\x1bOQ", {ext(60)}},
      {"xterm-256color", "\x1bOR", {ext(61)}},
      {"xterm-256color", "\x1bOS", {ext(62)}},
      {"xterm-256color", "\x1b[15~", {ext(63)}},
      {"xterm-256color", "\x1b[17~", {ext(64)}},
      {"xterm-256color", "\x1b[18~", {ext(65)}},
      {"xterm-256color", "\x1b[19~", {ext(66)}},
      {"xterm-256color", "\x1b[20~", {ext(67)}},
      {"xterm-256color", "\x1b[21~", {ext(68)}},
      // Application cursor mode.
      {"xterm-256color", "\x1bOA", {ext(72)}},
      {"xterm-256color", "\x1bOB", {ext(80)}},
      {"xterm-256color", "\x1bOC", {ext(77)}},
      {"xterm-256color", "\x1bOD", {ext(75)}},
      {"vte-256color", "\x1bOH", {ext(71)}},
      {"vte-256color", "\x1bOF", {ext(79)}},
      // Modifiers m = 2..8: Alt wins over Ctrl, Ctrl over Shift, as on the PC.
      {"xterm-256color", "\x1b[1;2P", {ext(84)}},
      {"xterm-256color", "\x1b[1;5P", {ext(94)}},
      {"xterm-256color", "\x1b[1;3P", {ext(104)}},
      {"xterm-256color", "\x1b[1;2S", {ext(87)}},
      {"xterm-256color", "\x1b[1;4Q", {ext(105)}},
      {"xterm-256color", "\x1b[15;2~", {ext(88)}},
      // Shift-PgUp has a code of its own (the scrollback's review); Ctrl-PgUp stays 132.
      {"xterm-256color", "\x1b[5;2~", {ext(201)}},
      {"xterm-256color", "\x1b[5;5~", {ext(132)}},
      {"rxvt-unicode-256color", "\x1b[5$", {ext(201)}},
      {"xterm-256color", "\x1b[21;2~", {ext(93)}},
      {"xterm-256color", "\x1b[21;5~", {ext(103)}},
      {"xterm-256color", "\x1b[21;3~", {ext(113)}},
      {"xterm-256color", "\x1b[17;3~", {ext(109)}},
      {"xterm-256color", "\x1b[18;6~", {ext(100)}},
      {"xterm-256color", "\x1b[19;7~", {ext(111)}},
      {"xterm-256color", "\x1b[20;8~", {ext(112)}},
      {"xterm-kitty", "\x1b[1;5R", {ext(96)}},
      {"xterm-kitty", "\x1b[1;5H", {ext(119)}},
      {"xterm-kitty", "\x1b[1;5F", {ext(117)}},
      {"xterm-256color", "\x1b[5;5~", {ext(132)}},
      {"xterm-256color", "\x1b[6;5~", {ext(118)}},
      {"xterm-256color", "\x1b[1;5D", {ext(115)}},
      {"xterm-256color", "\x1b[1;5C", {ext(116)}},
      {"xterm-256color", "\x1b[1;2H", {ext(71)}},
      {"xterm-256color", "\x1b[3;2~", {ext(83)}},
      {"xterm-256color", "\x1b[1;3H", {}},         // Alt-Home: no PC code
      {"xterm-256color", "\x1b[1;5A", {}},         // Ctrl-Up: no PC code
      {"xterm-256color", "\x1b[23~", {}},          // F11
      {"xterm-256color", "\x1b[24~", {ext(134)}},  // F12: the enhanced keyboard's code
      {"linux", "\x1b[24~", {ext(134)}},
      {"xterm-256color", "\x1b[24;5~", {}},  // Ctrl-F12
      // Older xterm: the modifier inside SS3.
      {"xterm", "\x1bO2P", {ext(84)}},
      {"xterm", "\x1bO5R", {ext(96)}},
      // VT220.
      {"vt220", "\x1b[1~", {ext(71)}},
      {"vt220", "\x1b[4~", {ext(79)}},
      {"vt220", "\x1b[25~", {ext(84)}},
      // screen and tmux.
      {"screen", "\x1b[1~", {ext(71)}},
      {"screen", "\x1b[4~", {ext(79)}},
      {"tmux-256color", "\x1b[1;5H", {ext(119)}},
      {"tmux-256color", "\x1b[1;2R", {ext(86)}},
      // rxvt.
      {"rxvt-unicode", "\x1b[11~", {ext(59)}},
      {"rxvt-unicode", "\x1b[14~", {ext(62)}},
      {"rxvt-unicode", "\x1b[15~", {ext(63)}},
      {"rxvt-unicode", "\x1b[7~", {ext(71)}},
      {"rxvt-unicode", "\x1b[8~", {ext(79)}},
      {"rxvt-unicode", "\x1b[23~", {ext(84)}},
      {"rxvt-unicode", "\x1b[25~", {ext(86)}},
      {"rxvt-unicode", "\x1b[34~", {ext(93)}},
      {"rxvt-unicode", "\x1b[11^", {ext(94)}},
      {"rxvt-unicode", "\x1b[21^", {ext(103)}},
      {"rxvt-unicode", "\x1b[23^", {ext(94)}},  // Ctrl-Shift-F1: Ctrl wins
      {"rxvt-unicode", "\x1b[7^", {ext(119)}},
      {"rxvt-unicode", "\x1b[8^", {ext(117)}},
      {"rxvt-unicode", "\x1b[5^", {ext(132)}},
      {"rxvt-unicode", "\x1b[2$", {ext(82)}},
      {"rxvt-unicode", "\x1b[7$", {ext(71)}},
      {"rxvt-unicode", "\x1b[a", {ext(72)}},
      {"rxvt-unicode", "\x1bOd", {ext(115)}},
      {"rxvt-unicode", "\x1bOa", {}},                // Ctrl-Up: no PC code
      {"rxvt-unicode", "\x1b\x1b[11~", {ext(104)}},  // Alt-F1: ESC before the sequence
      {"rxvt-unicode", "\x1b\x1b[21^", {ext(113)}},
      // The Linux console.
      {"linux", "\x1b[[A", {ext(59)}},
      {"linux", "\x1b[[B", {ext(60)}},
      {"linux", "\x1b[[C", {ext(61)}},
      {"linux", "\x1b[[D", {ext(62)}},
      {"linux", "\x1b[[E", {ext(63)}},
      {"linux", "\x1b[25~", {ext(84)}},
      {"linux", "\x1b[26~", {ext(85)}},
      {"linux", "\x1b[28~", {ext(86)}},
      {"linux", "\x1b[29~", {ext(87)}},
      {"linux", "\x1b[31~", {ext(88)}},
      {"linux", "\x1b[32~", {ext(89)}},
      {"linux", "\x1b[33~", {ext(90)}},
      {"linux", "\x1b[34~", {ext(91)}},
      {"linux", "\x1b[1~", {ext(71)}},
      {"linux", "\x1b[4~", {ext(79)}},
      {"linux", "\x1b[G", {}},  // keypad 5
      // Alt with a character: ESC first.
      {"xterm-256color", "\x1bq", {ext(16)}},
      {"xterm-256color", "\x1bp", {ext(25)}},
      {"xterm-256color", "\033a", {ext(30)}},
      {"xterm-256color", "\x1bl", {ext(38)}},
      {"xterm-256color", "\x1bz", {ext(44)}},
      {"xterm-256color", "\x1bm", {ext(50)}},
      {"xterm-256color", "\x1bX", {ext(45)}},  // Alt-Shift-x is Alt-X
      {"xterm-256color", "\0331", {ext(120)}},
      {"xterm-256color", "\0339", {ext(128)}},
      {"xterm-256color", "\0330", {ext(129)}},
      {"xterm-256color", "\x1b-", {ext(130)}},
      {"xterm-256color", "\x1b=", {ext(131)}},
      {"xterm-256color", "\x1b;", {}},             // Alt-; has no PC code
      {"xterm-256color", "\x1bO", {ext(24)}},      // Alt-O, told from SS3 by the timeout
      {"xterm-256color", "\x1b\r", {kEsc, "\r"}},  // Esc, then Enter
      {"xterm-256color", "\x1b\x1b", {kEsc, kEsc}},
      {"xterm-256color", "\x1b", {kEsc}},
      // 8-bit meta: the character with bit 7 set.
      {"xterm", "\xe1", {ext(30)}},
      {"xterm", "\xf8", {ext(45)}},
      {"xterm", "\xb1", {ext(120)}},
      {"xterm", "\xbd", {ext(131)}},
      {"xterm", "\xe1\xe5", {ext(30), ext(18)}},
      // The 8-bit CSI.
      {"vt220", "\233A", {ext(72)}},
      {"vt220", "\23321~", {ext(68)}},
      // Ordinary keys.
      {"xterm-256color", "a", {"a"}},
      {"xterm-256color", "\r", {"\r"}},
      {"xterm-256color", "\n", {"\n"}},
      {"xterm-256color", "\t", {"\t"}},
      {"xterm-256color", "\x7f", {"\b"}},
      {"xterm-256color", "\b", {"\b"}},
      {"xterm-256color", std::string(1, '\0'), {ext(3)}},
      {"xterm-256color", "\x01", {"\x01"}},
      // UTF-8: the code page 437 character, or nothing.
      {"xterm-256color", "\xc3\xa9", {"\x82"}},
      {"xterm-256color", "\xc3\x9f", {"\xe1"}},
      {"xterm-256color", "\xc2\xbd", {"\xab"}},
      {"xterm-256color", "\xe2\x96\x91", {"\xb0"}},
      {"xterm-256color", "\xc2\xa0", {"\xff"}},
      {"xterm-256color", "\xe2\x82\xac", {}},      // euro sign
      {"xterm-256color", "\xf0\x9f\x98\x80", {}},  // emoji
      // The application keypad.
      {"xterm-256color", "\x1bOM", {"\r"}},
      {"xterm-256color", "\x1bOp", {"0"}},
      // The Ctrl-] prefix.
      {"xterm-256color", "\0354", {ext(62)}},
      {"xterm-256color", "\0350", {ext(68)}},
      {"xterm-256color", "\035a4", {ext(107)}},
      {"xterm-256color", "\x1d\x1bOS", {ext(107)}},
      {"xterm-256color", "\035s1", {ext(84)}},
      {"xterm-256color", "\035c0", {ext(103)}},
      {"xterm-256color", "\x1dp", {ext(114)}},
      {"xterm-256color", "\x1d\x1d", {"\x1d"}},
      {"xterm-256color", "\035c\x1b[H", {ext(119)}},
      {"xterm-256color", "\035C\x1b[4~", {ext(117)}},
      {"xterm-256color", "\035c\x1b[5~", {ext(132)}},
      {"xterm-256color", "\035s\t", {ext(15)}},
      {"xterm-256color", "\035ax", {ext(45)}},
      {"xterm-256color", "\035a=", {ext(131)}},
      {"xterm-256color", "\x1dxy", {ext(134), "y"}},  // F12 where the terminal keeps it
      {"xterm-256color", "\x1dXy", {ext(134), "y"}},
      {"xterm-256color", "\x1dzy", {"y"}},         // unknown: the prefix and z go
      {"xterm-256color", "\x1d\x1b[24~y", {"y"}},  // F12 has no Alt form
      {"xterm-256color", "\035\033ab", {"b"}},     // Alt-A has no other layer: dropped
  };
  return table;
}

TEST(KeyDecoder, EveryTerminalSequenceGivesItsPcKey) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(std::string(c.term) + ": " + show(c.bytes));
    EXPECT_EQ(decode(c.term, c.bytes), c.keys);
  }
}

TEST(KeyDecoder, SequencesSplitByteByByteGiveTheSameKeys) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(std::string(c.term) + ": " + show(c.bytes));
    EXPECT_EQ(decode(c.term, c.bytes, 1), c.keys);
  }
}

TEST(KeyDecoder, KeysFollowingEachOtherInOneReadAreAllDecoded) {
  std::string all;
  Keys expected;
  for (const Case& c : cases()) {
    if (std::string(c.term).starts_with("xterm-256") && !c.bytes.empty() && c.bytes.back() != '\x1b' &&
        c.bytes != "\x1bO" && c.bytes.find('\x1d') == std::string::npos) {
      all += c.bytes;
      expected.insert(expected.end(), c.keys.begin(), c.keys.end());
    }
  }
  EXPECT_EQ(decode("xterm-256color", all), expected);
}

// A lone ESC is the Esc key only once the escape time has passed.
TEST(KeyDecoder, LoneEscWaitsForItsDeadline) {
  KeyDecoder d;
  Micros t0{1'000'000};
  d.feed("\x1b", t0);
  EXPECT_EQ(d.next(t0), std::nullopt);
  EXPECT_EQ(d.deadline(), t0 + KeyDecoder::kEscapeTime);
  EXPECT_EQ(d.next(t0 + KeyDecoder::kEscapeTime - 1us), std::nullopt);
  EXPECT_EQ(d.next(t0 + KeyDecoder::kEscapeTime), kEsc);
  EXPECT_EQ(d.deadline(), kForever);
}

// The rest of a sequence arriving within the escape time completes it; the
// deadline moves with each arrival.
TEST(KeyDecoder, SequenceCompletedBeforeTheDeadlineIsOneKey) {
  KeyDecoder d;
  d.feed("\x1b", Micros{0});
  EXPECT_EQ(d.next(Micros{0}), std::nullopt);
  d.feed("[1;", 15ms);
  EXPECT_EQ(d.next(15ms), std::nullopt);
  EXPECT_EQ(d.deadline(), 15ms + KeyDecoder::kEscapeTime);
  d.feed("5", 30ms);
  EXPECT_EQ(d.next(30ms), std::nullopt);
  d.feed("P", 40ms);
  EXPECT_EQ(d.next(40ms), ext(94));
  EXPECT_EQ(d.next(40ms), std::nullopt);
}

// An ESC that had already timed out when the next byte came is the Esc key,
// even if next() was not called in between.
TEST(KeyDecoder, EscThatTimedOutBeforeTheNextByteStaysEsc) {
  KeyDecoder d;
  d.feed("\x1b", Micros{0});
  d.feed("x", 50ms);
  EXPECT_EQ(d.next(50ms), kEsc);
  EXPECT_EQ(d.next(50ms), "x");
  d.feed("\x1b[", 100ms);
  d.feed("A", 200ms);  // the rest came too late: the start is dropped, the A is a key
  EXPECT_EQ(d.next(200ms), "A");
}

// An incomplete sequence is dropped whole at the deadline, leaking nothing.
TEST(KeyDecoder, IncompleteSequenceIsDroppedAtTheDeadline) {
  KeyDecoder d;
  d.feed("\x1b[1;5", Micros{0});
  EXPECT_EQ(d.next(Micros{0}), std::nullopt);
  EXPECT_EQ(d.next(KeyDecoder::kEscapeTime), std::nullopt);
  EXPECT_EQ(d.buffered(), 0u);
  d.feed("x", 1s);
  EXPECT_EQ(d.next(1s), "x");
}

TEST(KeyDecoder, KeysAreDueAtOnceAndNothingIsDueWhenEmpty) {
  KeyDecoder d;
  EXPECT_EQ(d.deadline(), kForever);
  d.feed("ab", 7ms);
  EXPECT_EQ(d.deadline(), 7ms);  // decodable now
  EXPECT_EQ(d.next(7ms), "a");
  EXPECT_EQ(d.next(7ms), "b");
  EXPECT_EQ(d.deadline(), kForever);
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
  const std::vector<std::string> unknown = {
      "\x1b[99~",
      "\x1b[1;9A",
      "\x1b[?1;2c",
      "\x1b[<0;10;5M",
      "\x1b[200~",
      "\x1b[I",
      "\x1bO5Z",
      "\x1b[[Z",
      "\x1b[27;5;13~",
      "\x1b[13;2u",
      "\x1b[" + std::string(200, '1') + "x",  // longer than any sequence: skipped to its end
  };
  for (const std::string& u : unknown) {
    SCOPED_TRACE(show(u));
    EXPECT_EQ(decode("xterm-256color", "a" + u + "b"), (Keys{"a", "b"}));
    EXPECT_EQ(decode("xterm-256color", "a" + u + "b", 1), (Keys{"a", "b"}));
    EXPECT_EQ(decode("xterm-256color", "a" + u + "b", 7), (Keys{"a", "b"}));
  }
}

// A control character inside a sequence ends it: the part before goes, the character counts.
TEST(KeyDecoder, ControlCharacterBreaksASequence) {
  EXPECT_EQ(decode("xterm-256color", "\x1b[1;\r"), (Keys{"\r"}));
  EXPECT_EQ(decode("xterm-256color", "\x1b[\r"), (Keys{"\r"}));
  EXPECT_EQ(decode("xterm-256color", "\x1bO\r"), (Keys{ext(24), "\r"}));
}

// A UTF-8 lead byte not followed by its continuation is an 8-bit meta key.
TEST(KeyDecoder, BrokenUtf8IsReadAsMeta) {
  EXPECT_EQ(decode("xterm", "\341b"), (Keys{ext(30), "b"}));
  EXPECT_EQ(decode("xterm", "\xe1\xb0"), (Keys{ext(30), ext(129)}));  // Alt-A, Alt-0
  EXPECT_EQ(decode("xterm", "\xc0\x80"), (Keys{}));                   // overlong NUL: nothing
}

// The prefix waits as long as the person takes, and Esc cancels it.
TEST(KeyDecoder, PrefixWaitsForItsKeyAndEscCancels) {
  KeyDecoder d;
  d.feed("\x1d", Micros{0});
  EXPECT_EQ(d.next(Micros{0}), std::nullopt);
  EXPECT_TRUE(d.prefixPending());
  EXPECT_EQ(d.deadline(), kForever);  // no timeout on the prefix
  d.feed("a", 10s);
  EXPECT_EQ(d.next(10s), std::nullopt);
  d.feed("\x1b[1;2S", 20s);  // any F4 after "a" is Alt-F4
  EXPECT_EQ(d.next(20s), ext(107));
  EXPECT_FALSE(d.prefixPending());

  d.feed("\x1d\x1b", 30s);
  EXPECT_EQ(d.next(30s + KeyDecoder::kEscapeTime), std::nullopt);
  EXPECT_FALSE(d.prefixPending());
  d.feed("4", 40s);
  EXPECT_EQ(d.next(40s), "4");
}

TEST(KeyDecoder, FeedRefusesMoreThanTheBufferHolds) {
  KeyDecoder d;
  std::string lots(KeyDecoder::kMaxBuffered + 100, 'x');
  EXPECT_EQ(d.feed(lots, Micros{0}), KeyDecoder::kMaxBuffered);
  EXPECT_EQ(d.feed("y", Micros{0}), 0u);
  EXPECT_EQ(d.next(Micros{0}), "x");
  EXPECT_EQ(d.feed("yz", Micros{0}), 1u);
}

TEST(KeyDecoder, EndOfInputResolvesEverythingPending) {
  KeyDecoder d;
  d.feed("\x1b", Micros{0});
  EXPECT_EQ(d.next(kForever), kEsc);
}

TEST(KeyDecoder, TerminalFamilyComesFromTerm) {
  EXPECT_EQ(terminalFamily("rxvt-unicode-256color"), TerminalFamily::rxvt);
  EXPECT_EQ(terminalFamily("rxvt"), TerminalFamily::rxvt);
  EXPECT_EQ(terminalFamily("xterm-256color"), TerminalFamily::xterm);
  EXPECT_EQ(terminalFamily("linux"), TerminalFamily::xterm);
  EXPECT_EQ(terminalFamily(""), TerminalFamily::xterm);
}

TEST(KeyDecoder, Cp437ReverseTableCoversTheUpperHalf) {
  EXPECT_EQ(cp437FromCodePoint(U'\u00c7'), 0x80);
  EXPECT_EQ(cp437FromCodePoint(U'\u2591'), 0xb0);
  EXPECT_EQ(cp437FromCodePoint(U'\u00a0'), 0xff);
  EXPECT_EQ(cp437FromCodePoint(U'\u03b2'), 0xe1);  // beta typed, sharp s shown
  EXPECT_EQ(cp437FromCodePoint(U'\u20ac'), std::nullopt);
  EXPECT_EQ(cp437FromCodePoint(U'a'), std::nullopt);
}

// Every key the decoder gives is an ordinary character (never NUL) or NUL
// and a code of the PC keyboard.
bool validKey(const std::string& k) {
  static const std::set<int> codes = [] {
    std::set<int> s = {3, 15, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 114, 115, 116, 117, 118, 119, 132, 134};
    for (int c = 16; c <= 25; ++c) s.insert(c);
    for (int c = 30; c <= 38; ++c) s.insert(c);
    for (int c = 44; c <= 50; ++c) s.insert(c);
    for (int c = 59; c <= 68; ++c) s.insert(c);
    for (int c = 84; c <= 113; ++c) s.insert(c);
    for (int c = 120; c <= 131; ++c) s.insert(c);
    return s;
  }();
  if (k.size() == 1) return k[0] != '\0';
  return k.size() == 2 && k[0] == '\0' && codes.count(static_cast<unsigned char>(k[1]));
}

// Random bytes in random pieces at random times: no crash, only valid keys,
// the buffer bounded, nothing left once the input has ended.
TEST(KeyDecoder, RandomInputGivesOnlyValidKeys) {
  std::uint32_t seed = 12345;
  auto rnd = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const std::string alphabet = "\x1b[O;~^$@1234567890ABCDPQRSHFZabcd\x1d\x7f\r\x9b\x8f\xc3\xa9\xe2\x96";
  for (int round = 0; round < 200; ++round) {
    KeyDecoder d(round % 2 ? TerminalFamily::rxvt : TerminalFamily::xterm);
    Micros t{0};
    for (int piece = 0; piece < 50; ++piece) {
      std::string bytes;
      for (std::uint32_t n = rnd() % 12; n > 0; --n) {
        bytes += rnd() % 4 ? alphabet[rnd() % alphabet.size()] : static_cast<char>(rnd() % 256);
      }
      d.feed(bytes, t);
      t += Micros{rnd() % 40'000};
      while (auto k = d.next(t)) ASSERT_TRUE(validKey(*k)) << show(*k);
      ASSERT_LE(d.buffered(), KeyDecoder::kMaxBuffered);
    }
    while (auto k = d.next(kForever)) ASSERT_TRUE(validKey(*k)) << show(*k);
    ASSERT_EQ(d.buffered(), 0u);
  }
}

// Plain printable text passes through unchanged, however it is split.
TEST(KeyDecoder, PrintableTextPassesThrough) {
  std::string text;
  for (char c = ' '; c < 0x7f; ++c) text += c;
  Keys expected;
  for (char c : text) expected.push_back(std::string(1, c));
  EXPECT_EQ(decode("xterm-256color", text), expected);
  EXPECT_EQ(decode("xterm-256color", text, 5), expected);
}

}  // namespace
}  // namespace platform
