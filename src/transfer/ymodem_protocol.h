// The YMODEM, XMODEM-CRC and XMODEM-1K protocol core: block framing and
// judging, YMODEM's file header (block 0), and the receiver's and the
// sender's machines.  No screen, line, clock or file in sight: bytes and
// time-outs go in, bytes to send and events come out, so every rule is
// tested on values and the two machines can be run against each other.
//
// A block is SOH (128 data bytes) or STX (1024 data bytes), the block
// number, its complement, the data and the check: the CRC-16 high byte
// first when the receiver asked with "C", else the one-byte checksum.
// YMODEM starts each file with block 0: the file's name, NUL, then the
// decimal length, octal modification time and octal mode separated by
// blanks, NUL-padded; a block 0 with an empty name ends the batch.  The
// receiver NAKs the first EOT and ACKs the second (a lone EOT is easily
// made by noise); the length from block 0 trims the last block's padding.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "transfer/xmodem_protocol.h"

namespace transfer::ymodem {

inline constexpr char STX = 2;
inline constexpr size_t kShortData = 128;
inline constexpr size_t kLongData = 1024;
// Consecutive errors (bad blocks, silences) that end a transfer.
inline constexpr int kErrorLimit = 10;
// Requests the receiver sends before the sender's first block: the first
// file may take a while to be started on the remote.
inline constexpr int kStartRequests = 20;
// XMODEM-CRC: "C" requests before the receiver falls back to the checksum (NAK).
inline constexpr int kCrcRequests = 3;
// The waits, in milliseconds.
inline constexpr int kRequestMs = 3000;     // between the receiver's requests
inline constexpr int kBlockWaitMs = 10000;  // for the next block, an answer
inline constexpr int kGapMs = 2000;         // between two characters of a block
inline constexpr int kPurgeMs = 250;        // the silence after a bad block before NAK
// YMODEM: the pause between the receiver's request for block 0 and block 0
// (a receiver may clear its input just after asking).
inline constexpr int kHeaderPauseMs = 100;
inline constexpr int kSecondEotMs = 3000;
// The sender's wait for the answer to EOT and to the closing block 0: a
// receiver that ends at once may lose its last ACK on the way out.
inline constexpr int kEndWaitMs = 2000;
// EOTs sent without an answer before the file counts as delivered (every
// data block was acknowledged).
inline constexpr int kEndTries = 2;    // for the sender's second EOT
inline constexpr int kDrainMs = 5000;  // the longest drain of the line after a cancel
// The cancel: CAN five times and more (two end a peer's transfer), then
// backspaces to wipe them from a shell's line should the peer be gone.
inline const std::string kCancel = std::string(8, '\x18') + std::string(8, '\b');

// The frame's whole length for a start character (SOH or STX; 0 for any other).
size_t frameLength(char start, CheckKind kind);

// A block numbered `number` (modulo 256) with `size` data bytes (128 or
// 1024): `data` is cut or padded with `pad`.
std::string frameData(long number, std::string_view data, size_t size, CheckKind kind, char pad = '\x1A');

struct BlockJudgement {
  bool intact = false;  // the complement and the check are right
  int number = 0;
  std::string data;
  bool operator==(const BlockJudgement&) const = default;
};
// Judges one whole frame (its length given by frameLength).
BlockJudgement judgeFrame(std::string_view frame, CheckKind kind);

// What block 0 says of a file.
struct FileHeader {
  std::string name;                // as the sender spelled it (untrusted)
  std::optional<uint64_t> length;  // when given and readable
  bool operator==(const FileHeader&) const = default;
};
// Reads block 0's data: nullopt for the empty block that ends the batch.  A
// length that is missing, not a number or too large is no length.
std::optional<FileHeader> parseBlockZero(std::string_view data);
// Block 0's data for a file (unpadded): name NUL length mtime mode NUL.
std::string blockZeroData(std::string_view name, uint64_t length);

// What the machines tell the program that drives them.
struct Event {
  enum class Kind {
    fileStart,  // a file begins (YMODEM: its header; XMODEM: an empty header)
    data,       // bytes of the file, in order
    fileEnd,    // the file is complete (`text`: a note, "" normally)
    batchEnd,   // every file is done
    failed,     // the transfer ended: `text` says why
  };
  Kind kind;
  std::string text;  // data or the reason
  FileHeader header;
  uint64_t bytes = 0;  // fileEnd: the file's bytes
  bool operator==(const Event&) const = default;
};

// The receiver (YMODEM batch, or one XMODEM-CRC file that falls back to the
// checksum when the sender does not answer "C").
class Receiver {
 public:
  explicit Receiver(bool batch);
  // Sends the first request.
  void start();
  void onBytes(std::string_view bytes);
  // `timeoutMs()` passed without a character.
  void onTimeout();
  // The program gives up (a key, a full disk): the cancel goes out.
  void cancel(std::string reason);

  int timeoutMs() const;
  bool finished() const { return phase_ == Phase::done; }
  std::string takeOutput() { return std::exchange(out_, {}); }
  std::vector<Event> takeEvents() { return std::exchange(events_, {}); }
  uint64_t bytesDone() const { return done_; }
  // The bytes of the file under way.
  uint64_t fileBytes() const { return fileBytes_; }
  int errors() const { return totalErrors_; }

 private:
  enum class Phase { header, data, secondEot, purge, done };
  void handleFrame(std::string_view frame);
  void handleEot();
  void error(Phase resume);
  void fail(std::string reason, bool sendCancel);
  void beginHeader();

  bool batch_;
  Phase phase_;
  Phase resume_ = Phase::data;
  CheckKind kind_ = CheckKind::crc16;
  int expected_ = 1;
  bool blockSeen_ = false;  // a block came in this phase (else silence asks again)
  int requests_ = 0;
  int files_ = 0;
  int errors_ = 0;
  int totalErrors_ = 0;
  std::optional<uint64_t> remaining_;
  uint64_t done_ = 0;
  uint64_t fileBytes_ = 0;
  std::string buf_;
  std::string out_;
  std::vector<Event> events_;
};

// A file to send.
struct SendFile {
  std::string name;
  uint64_t length = 0;
};

// The sender (YMODEM batch, or one XMODEM-1K file).  `nextFile` gives the
// next file of the batch (nullopt: none left); `read` up to n bytes of the
// current file ("" at its end).
class Sender {
 public:
  Sender(bool batch, std::function<std::optional<SendFile>()> nextFile,
         std::function<std::string(size_t)> read);
  void onBytes(std::string_view bytes);
  void onTimeout();
  void cancel(std::string reason);

  int timeoutMs() const;
  bool finished() const { return state_ == State::done; }
  std::string takeOutput() { return std::exchange(out_, {}); }
  std::vector<Event> takeEvents() { return std::exchange(events_, {}); }
  uint64_t bytesDone() const { return done_; }
  // The bytes of the file under way the receiver has acknowledged.
  uint64_t fileBytes() const { return fileBytes_; }
  int errors() const { return totalErrors_; }

 private:
  enum class State {
    awaitStart,
    headerPause,
    awaitHeaderAck,
    awaitDataStart,
    awaitAck,
    awaitEotAck,
    awaitFinalAck,
    done
  };
  void onAnswer(char c);
  void startFile();
  void sendNextBlock();
  void resend();
  void endOfFile(std::string note);
  void fail(std::string reason, bool sendCancel);

  bool batch_;
  std::function<std::optional<SendFile>()> nextFile_;
  std::function<std::string(size_t)> read_;
  State state_ = State::awaitStart;
  CheckKind kind_ = CheckKind::crc16;
  long block_ = 0;
  std::string frame_;     // the last block sent, for a resend
  size_t frameData_ = 0;  // its file bytes
  std::string ahead_;     // file bytes read but not yet sent
  bool fileOver_ = false;
  bool canSeen_ = false;
  int endTries_ = 0;
  int errors_ = 0;
  int totalErrors_ = 0;
  uint64_t done_ = 0;
  uint64_t fileBytes_ = 0;
  std::string out_;
  std::vector<Event> events_;
};

}  // namespace transfer::ymodem
