// Framing and judging XMODEM blocks.
#include "transfer/xmodem_protocol.h"

#include "core/state.h"

namespace transfer {

namespace {

uint8_t byteAt(std::string_view text, size_t i) { return static_cast<uint8_t>(text[i]); }

}  // namespace

uint8_t checksumOf(std::string_view data) {
  unsigned sum = 0;
  for (char c : data) sum += static_cast<uint8_t>(c);
  return static_cast<uint8_t>(sum & 0xFF);
}

uint16_t crc16Of(std::string_view data) {
  uint16_t crc = 0;
  for (char c : data) {
    crc = static_cast<uint16_t>(crc ^ (static_cast<uint8_t>(c) << 8));
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

std::string framePayload(char start, long number, std::string_view payload, CheckKind kind) {
  const auto n = static_cast<uint8_t>(number & 0xFF);
  std::string block;
  block.reserve(payload.size() + 5);
  block += start;
  block += static_cast<char>(n);
  block += static_cast<char>(n ^ 0xFF);
  block += payload;
  if (kind == CheckKind::checksum) {
    block += static_cast<char>(checksumOf(payload));
  } else {
    const uint16_t crc = crc16Of(payload);
    block += static_cast<char>(crc >> 8);
    block += static_cast<char>(crc & 0xFF);
  }
  return block;
}

std::string frameBlock(long number, std::string_view data, CheckKind kind) {
  std::string payload(data.substr(0, kBlockData));
  payload.resize(kBlockData, '\0');
  return framePayload(core::SOH, number, payload, kind);
}

// The classification by length and content, then the header, repeat,
// number, complement and checksum tests of a block-sized text.
Judgement judgeBlock(std::string_view text, int expected) {
  const size_t n = text.size();
  if (n == 0) return {Verdict::timeout, {}};
  if (n > static_cast<size_t>(kChecksumBlockLength)) return {Verdict::longBlock, {}};
  if (n == 1 && text[0] == core::EOT) return {Verdict::endOfFile, {}};
  if (n == 1 && text[0] == core::CAN) return {Verdict::cancelled, {}};
  if (n != static_cast<size_t>(kChecksumBlockLength) && n != static_cast<size_t>(kChecksumBlockLength - 1))
    return {Verdict::shortBlock, {}};

  // A 131-character block lost its SOH: everything sits one place earlier.
  const size_t shift = n == static_cast<size_t>(kChecksumBlockLength) ? 0 : 1;
  Judgement j;
  j.data = std::string(text.substr(3 - shift, kBlockData));
  if ((byteAt(text, 0) & byteAt(text, 1) & byteAt(text, 2)) != 0) return {Verdict::headerError, {}};
  const int number = byteAt(text, 1 - shift);
  const int complement = byteAt(text, 2 - shift);
  const uint8_t check = byteAt(text, n - 1);
  // A repeat must carry its own complement: a block that lost a data byte
  // reads as "SOH lost" with SOH (1) in the number's place, which must not
  // pass for a repeat of block 1 and be acknowledged.
  const int previous = (expected + 255) & 0xFF;
  if (number == previous && complement == (previous ^ 0xFF)) return {Verdict::repeat, {}};
  if (number != expected) return {Verdict::numberError, {}};
  if (complement != (expected ^ 0xFF)) return {Verdict::complementError, {}};
  if (checksumOf(j.data) != check) return {Verdict::checksumError, {}};
  j.verdict = Verdict::good;
  return j;
}

}  // namespace transfer
