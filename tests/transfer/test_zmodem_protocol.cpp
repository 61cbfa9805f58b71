// The ZMODEM core on values: encodings checked against bytes lrzsz sends
// and takes, the frame reader on good and damaged input, and the two ends
// run against each other through a channel that can damage what it carries.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "transfer/zmodem_protocol.h"

namespace transfer::zmodem {
namespace {

using namespace std::string_literals;

std::string allBytes(size_t n, unsigned seed = 7) {
  std::string s(n, '\0');
  unsigned x = seed;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// ---- encodings ----

TEST(ZmodemEncoding, HeadersAreTheBytesLrzszExchanges) {
  Escaper esc;
  struct Case {
    const char* what;
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      // rz's first words, and sz's.
      {"ZRINIT", hexHeader(Header::withFlags(Type::zrinit, kCanFc32 | kCanFdx | kCanOvio)),
       "**\x18"
       "B0100000023be50\r\x8a\x11"s},
      {"ZRQINIT", hexHeader(Header::withPosition(Type::zrqinit, 0)),
       "**\x18"
       "B00000000000000\r\x8a\x11"s},
      // ZFIN and ZACK carry no XON.
      {"ZFIN", hexHeader(Header::withPosition(Type::zfin, 0)),
       "**\x18"
       "B0800000000022d\r\x8a"s},
      // sz's ZFILE header with CRC-32.
      {"ZFILE bin32", binaryHeader(Header::withFlags(Type::zfile, 0), true, esc),
       "*\x18"
       "C\x04\x00\x00\x00\x00\xddQ\xa2"
       "3"s},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(ZmodemEncoding, EscapesTheBytesALineMayEat) {
  struct Case {
    std::string in;
    bool controls;
    std::string out;
  };
  const Case cases[] = {
      {"\x18"s, false, "\x18X"s},
      {"\x10\x11\x13"s, false, "\x18P\x18Q\x18S"s},
      {"\x90\x91\x93\x98"s, false, "\x18\xd0\x18\xd1\x18\xd3\x18\xd8"s},
      {"@\r"s, false, "@\x18M"s},
      {"\xc0\x8d"s, false, "\xc0\x18\xcd"s},
      {"A\r"s, false, "A\r"s},
      {"\x01\x7f"s, false, "\x01\x7f"s},
      {"\x01\x1b"
       "A"s,
       true,
       "\x18"
       "A\x18[A"s},
  };
  for (const Case& c : cases) {
    Escaper esc;
    esc.escapeControls = c.controls;
    std::string out;
    esc.append(out, c.in);
    EXPECT_EQ(out, c.out) << testing::PrintToString(c.in);
  }
}

// ---- decoding ----

std::vector<Frame> readAll(FrameReader& r, std::string_view bytes) {
  std::vector<Frame> frames;
  while (!bytes.empty()) {
    const size_t used = r.feed(bytes, frames);
    bytes.remove_prefix(used);
    if (!frames.empty() && frames.back().kind == Frame::Kind::header &&
        (frames.back().header.type == Type::zdata || frames.back().header.type == Type::zfile))
      r.expectData(frames.back().format == kBin32Format);
  }
  return frames;
}

TEST(ZmodemFrameReader, TakesHeadersOfEachFormThroughNoise) {
  Escaper esc;
  const Header rpos = Header::withPosition(Type::zrpos, 0x12345678);
  // A position whose bytes need escaping.
  const Header eof = Header::withPosition(Type::zeof, 0x18111318);
  struct Case {
    const char* what;
    std::string bytes;
    Header want;
  };
  const Case cases[] = {
      {"hex after text", "rz\r" + hexHeader(rpos), rpos},
      {"hex in capitals",
       "**\x18"
       "B0100000023BE50\r\n"s,
       Header::withFlags(Type::zrinit, 0x23)},
      {"bin16 escaped", "\x11" + binaryHeader(eof, false, esc), eof},
      {"bin32 escaped", "***" + binaryHeader(eof, true, esc), eof},
  };
  for (const Case& c : cases) {
    FrameReader r;
    const std::vector<Frame> f = readAll(r, c.bytes);
    ASSERT_EQ(f.size(), 1u) << c.what;
    EXPECT_EQ(f[0].kind, Frame::Kind::header) << c.what;
    EXPECT_EQ(f[0].header, c.want) << c.what;
  }
}

TEST(ZmodemFrameReader, FindsDamageAndTheCancel) {
  Escaper esc;
  std::string bin32 = binaryHeader(Header::withPosition(Type::zdata, 1000), true, esc);
  bin32[5] ^= 0x01;
  std::string hex = hexHeader(Header::withPosition(Type::zrpos, 7));
  hex[6] = hex[6] == '0' ? '1' : '0';
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<Frame::Kind> want;
  };
  const Case cases[] = {
      {"bin32 CRC", bin32, {Frame::Kind::badHeader}},
      {"hex CRC", hex, {Frame::Kind::badHeader}},
      {"hex not hex",
       "**\x18"
       "B0z"s,
       {Frame::Kind::badHeader}},
      {"five CAN", std::string(5, kCan), {Frame::Kind::cancelled}},
      {"four CAN then text", std::string(4, kCan) + "x", {}},
      {"a lone pad",
       "* \x18"
       "B00",
       {}},
  };
  for (const Case& c : cases) {
    FrameReader r;
    std::vector<Frame::Kind> got;
    for (const Frame& f : readAll(r, c.bytes)) got.push_back(f.kind);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(ZmodemFrameReader, DataSubpacketsComeBackWhole) {
  const std::string everyByte = allBytes(1024) + "\x18\x18\x7f\xff\r@\r"s;
  for (bool crc32 : {false, true}) {
    for (FrameEnd end : {FrameEnd::crce, FrameEnd::crcg, FrameEnd::crcq, FrameEnd::crcw}) {
      Escaper esc;
      FrameReader r;
      r.expectData(crc32);
      std::vector<Frame> f;
      const std::string wire = dataSubpacket(everyByte, end, crc32, esc);
      EXPECT_EQ(r.feed(wire, f), wire.size() - (end == FrameEnd::crcw ? 1 : 0));
      ASSERT_EQ(f.size(), 1u);
      EXPECT_EQ(f[0].kind, Frame::Kind::data);
      EXPECT_EQ(f[0].end, end);
      EXPECT_EQ(f[0].data, everyByte);
      // A frame's end leaves the reader looking for headers; the others keep it in data.
      EXPECT_EQ(r.readingData(), end == FrameEnd::crcg || end == FrameEnd::crcq);
    }
  }
}

TEST(ZmodemFrameReader, ADamagedSubpacketIsBad) {
  Escaper esc;
  const std::string data = allBytes(600);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"a byte changed", [](std::string& w) { w[300] ^= 0x20; }},
      {"a byte lost", [](std::string& w) { w.erase(200, 1); }},
      {"a bad escape", [](std::string& w) { w.insert(100, "\x18\x05"s); }},
      {"the CRC changed", [](std::string& w) { w[w.size() - 2] ^= 0x01; }},
  };
  for (const Case& c : cases) {
    for (bool crc32 : {false, true}) {
      std::string wire = dataSubpacket(data, FrameEnd::crce, crc32, esc);
      c.damage(wire);
      FrameReader r;
      r.expectData(crc32);
      std::vector<Frame> f;
      r.feed(wire, f);
      ASSERT_EQ(f.size(), 1u) << c.what;
      EXPECT_EQ(f[0].kind, Frame::Kind::badData) << c.what << " crc32=" << crc32;
    }
  }
}

TEST(ZmodemFileInfo, ReadsWhatSendersWrite) {
  struct Case {
    std::string data;
    FileInfo want;
  };
  const Case cases[] = {
      {"remote.bin\0"
       "2000000 15307544115 100644 0 1 2000000\0"s,
       {"remote.bin", 2000000, 015307544115, 0100644, 1, 2000000}},
      {"a b\0"
       "17"s,
       {"a b", 17, std::nullopt, std::nullopt, 0, 0}},
      {"only-name"s, {"only-name", std::nullopt, std::nullopt, std::nullopt, 0, 0}},
      {"x\0"
       "12 9 7"s,
       {"x", 12, std::nullopt, std::nullopt, 0, 0}},  // 9 is no octal digit: the rest is dropped
      {"x\0junk"s, {"x", std::nullopt, std::nullopt, std::nullopt, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseFileInfo(c.data), c.want) << testing::PrintToString(c.data);
  const FileInfo f{"n", 5, 0777, 0100600, 2, 9};
  EXPECT_EQ(parseFileInfo(fileInfoText(f)), f);
}

TEST(ZmodemSessionStart, FoundWholeOrSplitAcrossBlocks) {
  const std::string download =
      "rz\r**\x18"
      "B00000000000000\r\x8a\x11"s;
  for (size_t cut = 0; cut <= download.size(); ++cut) {
    std::string tail;
    const auto first = findSessionStart(tail, download.substr(0, cut));
    const auto second = first ? std::nullopt : findSessionStart(tail, download.substr(cut));
    const auto found = first ? first : second;
    ASSERT_TRUE(found) << cut;
    EXPECT_EQ(found->kind, SessionStart::Kind::download);
    // The header and what follows, put together again from both blocks.
    const std::string rest = first ? download.substr(0, cut).substr(found->at) + download.substr(cut)
                                   : found->before + download.substr(cut).substr(found->at);
    EXPECT_EQ(rest, download.substr(3)) << cut;
  }
  std::string tail;
  const auto up = findSessionStart(tail,
                                   "text **\x18"
                                   "B0100000023be50"s);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->kind, SessionStart::Kind::upload);
  EXPECT_EQ(up->at, 5u);
  for (const std::string& plain : {"**B00"s,
                                   "**\x18"
                                   "B02"s,
                                   "*\x18"
                                   "B00"s,
                                   "** \x18"
                                   "B00"s}) {
    std::string t;
    EXPECT_FALSE(findSessionStart(t, plain)) << testing::PrintToString(plain);
  }
}

// ---- the two ends against each other ----

struct Pair {
  ZmodemSender tx{true};
  ZmodemReceiver rx;
  std::vector<std::string> files;
  std::vector<std::string> got;
  size_t nextFile = 0;
  uint64_t resumeAt = 0;  // where the receiver starts each file
  bool resume = false;
  // Changes what goes from sender to receiver (the n-th piece).
  std::function<void(std::string&, int)> damage;
  // Called each round; may cancel either end.
  std::function<void(Pair&, int)> meanwhile;
  int pieces = 0;
  // A round where nothing moves either way runs out each end's timer.
  bool silenceTimesOut = false;
  std::string backlog;  // what the receiver said, not yet heard by the sender

  void run(int rounds = 100000) {
    for (int round = 0; round < rounds && !(tx.finished() && rx.finished()); ++round) {
      if (meanwhile) meanwhile(*this, round);
      std::string back = std::exchange(backlog, std::string()) + rx.takeOutput();
      if (!back.empty()) tx.feed(back);
      while (const auto e = tx.nextEvent()) {
        if (*e == ZmodemSender::Event::ready || *e == ZmodemSender::Event::fileDone ||
            *e == ZmodemSender::Event::fileSkipped) {
          if (nextFile < files.size()) {
            const std::string* file = &files[nextFile++];
            FileInfo info{"f" + std::to_string(nextFile), file->size(), 0, 0100644, 1, file->size()};
            tx.offerFile(
                info, [file](uint64_t pos, size_t n) { return file->substr(pos, n); }, resume);
          } else {
            tx.finish();
          }
        }
      }
      tx.pump();
      std::string forth = tx.takeOutput();
      if (!forth.empty()) {
        if (damage) damage(forth, pieces++);
        rx.feed(forth);
      }
      // Nothing moves either way: the line is silent, and each end's timer runs out.
      backlog = rx.takeOutput();
      if (forth.empty() && backlog.empty() && silenceTimesOut) {
        rx.timeout();
        if (tx.waiting()) tx.timeout();
      }
      while (const auto e = rx.nextEvent()) {
        if (*e == ZmodemReceiver::Event::fileOffered) {
          got.emplace_back();
          rx.acceptFile(resumeAt);
        } else if (*e == ZmodemReceiver::Event::data) {
          got.back() += rx.takeData();
        }
      }
    }
  }
};

TEST(ZmodemPair, ABatchArrivesWhole) {
  Pair p;
  p.files = {allBytes(70000, 1), "", allBytes(1024, 2), allBytes(1, 3)};
  p.run();
  EXPECT_TRUE(p.tx.finished());
  EXPECT_TRUE(p.rx.awaitingOverAndOut());
  EXPECT_EQ(p.got, p.files);
  EXPECT_EQ(p.rx.errors(), 0);
}

TEST(ZmodemPair, ADamagedSubpacketIsSentAgainFromTheLastGoodByte) {
  for (int piece : {2, 5, 9}) {
    Pair p;
    p.files = {allBytes(50000, 4)};
    p.damage = [piece](std::string& bytes, int n) {
      if (n == piece) bytes[bytes.size() / 2] ^= 0x04;
    };
    p.run();
    ASSERT_EQ(p.got.size(), 1u);
    EXPECT_EQ(p.got[0], p.files[0]) << piece;
    EXPECT_GT(p.rx.errors(), 0) << piece;
    EXPECT_TRUE(p.tx.finished());
  }
}

TEST(ZmodemPair, LostBytesAreSentAgain) {
  Pair p;
  p.files = {allBytes(30000, 5)};
  p.damage = [](std::string& bytes, int n) {
    if (n == 3) bytes.erase(10, bytes.size() / 3);
  };
  p.run();
  ASSERT_EQ(p.got.size(), 1u);
  EXPECT_EQ(p.got[0], p.files[0]);
}

// A line that damages about one byte in 300: whole 1K subpackets seldom
// arrive, so the sender must come down to smaller ones to get through.
TEST(ZmodemPair, ADamagedLineIsCrossedWithSmallerSubpackets) {
  for (unsigned seed : {1u, 2u, 3u}) {
    Pair p;
    p.files = {allBytes(40000, 7)};
    p.silenceTimesOut = true;
    std::mt19937 random(seed);
    p.damage = [&random](std::string& bytes, int) {
      for (char& b : bytes)
        if (random() % 300 == 0) b = static_cast<char>(b ^ (1 << (random() % 8)));
    };
    p.run();
    ASSERT_EQ(p.got.size(), 1u) << seed;
    EXPECT_TRUE(p.got[0] == p.files[0]) << seed << ": " << p.got[0].size() << " bytes";
    EXPECT_TRUE(p.tx.finished()) << seed << " " << p.tx.reason();
  }
}

TEST(ZmodemPair, RecoveryGoesOnFromTheOffsetAsked) {
  Pair p;
  p.files = {allBytes(9000, 6)};
  p.resume = true;
  p.resumeAt = 5000;
  std::optional<bool> offeredResume;
  p.meanwhile = [&](Pair& q, int) {
    if (!offeredResume && !q.got.empty()) offeredResume = q.rx.resumeOffered();
  };
  p.run();
  ASSERT_EQ(p.got.size(), 1u);
  EXPECT_EQ(p.got[0], p.files[0].substr(5000));
  EXPECT_EQ(p.tx.startOffset(), 5000u);
  EXPECT_EQ(offeredResume, true);
}

TEST(ZmodemPair, EitherEndCancels) {
  for (bool receiverCancels : {true, false}) {
    Pair p;
    p.files = {allBytes(200000, 8)};
    p.meanwhile = [&](Pair& q, int) {
      if (!q.got.empty() && q.got[0].size() > 10000) receiverCancels ? q.rx.cancel() : q.tx.cancel();
    };
    p.run(2000);
    // The other end saw the cancel.
    if (receiverCancels) {
      EXPECT_TRUE(p.tx.finished());
      EXPECT_EQ(p.tx.reason(), "cancelled by the receiver");
    } else {
      EXPECT_TRUE(p.rx.finished());
      EXPECT_EQ(p.rx.reason(), "cancelled by the sender");
    }
    ASSERT_EQ(p.got.size(), 1u);
    EXPECT_LT(p.got[0].size(), p.files[0].size());
    EXPECT_EQ(p.got[0], p.files[0].substr(0, p.got[0].size()));
  }
}

// ---- the sender alone ----

// The receiver's ZRINIT decides the sender's CRC and whether every control
// character is escaped.
TEST(ZmodemSender, FollowsWhatTheReceiverCanTake) {
  struct Case {
    uint8_t flags;
    char format;
    bool controlsEscaped;
  };
  const std::string file = allBytes(3000, 9);
  for (const Case& c : {Case{0, kBin16Format, false}, Case{kCanFc32, kBin32Format, false},
                        Case{kCanFc32 | kEscCtl, kBin32Format, true}}) {
    ZmodemSender tx(false);
    tx.feed(hexHeader(Header::withFlags(Type::zrinit, c.flags)));
    ASSERT_EQ(tx.nextEvent(), ZmodemSender::Event::ready);
    tx.offerFile(FileInfo{"f", file.size(), 0, 0644, 1, file.size()},
                 [&](uint64_t pos, size_t n) { return file.substr(pos, n); });
    tx.feed(hexHeader(Header::withPosition(Type::zrpos, 0)));
    tx.pump();
    const std::string out = tx.takeOutput();
    ASSERT_GT(out.size(), 3u);
    EXPECT_EQ(out[2], c.format) << int(c.flags);
    // A control character on the line is a ZDLE, the XON after a ZCRCW, or
    // (unless the receiver asked) data that needs no escape.
    bool raw = false;
    for (size_t i = 0; i < out.size(); ++i) {
      const unsigned char b = static_cast<unsigned char>(out[i]);
      if ((b & 0x60) == 0 && b != 0x18 && b != 0x11) raw = true;
      if (b == 0x18) {
        EXPECT_NE(static_cast<unsigned char>(out[i + 1]) & 0x60, 0) << i;
      }
    }
    EXPECT_EQ(raw, !c.controlsEscaped) << int(c.flags);
    // A receiver reads the file from it.
    ZmodemReceiver rx;
    rx.feed(out);
    ASSERT_EQ(rx.nextEvent(), ZmodemReceiver::Event::fileOffered);
    rx.acceptFile(0);
    ASSERT_EQ(rx.nextEvent(), ZmodemReceiver::Event::data);
    const std::string got = rx.takeData();
    EXPECT_GT(got.size(), 0u);
    EXPECT_TRUE(got == file.substr(0, got.size()));
    EXPECT_EQ(rx.errors(), 0);
  }
}

// A receiver with a buffer of its own (or none that reads while it writes)
// gets a window ending in ZCRCW and nothing more until its ZACK.
TEST(ZmodemSender, WaitsForTheAcknowledgementOfAWindow) {
  struct Case {
    Header rinit;
    uint64_t window;
  };
  const std::string file = allBytes(40000, 10);
  for (const Case& c : {Case{Header{Type::zrinit, {0x00, 0x08, 0, kCanFdx}}, 2048},
                        Case{Header::withFlags(Type::zrinit, 0), ZmodemSender::kAckEvery}}) {
    ZmodemSender tx(false);
    tx.feed(hexHeader(c.rinit));
    tx.offerFile(FileInfo{"f", file.size(), 0, 0644, 1, file.size()},
                 [&](uint64_t pos, size_t n) { return file.substr(pos, n); });
    tx.feed(hexHeader(Header::withPosition(Type::zrpos, 0)));
    std::string out;
    while (tx.pump()) out += tx.takeOutput();
    EXPECT_EQ(tx.position(), c.window);
    EXPECT_TRUE(tx.waiting());
    // ZCRCW, then its CRC-16 (escaped or not) and an XON.
    EXPECT_GE(out.rfind("\x18k"), out.size() - 7);
    EXPECT_EQ(out.back(), '\x11');
    tx.feed(hexHeader(Header::withPosition(Type::zack, static_cast<uint32_t>(c.window))));
    EXPECT_TRUE(tx.pump());
    EXPECT_GT(tx.position(), c.window);
  }
}

// The silence sent the sender back to its last acknowledgement, but the
// receiver has more: its ZRPOS moves the sender forward again.
TEST(ZmodemSender, GoesWhereTheReceiverAsksAfterALostAcknowledgement) {
  const std::string file = allBytes(100000, 11);
  ZmodemSender tx(false);
  tx.feed(hexHeader(Header::withFlags(Type::zrinit, kCanFc32 | kCanFdx)));
  tx.offerFile(FileInfo{"f", file.size(), 0, 0644, 1, file.size()},
               [&](uint64_t pos, size_t n) { return file.substr(pos, n); });
  tx.feed(hexHeader(Header::withPosition(Type::zrpos, 0)));
  while (tx.pump()) tx.takeOutput();
  ASSERT_TRUE(tx.waiting());
  tx.timeout();
  EXPECT_EQ(tx.position(), 0u);
  tx.takeOutput();
  tx.feed(hexHeader(Header::withPosition(Type::zrpos, 40960)));
  EXPECT_EQ(tx.position(), 40960u);
  Escaper esc;
  EXPECT_EQ(tx.takeOutput().substr(0, 12),
            binaryHeader(Header::withPosition(Type::zdata, 40960), true, esc).substr(0, 12));
}

// ---- the receiver alone ----

TEST(ZmodemReceiver, ASilentSenderIsAskedAgainThenCancelled) {
  ZmodemReceiver rx;
  const std::string rinit = rx.takeOutput();
  for (int i = 1; i < ZmodemReceiver::kTimeoutLimit; ++i) {
    rx.timeout();
    EXPECT_EQ(rx.takeOutput(), rinit) << i;
  }
  rx.timeout();
  EXPECT_EQ(rx.nextEvent(), ZmodemReceiver::Event::failed);
  EXPECT_EQ(rx.takeOutput(), cancelSequence());
  EXPECT_TRUE(rx.finished());
}

std::string offerAndData(std::string_view name, std::string_view data, uint32_t eofAt) {
  Escaper esc;
  return binaryHeader(Header::withFlags(Type::zfile, kConvBinary), true, esc) +
         dataSubpacket(std::string(name) + '\0' + std::to_string(data.size()) + " 0 100644"s, FrameEnd::crcw,
                       true, esc) +
         binaryHeader(Header::withPosition(Type::zdata, 0), true, esc) +
         dataSubpacket(data, FrameEnd::crce, true, esc) +
         binaryHeader(Header::withPosition(Type::zeof, eofAt), true, esc);
}

// sz -e: a ZSINIT in hex asking for escaped control characters, its
// subpacket right after the header's line end.
TEST(ZmodemReceiver, TakesAHexZsinitAndItsSubpacket) {
  ZmodemReceiver rx;
  rx.takeOutput();
  rx.feed(
      "**\x18"
      "B02000000400c47\r\x8a\x11\x18@\x18k\xdd\xcd\x11"s);
  EXPECT_EQ(rx.takeOutput(), hexHeader(Header::withPosition(Type::zack, 1)));
  EXPECT_EQ(rx.errors(), 0);
}

TEST(ZmodemReceiver, AnEndAtTheWrongPlaceIsNotTheEnd) {
  ZmodemReceiver rx;
  rx.takeOutput();
  rx.feed(offerAndData("x", "hello", 4));
  ASSERT_EQ(rx.nextEvent(), ZmodemReceiver::Event::fileOffered);
  EXPECT_EQ(rx.offered().name, "x");
  rx.acceptFile(0);
  EXPECT_EQ(rx.nextEvent(), ZmodemReceiver::Event::data);
  EXPECT_EQ(rx.takeData(), "hello");
  EXPECT_EQ(rx.nextEvent(), std::nullopt);
  Escaper esc;
  rx.feed(binaryHeader(Header::withPosition(Type::zeof, 5), true, esc));
  EXPECT_EQ(rx.nextEvent(), ZmodemReceiver::Event::fileDone);
}

TEST(ZmodemReceiver, ACommandIsRefusedNeverRun) {
  ZmodemReceiver rx;
  rx.takeOutput();
  Escaper esc;
  rx.feed(binaryHeader(Header::withPosition(Type::zcommand, 0), true, esc) +
          dataSubpacket("rm -rf ~\0"s, FrameEnd::crcw, true, esc));
  EXPECT_EQ(rx.nextEvent(), std::nullopt);
  EXPECT_EQ(rx.takeOutput(), hexHeader(Header::withPosition(Type::zcompl, 1)));
  EXPECT_FALSE(rx.finished());
}

}  // namespace
}  // namespace transfer::zmodem
