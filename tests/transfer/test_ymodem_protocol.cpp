// The YMODEM / XMODEM-CRC / XMODEM-1K core on values: framing and judging
// blocks, block 0, and the receiver and sender machines run against each
// other through a channel that loses and damages bytes.
#include <gtest/gtest.h>

#include <random>

#include "core/state.h"
#include "transfer/ymodem_protocol.h"

namespace {

using namespace transfer::ymodem;
using transfer::CheckKind;

// Deterministic test bytes. i * 131 changes every byte, the seed shifts the whole sequence, and i
// / 251 adds one every 251 bytes so the pattern does not simply repeat every 256. For example,
// seed 1 with i = 0 gives 7.
std::string pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed) * 7 + i / 251) & 0xFF);
  return s;
}

// ---- framing and judging ----

struct FrameCase {
  const char* name;
  size_t size;
  CheckKind kind;
  char start;
  size_t length;
};

class Framing : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Framing, RoundTripsAndCatchesEveryDamage) {
  const FrameCase& c = GetParam();
  // The data is 5 bytes short of the block, so the judged payload must end in five 0x1A padding
  // bytes.
  const std::string data = pattern(c.size - 5, 1);  // short: the rest is padding
  const std::string frame = frameData(258, data, c.size, c.kind);
  // Frame length is 3 header bytes plus the payload plus 1 checksum byte or 2 CRC bytes, which
  // gives 132, 133, 1028 or 1029.
  ASSERT_EQ(frame.size(), c.length);
  EXPECT_EQ(frame[0], c.start);
  EXPECT_EQ(frameLength(frame[0], c.kind), c.length);
  EXPECT_EQ(static_cast<uint8_t>(frame[1]), 2);  // 258 modulo 256
  // The block number is 258 mod 256 = 2, and its complement is 255 - 2 = 0xFD.
  EXPECT_EQ(static_cast<uint8_t>(frame[2]), 0xFD);
  const BlockJudgement good = judgeFrame(frame, c.kind);
  EXPECT_TRUE(good.intact);
  EXPECT_EQ(good.number, 2);
  EXPECT_TRUE(good.data == data + std::string(5, '\x1A'));
  // Any one byte damaged after the start character is caught.
  for (size_t at : {size_t{1}, size_t{2}, size_t{3}, c.length / 2, c.length - 2, c.length - 1}) {
    std::string bad = frame;
    bad[at] = static_cast<char>(bad[at] ^ 0x10);
    EXPECT_FALSE(judgeFrame(bad, c.kind).intact) << "byte " << at;
  }
  // A frame of the other check's length is not a block at all.
  EXPECT_FALSE(judgeFrame(frame.substr(0, frame.size() - 1), c.kind).intact);
}

INSTANTIATE_TEST_SUITE_P(Ymodem, Framing,
                         ::testing::Values(FrameCase{"ShortChecksum", 128, CheckKind::checksum, core::SOH,
                                                     132},
                                           FrameCase{"ShortCrc", 128, CheckKind::crc16, core::SOH, 133},
                                           FrameCase{"LongCrc", 1024, CheckKind::crc16, STX, 1029},
                                           FrameCase{"LongChecksum", 1024, CheckKind::checksum, STX, 1028}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(YmodemFraming, CrcIsTheXmodemCrc) {
  // The check value of the CRC-16/XMODEM catalogue entry.
  EXPECT_EQ(transfer::crc16Of("123456789"), 0x31C3);
  // With pad byte '\0', the nine digits are padded with NUL to 128 bytes. The CRC of those 128
  // bytes is expected high byte first at offsets 131 and 132, right after 3 + 128.
  const std::string frame = frameData(1, "123456789", 128, CheckKind::crc16, '\0');
  std::string payload = "123456789";
  payload.resize(128, '\0');
  const uint16_t crc = transfer::crc16Of(payload);
  EXPECT_EQ(static_cast<uint8_t>(frame[131]), crc >> 8);
  EXPECT_EQ(static_cast<uint8_t>(frame[132]), crc & 0xFF);
}

// ---- block 0 ----

struct HeaderCase {
  const char* name;
  std::string data;
  std::optional<FileHeader> expected;
};

class BlockZero : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(BlockZero, Reads) {
  // The block is padded to at least 128 bytes with NUL, so parseBlockZero always sees a full
  // block.
  std::string block = GetParam().data;
  block.resize(std::max<size_t>(block.size(), 128), '\0');
  EXPECT_EQ(parseBlockZero(block), GetParam().expected);
}

using std::string_literals::operator""s;

// The s suffix keeps each embedded NUL inside the std::string. Splitting "\0" from the following
// digits stops them from being read as part of an octal escape. Cases with an empty name end the
// batch even when fields follow. A length that overflows, is negative or has letters leaves the
// name but no length. Paths and control characters are passed through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Ymodem, BlockZero,
    ::testing::Values(HeaderCase{"AsSbSendsIt",
                                 "data.bin\0"
                                 "65536 14537262471 100644 0 1 65536"s,
                                 FileHeader{"data.bin", 65536}},
                      HeaderCase{"NameAndLengthOnly",
                                 "a\0"
                                 "7"s,
                                 FileHeader{"a", 7}},
                      HeaderCase{"NoLength", "a.txt\0"s, FileHeader{"a.txt", std::nullopt}},
                      HeaderCase{"EmptyEndsTheBatch", ""s, std::nullopt},
                      HeaderCase{"EmptyNameWithFieldsEndsTheBatch",
                                 "\0"
                                 "12 0 0"s,
                                 std::nullopt},
                      HeaderCase{"LengthTooLarge",
                                 "big\0"
                                 "99999999999999999999999 0 0"s,
                                 FileHeader{"big", std::nullopt}},
                      HeaderCase{"NegativeLength", "neg\0-5 0 0"s, FileHeader{"neg", std::nullopt}},
                      HeaderCase{"LengthWithLetters",
                                 "odd\0"
                                 "12x 0 0"s,
                                 FileHeader{"odd", std::nullopt}},
                      HeaderCase{"PathIsKeptForTheNameRules",
                                 "../../etc/passwd\0"
                                 "3 0 0"s,
                                 FileHeader{"../../etc/passwd", 3}},
                      HeaderCase{"ControlCharactersKept",
                                 "a\x1b[2Jb\0"
                                 "1"s,
                                 FileHeader{"a\x1b[2Jb", 1}}));

TEST(YmodemBlockZero, ANameFillingTheBlockHasNoLength) {
  // No NUL appears anywhere in the 1024 bytes, so the whole block is the name and there is no
  // length field.
  const std::string block(1024, 'n');
  EXPECT_EQ(parseBlockZero(block), (FileHeader{block, std::nullopt}));
}

TEST(YmodemBlockZero, WhatTheSenderWritesReadsBack) {
  // blockZeroData and parseBlockZero must agree, so the name and length survive a round trip.
  EXPECT_EQ(parseBlockZero(blockZeroData("REPORT.TXT", 1234567)), (FileHeader{"REPORT.TXT", 1234567}));
}

// ---- the machines ----

struct ReceivedFile {
  FileHeader header;
  std::string data;
  bool complete = false;
};

struct Outcome {
  std::vector<ReceivedFile> files;
  std::string receiverFailure, senderFailure;
  bool receiverDone = false, senderDone = false;
  std::string senderSaw;  // everything the receiver sent, as the sender got it
  std::string receiverSaw;
};

// Damages bytes: each one with probability `rate` is dropped, changed or doubled.
class Channel {
 public:
  // A byte that is hit is dropped (kind 0), XORed with 1..255 (kind 1, which always changes it) or
  // doubled (kind 2). A rate of 0 or less passes bytes unchanged without drawing any random
  // numbers.
  Channel(double rate, uint32_t seed) : rate_(rate), rng_(seed) {}
  std::string pass(std::string_view bytes) {
    std::string out;
    std::uniform_real_distribution<double> hit(0, 1);
    std::uniform_int_distribution<int> kind(0, 2), value(1, 255);
    for (char c : bytes) {
      if (rate_ <= 0 || hit(rng_) >= rate_) {
        out += c;
      } else if (int k = kind(rng_); k == 1) {
        out += static_cast<char>(c ^ value(rng_));
      } else if (k == 2) {
        out += c, out += c;
      }
    }
    return out;
  }

 private:
  double rate_;
  std::mt19937 rng_;
};

// Runs the two machines in virtual time: bytes go over at once, and when
// both are quiet the earlier time-out fires.  `filter` changes what reaches
// the sender (an old sender that ignores "C").
Outcome runPair(Receiver& r, Sender& s, Channel& ch,
                std::function<std::string(std::string)> filter = nullptr) {
  Outcome o;
  // now is virtual milliseconds. rDue and sDue are the absolute times at which each machine's
  // time-out would fire.
  long long now = 0, rDue = r.timeoutMs(), sDue = s.timeoutMs();
  // take turns receiver events into files. Data seen before any fileStart gets a
  // default-constructed entry so it is still collected.
  auto take = [&](std::vector<Event> events) {
    for (Event& e : events) {
      switch (e.kind) {
        case Event::Kind::fileStart:
          o.files.push_back({e.header, {}, false});
          break;
        case Event::Kind::data:
          if (o.files.empty()) o.files.emplace_back();
          o.files.back().data += e.text;
          break;
        case Event::Kind::fileEnd:
          o.files.back().complete = true;
          break;
        case Event::Kind::batchEnd:
          o.receiverDone = true;
          break;
        case Event::Kind::failed:
          o.receiverFailure = e.text;
          break;
      }
    }
  };
  r.start();
  // The step cap bounds the run if the two machines never both finish.
  for (int step = 0; step < 200000; ++step) {
    // Both outputs are collected before either side is fed, so each step delivers what the other
    // side wrote in the previous step.
    std::string toSender = ch.pass(r.takeOutput());
    if (filter) toSender = filter(toSender);
    std::string toReceiver = ch.pass(s.takeOutput());
    take(r.takeEvents());
    for (Event& e : s.takeEvents()) {
      if (e.kind == Event::Kind::failed) o.senderFailure = e.text;
      if (e.kind == Event::Kind::batchEnd) o.senderDone = true;
    }
    if (!toSender.empty()) {
      o.senderSaw += toSender;
      s.onBytes(toSender);
      // A side's time-out is re-armed whenever bytes reach it, so it counts from the last arrival.
      sDue = now + s.timeoutMs();
    }
    if (!toReceiver.empty()) {
      o.receiverSaw += toReceiver;
      r.onBytes(toReceiver);
      rDue = now + r.timeoutMs();
    }
    // Virtual time only moves forward when nothing is in flight in either direction.
    if (!toSender.empty() || !toReceiver.empty()) continue;
    if (r.finished() && s.finished()) break;
    // The receiver's time-out fires first when it is due no later than the sender's, or when the
    // sender has finished. Ties therefore go to the receiver.
    if (!r.finished() && (s.finished() || rDue <= sDue)) {
      now = rDue;
      r.onTimeout();
      rDue = now + r.timeoutMs();
    } else {
      now = sDue;
      s.onTimeout();
      sDue = now + s.timeoutMs();
    }
  }
  // Events raised by the last bytes fed to the receiver were not collected inside the loop, so
  // they are gathered here.
  take(r.takeEvents());
  return o;
}

// The sender's side of a batch held in memory.
struct Batch {
  // next moves to the following file and resets the read offset. read serves bytes from the file
  // that next returned most recently.
  explicit Batch(std::vector<std::pair<std::string, std::string>> files) : files_(std::move(files)) {}
  std::optional<SendFile> next() {
    if (index_ >= files_.size()) return std::nullopt;
    offset_ = 0;
    const auto& f = files_[index_++];
    return SendFile{f.first, f.second.size()};
  }
  std::string read(size_t n) {
    const std::string& d = files_[index_ - 1].second;
    // std::min keeps the substr start within the file, so reading past the end yields an empty
    // piece.
    const std::string piece = d.substr(std::min(offset_, d.size()), n);
    offset_ += piece.size();
    return piece;
  }
  // Without batch mode no header is requested, so the first file is chosen here. The returned
  // Sender's callbacks capture this, so the Batch must outlive it.
  Sender sender(bool batch) {
    if (!batch) next();
    return Sender(
        batch, [this] { return next(); }, [this](size_t n) { return read(n); });
  }
  std::vector<std::pair<std::string, std::string>> files_;
  size_t index_ = 0, offset_ = 0;
};

struct BatchCase {
  const char* name;
  std::vector<size_t> sizes;
  double noise;
  uint32_t seed;
};

class YmodemPair : public ::testing::TestWithParam<BatchCase> {};

TEST_P(YmodemPair, EveryFileArrivesWhole) {
  std::vector<std::pair<std::string, std::string>> files;
  for (size_t i = 0; i < GetParam().sizes.size(); ++i)
    files.emplace_back("F" + std::to_string(i) + ".BIN", pattern(GetParam().sizes[i], static_cast<int>(i)));
  Batch batch(files);
  Sender s = batch.sender(true);
  Receiver r(true);
  Channel ch(GetParam().noise, GetParam().seed);
  const Outcome o = runPair(r, s, ch);
  EXPECT_EQ(o.receiverFailure, "");
  EXPECT_EQ(o.senderFailure, "");
  EXPECT_TRUE(o.receiverDone);
  EXPECT_TRUE(o.senderDone);
  ASSERT_EQ(o.files.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(o.files[i].header.name, files[i].first);
    EXPECT_TRUE(o.files[i].data == files[i].second)
        << "file " << i << ": " << o.files[i].data.size() << " bytes";
    EXPECT_TRUE(o.files[i].complete);
  }
}

// 300 × 1024 + 17 bytes need 301 1K blocks, which takes the block numbers past 255. The noisy
// cases damage about one byte in 2000 or 2500.
INSTANTIATE_TEST_SUITE_P(Ymodem, YmodemPair,
                         ::testing::Values(BatchCase{"TwoFilesCleanLine", {40000, 3000}, 0, 1},
                                           BatchCase{"EmptyAndTinyFiles", {0, 1, 128, 129, 1024, 1025}, 0, 2},
                                           BatchCase{"MoreThan256Blocks", {300 * 1024 + 17}, 0, 3},
                                           BatchCase{"NoisyLine", {20000, 5000}, 0.0005, 4},
                                           BatchCase{"NoisierLine", {30000}, 0.0004, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(YmodemPair, XmodemCrcReceiverAndXmodem1kSender) {
  const std::string data = pattern(5000, 9);
  Batch batch({{"ONE", data}});
  Sender s = batch.sender(false);
  Receiver r(false);
  Channel ch(0, 1);
  const Outcome o = runPair(r, s, ch);
  EXPECT_EQ(o.receiverFailure, "");
  ASSERT_EQ(o.files.size(), 1u);
  // 4 whole 1K blocks, 7 bytes ... in one more 1K block: SUB padding to its end.
  EXPECT_TRUE(o.files[0].data == data + std::string(5120 - 5000, '\x1A')) << o.files[0].data.size();
  // 1K blocks went: the receiver saw STX.
  EXPECT_EQ(o.receiverSaw[0], STX);
}

TEST(YmodemPair, AnOldSenderThatIgnoresCGetsChecksumNaks) {
  const std::string data = pattern(1000, 10);
  Batch batch({{"ONE", data}});
  Sender s = batch.sender(false);
  Receiver r(false);
  Channel ch(0, 1);
  // The filter removes every 'C' the receiver sends, so the sender only ever sees its later NAK.
  const Outcome o = runPair(r, s, ch, [](std::string bytes) {
    std::erase(bytes, 'C');
    return bytes;
  });
  EXPECT_EQ(o.receiverFailure, "");
  ASSERT_EQ(o.files.size(), 1u);
  EXPECT_TRUE(o.files[0].data == data + std::string(1024 - 1000, '\x1A'));
  // Three "C" requests, then NAK; 128-byte checksum blocks only.
  std::string expected;
  for (size_t at = 0; at < data.size(); at += 128)
    expected += frameData(static_cast<long>(at / 128 + 1), data.substr(at, 128), 128, CheckKind::checksum);
  // 1000 bytes become eight 128-byte checksum frames, the last padded by frameData. Exact equality
  // shows that nothing was resent and that no 1K or CRC frame went out.
  EXPECT_TRUE(o.receiverSaw == expected + "\x04\x04");  // EOT twice: the first is NAKed
}

// ---- the receiver alone ----

TEST(YmodemReceiver, NaksTheFirstEotAcksTheSecondAndTrimsToTheLength) {
  // The trace runs as follows. The start sends C. Block 0 gets ACK then C. Block 1 gets ACK, and
  // its data is trimmed to the 5-byte length, leaving "hello". The first EOT gets NAK and the
  // second gets ACK then C. The empty block 0 gets ACK and ends the batch.
  Receiver r(true);
  r.start();
  EXPECT_EQ(r.takeOutput(), "C");
  r.onBytes(frameData(0, blockZeroData("A.TXT", 5), 128, CheckKind::crc16, '\0'));
  EXPECT_EQ(r.takeOutput(),
            "\x06"
            "C");
  r.onBytes(frameData(1, "hello world", 128, CheckKind::crc16));
  EXPECT_EQ(r.takeOutput(), "\x06");
  r.onBytes("\x04");
  EXPECT_EQ(r.takeOutput(), "\x15");
  r.onBytes("\x04");
  EXPECT_EQ(r.takeOutput(),
            "\x06"
            "C");
  r.onBytes(frameData(0, "", 128, CheckKind::crc16, '\0'));
  EXPECT_EQ(r.takeOutput(), "\x06");
  EXPECT_TRUE(r.finished());
  const std::vector<Event> events = r.takeEvents();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].header, (FileHeader{"A.TXT", 5}));
  EXPECT_EQ(events[1], (Event{Event::Kind::data, "hello", {}}));
  EXPECT_EQ(events[2].kind, Event::Kind::fileEnd);
  EXPECT_EQ(events[3].kind, Event::Kind::batchEnd);
}

TEST(YmodemReceiver, ALoneEotEndsTheFileAfterItsWait) {
  Receiver r(false);
  r.start();
  r.onBytes(frameData(1, "x", 128, CheckKind::crc16));
  r.onBytes("\x04");
  r.takeOutput();
  // After a lone EOT, the wait ends with an ACK and the receiver finishes.
  r.onTimeout();
  EXPECT_EQ(r.takeOutput(), "\x06");
  EXPECT_TRUE(r.finished());
}

// XMODEM: EOT twice before any block is an empty file; a lone EOT then
// silence is noise, and the receiver asks again.
TEST(YmodemReceiver, AnEotBeforeAnyBlock) {
  Receiver twice(false);
  twice.start();
  twice.onBytes("\x04");
  twice.onBytes("\x04");
  EXPECT_TRUE(twice.finished());
  const std::vector<Event> events = twice.takeEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, Event::Kind::fileStart);
  EXPECT_EQ(events[1].kind, Event::Kind::fileEnd);
  EXPECT_EQ(events[2].kind, Event::Kind::batchEnd);

  Receiver once(false);
  once.start();
  once.onBytes("\x04");
  once.onTimeout();
  EXPECT_FALSE(once.finished());
  EXPECT_TRUE(once.takeEvents().empty());
  EXPECT_EQ(once.takeOutput(),
            "C\x15"
            "C");  // the NAK of the EOT, then the request again
}

struct EndCase {
  const char* name;
  std::string bytes;   // what the sender sends after the first good block
  int timeouts;        // silences after it
  std::string reason;  // the failure
  bool cancelSent;     // the receiver's cancel went out
};

class ReceiverEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(ReceiverEnds, WithTheReason) {
  // Each case first feeds one good block 1. It then feeds the case's bytes and allows up to the
  // given number of silences.
  Receiver r(false);
  r.start();
  r.onBytes(frameData(1, "x", 128, CheckKind::crc16));
  r.takeOutput();
  r.onBytes(GetParam().bytes);
  for (int i = 0; i < GetParam().timeouts && !r.finished(); ++i) r.onTimeout();
  EXPECT_TRUE(r.finished());
  const std::vector<Event> events = r.takeEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (Event{Event::Kind::failed, GetParam().reason, {}}));
  // The output ends with kCancel only in the cases where the receiver itself gave up.
  EXPECT_EQ(r.takeOutput().ends_with(kCancel), GetParam().cancelSent);
}

std::string badBlocks(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    // Byte 50 lies inside the data, so the CRC check fails for every copy of block 2.
    std::string f = frameData(2, "y", 128, CheckKind::crc16);
    f[50] ^= 1;
    out += f;
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Ymodem, ReceiverEnds,
    ::testing::Values(EndCase{"CanCanFromTheSender", "\x18\x18", 0, "cancelled by the sender", false},
                      EndCase{"TenSilences", "", 10, "too many errors", true},
                      // A bad block waits for the line to fall quiet before its NAK.
                      EndCase{"ABadBlockThenSilence", badBlocks(1), 40, "too many errors", true},
                      EndCase{"AWrongBlockNumber", frameData(7, "z", 128, CheckKind::crc16), 40,
                              "too many errors", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(YmodemReceiver, OneCanAmongNoiseIsNotACancel) {
  Receiver r(false);
  r.start();
  // A single CAN followed by other bytes does not cancel. The good block 1 that follows is ACKed.
  r.onBytes("\x18z");
  r.onBytes(frameData(1, "x", 128, CheckKind::crc16));
  EXPECT_FALSE(r.finished());
  EXPECT_EQ(r.takeOutput(), "C\x06");
}

TEST(YmodemReceiver, ARepeatedBlockIsAckedAndNotWrittenTwice) {
  Receiver r(false);
  r.start();
  const std::string b1 = frameData(1, "one", 128, CheckKind::crc16);
  r.onBytes(b1 + b1 + frameData(2, "two", 128, CheckKind::crc16));
  // The duplicate block 1 is ACKed again, but only 2 × 128 = 256 bytes are counted.
  EXPECT_EQ(r.takeOutput(), "C\x06\x06\x06");
  EXPECT_EQ(r.bytesDone(), 256u);
}

// ---- the sender alone ----

TEST(YmodemSender, BlockSizesFollowTheRequestAndTheRest) {
  struct Case {
    char request;
    size_t size;
    std::vector<size_t> frames;  // frame lengths sent, ACK after each
  };
  // After C: 2100 bytes take two 1K blocks plus 52 bytes, which fit in one 128-byte CRC block.
  // 1100 bytes take one 1K block plus 76 bytes. 129 bytes are over 128, so one 1K block is used.
  // After NAK, 300 bytes take three 132-byte checksum blocks.
  for (const Case& c : {Case{'C', 2100, {1029, 1029, 133}}, Case{'C', 1100, {1029, 133}},
                        Case{'C', 129, {1029}}, Case{'\x15', 300, {132, 132, 132}}}) {
    Batch batch({{"X", pattern(c.size, 3)}});
    Sender s = batch.sender(false);
    s.onBytes(std::string(1, c.request));
    std::vector<size_t> lengths;
    for (int i = 0; i < 10; ++i) {
      const std::string out = s.takeOutput();
      // EOT marks the end of the data. The cap of 10 stops a sender that never sends EOT.
      if (out == "\x04") break;
      lengths.push_back(out.size());
      s.onBytes("\x06");
    }
    EXPECT_EQ(lengths, c.frames) << c.size << " bytes after " << int(c.request);
  }
}

TEST(YmodemSender, ResendsOnNakAndGivesUpAfterTheLimit) {
  Batch batch({{"X", pattern(500, 4)}});
  Sender s = batch.sender(false);
  s.onBytes("C");
  const std::string first = s.takeOutput();
  s.onBytes("\x15");
  // A NAK makes the sender resend the identical frame.
  EXPECT_EQ(s.takeOutput(), first);
  for (int i = 0; i < kErrorLimit; ++i) s.onTimeout();
  EXPECT_TRUE(s.finished());
  EXPECT_TRUE(s.takeOutput().ends_with(kCancel));
}

// A receiver that exits at once may lose its last answer (rx's ACK of EOT,
// rb's ACK of the closing block 0): every block was acknowledged, so the
// sender ends well after a few short waits instead of failing.
TEST(YmodemSender, EndsWellWhenTheLastAnswerIsLost) {
  for (const bool batch : {false, true}) {
    Batch files({{"X", pattern(300, 5)}});
    Sender s = files.sender(batch);
    Receiver r(batch);
    Channel ch(0, 1);
    bool dropping = false;
    // Once the receiver has finished, everything it writes afterwards is dropped, including its
    // final answer.
    const Outcome o = runPair(r, s, ch, [&](std::string bytes) {
      // Once the receiver is done, nothing it said last arrives.
      if (r.finished()) dropping = true;
      return dropping ? std::string() : bytes;
    });
    EXPECT_TRUE(o.receiverDone) << batch;
    EXPECT_TRUE(o.senderDone) << batch;
    EXPECT_EQ(o.senderFailure, "") << batch;
  }
}

}  // namespace
