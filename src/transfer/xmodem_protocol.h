// The XMODEM protocol core: framing and judging blocks, with no screen, line
// or file in sight, so that every rule of the protocol is tested on values.
//
// A block on the line is SOH, the block number (0-255), its complement
// (255 - number), 128 data bytes and a check: one byte, the sum of the data
// bytes modulo 256 (the checksum variant); or two bytes, the CRC-16 of the
// data high byte first (the CRC variant, answered when a receiver asks for
// it with "C").  The receiver judges what it collected by length and content
// alone (it does not time characters), so a block that lost its SOH (131
// characters) is still taken.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace transfer {

inline constexpr int kBlockData = 128;
// SOH, number, complement, data, checksum.
inline constexpr int kChecksumBlockLength = 3 + kBlockData + 1;
// Ticks of silence (polls of one tick) that end a read of the line.
inline constexpr int kReadPolls = 73;
// Seconds of one retry period.
inline constexpr int kRetrySeconds = 10;
// Retry periods counted before a wait gives up.
inline constexpr int kRetryLimit = 10;
// Consecutive bad blocks after which the receiver gives up.
inline constexpr int kBadBlockLimit = 12;
// Errors since the last ACK beyond which the sender gives up.
inline constexpr int kSendErrorLimit = 12;
// The CRC variant's request, sent by the receiver instead of NAK.
inline constexpr char kCrcRequest = 'C';

enum class CheckKind { checksum, crc16 };

// The sum of the bytes, modulo 256.
uint8_t checksumOf(std::string_view data);
// CRC-16 of the bytes (polynomial 0x1021, start 0, no reflection), as XMODEM-CRC uses it.
uint16_t crc16Of(std::string_view data);

// A complete block for `number` (taken modulo 256): `data` is cut or padded
// with NUL bytes to 128; the check is the checksum or the CRC-16.
std::string frameBlock(long number, std::string_view data, CheckKind kind = CheckKind::checksum);
// A block of any size: `start` (SOH, or STX for 1K blocks), the number and
// its complement, `payload` as it is (already padded), and the check.
std::string framePayload(char start, long number, std::string_view payload, CheckKind kind);

// What the receiver makes of the characters it collected for a block.
enum class Verdict {
  good,             // the expected block, intact
  repeat,           // the block before the expected one, sent again
  longBlock,        // more than 132 characters
  shortBlock,       // any other length that is not a block or a control character
  endOfFile,        // exactly one EOT
  cancelled,        // exactly one CAN
  timeout,          // nothing at all
  headerError,      // the first three characters have common bits set
  numberError,      // another block number
  complementError,  // the complement does not match
  checksumError,    // the data do not sum to the checksum
};

struct Judgement {
  Verdict verdict = Verdict::timeout;
  std::string data;  // the 128 data bytes of a 131- or 132-character block
  bool operator==(const Judgement&) const = default;
};

// Judges `blockText` while block number `expected` (0-255) is awaited.  The
// header test (the AND of the first three characters' codes is not 0) comes
// before the number tests, the repeat test before the number test, and the
// checksum last.  A repeat is the block before the expected one with its
// complement intact.
Judgement judgeBlock(std::string_view blockText, int expected);

}  // namespace transfer
