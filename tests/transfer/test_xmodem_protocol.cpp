// The XMODEM block core on values: framing, the check values, and how a
// collected text is judged.
#include <gtest/gtest.h>

#include "transfer/xmodem_protocol.h"

namespace {

using transfer::Verdict;

// A fixed 128-byte record in which the seed changes every byte, so blocks with different seeds
// differ.
std::string dataOf(int seed) {
  std::string d;
  for (int i = 0; i < 128; ++i) d += static_cast<char>((i * 37 + seed * 11) & 0xFF);
  return d;
}

// SOH (1), number 3 and its complement 255 - 3 = 252, then the data padded with NULs to 128 bytes,
// then the low byte of the data sum. The padding adds nothing to the sum, and the total is 3 + 128
// + 1 = 132.
TEST(XmodemProtocol, FrameHasHeaderDataAndChecksum) {
  const std::string block = transfer::frameBlock(3, "abc");
  ASSERT_EQ(block.size(), 132u);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(static_cast<uint8_t>(block[1]), 3);
  EXPECT_EQ(static_cast<uint8_t>(block[2]), 252);
  EXPECT_EQ(block.substr(3, 3), "abc");
  EXPECT_EQ(block.substr(6, 125), std::string(125, '\0'));
  EXPECT_EQ(static_cast<uint8_t>(block[131]), ('a' + 'b' + 'c') & 0xFF);
  // The 256th block carries number 0 and complement 255.
  const std::string b256 = transfer::frameBlock(256, "");
  EXPECT_EQ(static_cast<uint8_t>(b256[1]), 0);
  EXPECT_EQ(static_cast<uint8_t>(b256[2]), 255);
}

TEST(XmodemProtocol, CrcFrameEndsWithCrc16HighByteFirst) {
  // The standard check value of CRC-16/XMODEM.
  EXPECT_EQ(transfer::crc16Of("123456789"), 0x31C3);
  // The CRC form is one byte longer, 133 bytes. Its CRC covers the 128 padded data bytes only, not
  // the header.
  const std::string block = transfer::frameBlock(1, "123456789", transfer::CheckKind::crc16);
  ASSERT_EQ(block.size(), 133u);
  const uint16_t crc = transfer::crc16Of(block.substr(3, 128));
  EXPECT_EQ(static_cast<uint8_t>(block[131]), crc >> 8);
  EXPECT_EQ(static_cast<uint8_t>(block[132]), crc & 0xFF);
}

struct JudgeCase {
  std::string name;
  std::string text;
  int expected;
  Verdict verdict;
};

std::string withByte(std::string s, size_t i, int value) {
  s[i] = static_cast<char>(value);
  return s;
}

// A frame without its SOH is still good. Block 5 while 6 is expected is a repeat, as is 255 while
// 0 is expected, across the wrap. Frames 100 bytes long or one byte over are short or long. A lone
// EOT ends the file and a lone CAN cancels, but two EOTs make a short block. Nothing at all is a
// timeout.
std::vector<JudgeCase> judgeCases() {
  const std::string b5 = transfer::frameBlock(5, dataOf(5));
  const std::string b1 = transfer::frameBlock(1, dataOf(1));
  const std::string b2 = transfer::frameBlock(2, dataOf(2));
  const std::string b255 = transfer::frameBlock(255, dataOf(3));
  std::string b2lostData = b2;
  // 131 bytes, the length of a frame that lost its SOH.
  b2lostData.erase(50, 1);
  return {
      {"Good", b5, 5, Verdict::good},
      {"LostSoh", b5.substr(1), 5, Verdict::good},
      {"Repeat", b5, 6, Verdict::repeat},
      {"Block255RepeatedWhile0Expected", b255, 0, Verdict::repeat},
      {"OtherNumber", b5, 7, Verdict::numberError},
      {"ComplementWrong", withByte(b5, 2, 0xF8), 5, Verdict::complementError},
      {"ChecksumWrong", withByte(b5, 131, b5[131] ^ 1), 5, Verdict::checksumError},
      {"DataWrong", withByte(b5, 40, b5[40] ^ 0x10), 5, Verdict::checksumError},
      {"HeaderBitsShared", withByte(withByte(b1, 1, 3), 2, 0xFD), 3, Verdict::headerError},
      {"Long", b5 + "x", 5, Verdict::longBlock},
      {"Short", b5.substr(0, 100), 5, Verdict::shortBlock},
      {"Eot", std::string(1, 4), 1, Verdict::endOfFile},
      {"Can", std::string(1, 24), 1, Verdict::cancelled},
      {"TwoEots", std::string(2, 4), 1, Verdict::shortBlock},
      {"Nothing", "", 1, Verdict::timeout},
      // Block 2 that lost a data byte reads as SOH-lost with number 1: not a repeat.
      {"DataByteLostIsNoRepeat", b2lostData, 2, Verdict::numberError},
  };
}

class Judge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(Judge, Verdict) {
  const JudgeCase& c = GetParam();
  // judgeBlock takes the collected text and the number expected next. Only good verdicts check the
  // data, and every good case is built from block 5.
  const transfer::Judgement j = transfer::judgeBlock(c.text, c.expected);
  EXPECT_EQ(static_cast<int>(j.verdict), static_cast<int>(c.verdict));
  if (c.verdict == Verdict::good) {
    EXPECT_EQ(j.data, dataOf(5));
  }
}

INSTANTIATE_TEST_SUITE_P(XmodemProtocol, Judge, ::testing::ValuesIn(judgeCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
