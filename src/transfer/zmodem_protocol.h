// ZMODEM without a line, a screen, a file or a clock: bytes in, bytes and
// events out.
//
// The pieces, from the bottom:
// - the CRCs (CRC-16 as XMODEM-CRC, CRC-32 as Ethernet) and ZDLE escaping;
// - the encoders of headers (hex, binary with CRC-16 or CRC-32) and of data
//   subpackets (ending ZCRCE, ZCRCG, ZCRCQ or ZCRCW);
// - `FrameReader`, which takes line bytes and gives back headers, data
//   subpackets and the peer's cancel (five CAN in a row);
// - `ZmodemReceiver` and `ZmodemSender`, the two ends of a session.  The
//   caller feeds what the line brought, sends what they queue (`takeOutput`)
//   and acts on their events (a file offered, data to write, the end).  Time
//   is the caller's: it calls `timeout()` when the line stayed silent.
//
// A header's four bytes: ZP0..ZP3 hold a file position, low byte first; the
// flags are named from the other end (ZF0 is the fourth byte, ZF3 the first).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace transfer::zmodem {

// ---- the alphabet ----
inline constexpr char kPad = '*';
inline constexpr char kDle = 0x18;  // ZDLE, which is also CAN
inline constexpr char kCan = 0x18;
inline constexpr char kHexFormat = 'B';
inline constexpr char kBin16Format = 'A';
inline constexpr char kBin32Format = 'C';

// Header types.
enum class Type : uint8_t {
  zrqinit = 0,
  zrinit = 1,
  zsinit = 2,
  zack = 3,
  zfile = 4,
  zskip = 5,
  znak = 6,
  zabort = 7,
  zfin = 8,
  zrpos = 9,
  zdata = 10,
  zeof = 11,
  zferr = 12,
  zcrc = 13,
  zchallenge = 14,
  zcompl = 15,
  zcan = 16,
  zfreecnt = 17,
  zcommand = 18,
};
inline constexpr int kLastType = 18;

// Ends of data subpackets.
enum class FrameEnd : char {
  crce = 'h',  // the frame ends, no answer
  crcg = 'i',  // more follows, no answer
  crcq = 'j',  // more follows, ZACK expected
  crcw = 'k',  // the frame ends, ZACK expected
};

// ZRINIT capabilities (ZF0).
inline constexpr uint8_t kCanFdx = 0x01;
inline constexpr uint8_t kCanOvio = 0x02;
inline constexpr uint8_t kCanBrk = 0x04;
inline constexpr uint8_t kCanFc32 = 0x20;
inline constexpr uint8_t kEscCtl = 0x40;
inline constexpr uint8_t kEsc8 = 0x80;
// ZSINIT flags (ZF0).
inline constexpr uint8_t kTEscCtl = 0x40;
// ZFILE conversion (ZF0).
inline constexpr uint8_t kConvBinary = 1;
inline constexpr uint8_t kConvResume = 3;

// The cancel both ends understand: ten CAN, then ten backspaces to wipe
// them from a screen that shows them.
std::string cancelSequence();

// ---- CRCs ----
uint16_t crc16(std::string_view bytes, uint16_t crc = 0);
// The running form: `crc32Update(~0u, ...)` and the final value inverted.
uint32_t crc32Update(uint32_t crc, std::string_view bytes);
uint32_t crc32(std::string_view bytes);

// ---- encoding ----
struct Header {
  Type type = Type::zrqinit;
  std::array<uint8_t, 4> bytes{};  // ZP0..ZP3 (ZF3..ZF0)
  bool operator==(const Header&) const = default;

  uint32_t position() const;
  uint8_t zf0() const { return bytes[3]; }
  uint8_t zf1() const { return bytes[2]; }
  static Header withPosition(Type t, uint32_t pos);
  static Header withFlags(Type t, uint8_t zf0, uint8_t zf1 = 0, uint8_t zf2 = 0, uint8_t zf3 = 0);
};

// How bytes are escaped: ZDLE, DLE, XON, XOFF (and their 8th-bit forms)
// always; CR after '@' (and its 8th-bit form); every control character when
// the peer asked for it.
class Escaper {
 public:
  bool escapeControls = false;
  void append(std::string& out, std::string_view bytes);
  void reset() { last_ = 0; }

 private:
  unsigned char last_ = 0;
};

// `**` ZDLE B, type and bytes in lower-case hex, CRC-16, CR LF, and an XON
// unless the header is ZACK or ZFIN.
std::string hexHeader(const Header& h);
// `*` ZDLE A (CRC-16) or C (CRC-32), escaped.
std::string binaryHeader(const Header& h, bool crc32, Escaper& esc);
// Escaped data, ZDLE and the end, its CRC (over data and end); ZCRCW is
// followed by an XON.
std::string dataSubpacket(std::string_view data, FrameEnd end, bool crc32, Escaper& esc);

// ---- decoding ----
struct Frame {
  enum class Kind {
    header,     // a header with a good CRC
    data,       // a data subpacket with a good CRC
    badHeader,  // a header whose CRC or form is wrong
    badData,    // a data subpacket whose CRC is wrong, or too long, or broken off
    cancelled,  // the peer's cancel (five CAN in a row)
  };
  Kind kind = Kind::header;
  Header header;
  char format = 0;  // the header's format character (kHexFormat, ...)
  FrameEnd end = FrameEnd::crce;
  std::string data;
};

// Collects frames from the line.  Between frames it looks for headers and
// skips anything else (text such as "rz\r", XON, noise); after `expectData`
// it reads data subpackets (with the CRC length of the header that
// announced them) until one ends the frame (ZCRCE or ZCRCW) or something
// goes wrong.
class FrameReader {
 public:
  // The longest subpacket taken; a longer one is bad.
  static constexpr size_t kMaxSubpacket = 8192;

  // Reads frames from `bytes`, appending at most one to `out`: it stops
  // after each frame and returns the bytes taken, so the owner can act on
  // it (after a header that announces data: `expectData`) before the rest
  // is read.
  size_t feed(std::string_view bytes, std::vector<Frame>& out);
  // The next bytes are data subpackets with CRC-32 or CRC-16.
  void expectData(bool crc32);
  // Back to looking for headers (what was being collected is dropped).
  void expectHeaders();
  bool readingData() const { return mode_ == Mode::data; }

 private:
  enum class Mode { headers, data };
  enum class HState { seek, pad, format, body };
  void byteInHeaders(unsigned char c, std::vector<Frame>& out);
  void byteInData(unsigned char c, std::vector<Frame>& out);
  void finishHeader(std::vector<Frame>& out);
  // What the byte after a ZDLE stands for.
  enum class Unescaped { none, byte, end, bad };
  Unescaped unescape(unsigned char c, unsigned char& value);

  Mode mode_ = Mode::headers;
  HState h_ = HState::seek;

  char format_ = 0;
  bool escaped_ = false;
  int cans_ = 0;         // CANs in a row
  int lineEndLeft_ = 0;  // bytes of a hex header's CR LF still to skip
  std::string body_;
  bool hexHigh_ = true;
  unsigned char hexValue_ = 0;
  bool dataCrc32_ = false;
  std::string data_;
  bool inCrc_ = false;
  FrameEnd end_ = FrameEnd::crce;
  std::string crc_;
  bool dataBroken_ = false;
};

// ---- the file a sender offers ----
struct FileInfo {
  std::string name;
  std::optional<uint64_t> length;
  std::optional<uint64_t> mtime;  // seconds since 1970
  std::optional<uint32_t> mode;   // Unix mode bits
  int filesLeft = 0;
  uint64_t bytesLeft = 0;
  bool operator==(const FileInfo&) const = default;
};
// The ZFILE subpacket: name NUL "length mtime mode serial filesleft bytesleft"
// (length and counts decimal, mtime and mode octal); the fields after the
// name may be missing.
std::optional<FileInfo> parseFileInfo(std::string_view data);
std::string fileInfoText(const FileInfo& f);

// ---- the start of a session in received text ----
// Looks for `**` ZDLE `B00` (a sender's ZRQINIT: a download starts) and
// `**` ZDLE `B01` (a receiver's ZRINIT: an upload starts) in a block of
// received text.  `tail` carries the end of the blocks before (kept here
// between calls), so a header split by a block boundary is found too.
struct SessionStart {
  enum class Kind { download, upload };
  Kind kind;
  size_t at;           // where the header begins in the block (0 when it began before)
  std::string before;  // the header's part that came in the blocks before
};
std::optional<SessionStart> findSessionStart(std::string& tail, std::string_view block);

// ---- the receiving end ----
class ZmodemReceiver {
 public:
  enum class Event {
    fileOffered,  // offered() holds the file: call acceptFile or skipFile
    data,         // takeData() holds bytes for the file, in order
    fileDone,     // the file ended with ZEOF at its length
    sessionDone,  // ZFIN answered: every file is in
    cancelled,    // the sender cancelled or aborted
    failed,       // too many errors or time-outs: the cancel went out
  };
  // The ZRINIT goes out at once.
  ZmodemReceiver();

  // Takes line bytes; events and output follow.  Bytes after a ZFILE wait
  // until the offer is answered.
  void feed(std::string_view bytes);
  // The line stayed silent: the last request goes out again; after
  // `kTimeoutLimit` of them in a row the receive fails (cancel sent).
  void timeout();
  static constexpr int kTimeoutLimit = 6;
  // Errors in a row (bad subpackets, wrong positions) before it fails.
  static constexpr int kErrorLimit = 20;

  // The offered file: start at `offset` (0, or the length already there for
  // a resumed file).
  void acceptFile(uint64_t offset);
  void skipFile();
  // The user or the caller ends the receive: the cancel goes out.
  void cancel();

  std::optional<Event> nextEvent();
  const FileInfo& offered() const { return offered_; }
  bool resumeOffered() const { return resumeOffered_; }
  std::string takeOutput();
  std::string takeData();
  // Where the file stands: bytes received up to now (from 0).
  uint64_t position() const { return position_; }
  int errors() const { return errorCount_; }
  bool finished() const { return state_ == State::done; }
  // True when the session ended with ZFIN and the peer's "OO" may still come.
  bool awaitingOverAndOut() const { return state_ == State::done && !failed_ && !cancelled_; }
  // Why it failed or was cancelled (empty otherwise).
  const std::string& reason() const { return reason_; }
  // Bytes fed but not read when the session ended (what came after it).
  std::string takeUnread();

 private:
  enum class State { waitFile, offered, waitData, data, done };
  void process();
  void onFrame(const Frame& f);
  void onHeader(const Frame& f);
  void onData(const Frame& f);
  void sendRinit();
  void sendPosition();
  void badData();
  void fail(const std::string& why);
  void end(Event e, const std::string& why);

  State state_ = State::waitFile;
  FrameReader reader_;
  std::string input_;
  size_t inputAt_ = 0;
  std::deque<Event> events_;
  std::string out_;
  std::string data_;
  FileInfo offered_;
  bool resumeOffered_ = false;
  uint64_t position_ = 0;
  int errorCount_ = 0;
  int errorsInARow_ = 0;
  int timeouts_ = 0;
  bool expectFileInfo_ = false;  // a ZFILE's subpacket comes next
  bool expectSinit_ = false;     // a ZSINIT's subpacket comes next
  bool escapeControls_ = false;
  bool failed_ = false;
  bool cancelled_ = false;
  std::string reason_;
  Escaper esc_;
};

// ---- the sending end ----
class ZmodemSender {
 public:
  enum class Event {
    ready,        // the receiver answered: call offerFile or finish
    fileStarted,  // the receiver wants the file from startOffset()
    fileSkipped,  // the receiver does not want it
    fileDone,     // ZEOF acknowledged with ZRINIT
    sessionDone,  // ZFIN answered, "OO" sent
    cancelled,    // the receiver cancelled or aborted
    failed,       // too many errors or time-outs: the cancel went out
  };
  // Reads `n` bytes of the file at `pos` (fewer only at its end).
  using Reader = std::function<std::string(uint64_t pos, size_t n)>;
  static constexpr size_t kSubpacket = 1024;
  // The smallest subpacket a damaged line brings the sender down to.
  static constexpr size_t kSmallestSubpacket = 64;
  // Clean subpackets in a row after which the size doubles again.
  static constexpr int kCleanBeforeGrowing = 8;
  // Bytes sent past the last acknowledged position before the sender waits,
  // when the receiver names no buffer of its own.
  static constexpr uint64_t kWindow = 64 * 1024;
  // A ZCRCQ (asking for a ZACK) every this many bytes.
  static constexpr uint64_t kAckEvery = 16 * 1024;
  static constexpr int kTimeoutLimit = 6;
  static constexpr int kErrorLimit = 20;

  // `askFirst` sends a ZRQINIT (the receiver may have spoken already: its
  // ZRINIT is answered either way).
  explicit ZmodemSender(bool askFirst = true);

  void feed(std::string_view bytes);
  void timeout();
  // Offers a file (after `ready` or `fileDone`/`fileSkipped`); `resume` asks
  // for crash recovery.
  void offerFile(const FileInfo& info, Reader reader, bool resume = false);
  // No more files: ZFIN.
  void finish();
  void cancel();
  // Queues data while the window allows; true when it queued something.
  bool pump();

  std::optional<Event> nextEvent();
  std::string takeOutput();
  // How much of the current file is sent (the position of the next byte).
  uint64_t position() const { return position_; }
  uint64_t startOffset() const { return startOffset_; }
  int errors() const { return errorCount_; }
  bool finished() const { return state_ == State::done; }
  // True while it waits for the receiver (a timeout is meaningful).
  bool waiting() const;
  const std::string& reason() const { return reason_; }
  // Bytes fed but not read when the session ended (what came after it).
  std::string takeUnread() { return std::exchange(unread_, std::string()); }

 private:
  enum class State { init, ready, offered, sending, eofSent, finSent, done };
  void onHeader(const Header& h);
  void sendFileHeader();
  void startData(uint64_t at);
  void fail(const std::string& why);
  void end(Event e, const std::string& why);

  State state_ = State::init;
  FrameReader reader_;
  std::deque<Event> events_;
  std::string out_;
  Escaper esc_;
  bool crc32_ = false;
  uint32_t rxBuffer_ = 0;  // the receiver's buffer; 0 = it takes a stream
  FileInfo info_;
  Reader read_;
  bool resume_ = false;
  uint64_t position_ = 0;
  uint64_t startOffset_ = 0;
  uint64_t acked_ = 0;
  std::string unread_;
  uint64_t lastAckAsked_ = 0;
  bool waitingForAck_ = false;  // a ZCRCW went out
  bool eofQueued_ = false;
  int errorCount_ = 0;
  int errorsInARow_ = 0;
  int timeouts_ = 0;
  std::string reason_;
  // The subpacket's size now: halved by every ZRPOS, doubled after a run of
  // subpackets no ZRPOS came back for.
  size_t subpacket_ = kSubpacket;
  uint64_t lastRepositionAt_ = 0;  // where the last ZRPOS sent the sender back
  uint64_t cleanFrom_ = 0;         // the position since which no ZRPOS came
};

}  // namespace transfer::zmodem
