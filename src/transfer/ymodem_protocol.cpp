// The YMODEM / XMODEM-CRC / XMODEM-1K machines.
#include "transfer/ymodem_protocol.h"

#include <charconv>

#include "core/state.h"

namespace transfer::ymodem {

namespace {

// Short local names for the core control characters that the framing and both machines compare
// against.
constexpr char SOH = core::SOH;
constexpr char EOT = core::EOT;
constexpr char ACK = core::ACK;
constexpr char NAK = core::NAK;
constexpr char CAN = core::CAN;

// Reads the byte as unsigned, so values from 128 to 255 compare as 128 to 255 and not as negative
// chars.
uint8_t byteAt(std::string_view text, size_t i) { return static_cast<uint8_t>(text[i]); }

}  // namespace

// A frame is the start byte, the block number and its complement (3 bytes), then the data, then
// one checksum byte or two CRC bytes; any other start byte gives 0, which judgeFrame never
// matches.
size_t frameLength(char start, CheckKind kind) {
  const size_t check = kind == CheckKind::crc16 ? 2 : 1;
  if (start == SOH) return 3 + kShortData + check;
  if (start == STX) return 3 + kLongData + check;
  return 0;
}

// Cuts the data to size and fills it up with `pad`; only a block of exactly kLongData goes with
// STX, any other size with SOH.
std::string frameData(long number, std::string_view data, size_t size, CheckKind kind, char pad) {
  std::string payload(data.substr(0, size));
  payload.resize(size, pad);
  return framePayload(size == kLongData ? STX : SOH, number, payload, kind);
}

// The frame must have exactly the length its start byte and `kind` call for; a failed judgement
// keeps the number it read but clears the data, so a bad frame never hands on bytes.
BlockJudgement judgeFrame(std::string_view frame, CheckKind kind) {
  BlockJudgement j;
  if (frame.empty() || frame.size() != frameLength(frame[0], kind)) return j;
  const size_t size = frame[0] == STX ? kLongData : kShortData;
  j.number = byteAt(frame, 1);
  j.data = std::string(frame.substr(3, size));
  bool checkOk;
  if (kind == CheckKind::checksum) {
    checkOk = checksumOf(j.data) == byteAt(frame, 3 + size);
  } else {
    // The CRC travels high byte first.
    const uint16_t crc = static_cast<uint16_t>((byteAt(frame, 3 + size) << 8) | byteAt(frame, 4 + size));
    checkOk = crc16Of(j.data) == crc;
  }
  // Block 1, for example, must carry 0x01 and then 0xFE.
  j.intact = checkOk && byteAt(frame, 2) == (j.number ^ 0xFF);
  if (!j.intact) j.data.clear();
  return j;
}

// No header, or a name that begins with NUL, is the empty block 0 that ends a batch; a name with
// no NUL after it is taken whole, with no length.
std::optional<FileHeader> parseBlockZero(std::string_view data) {
  if (data.empty() || data[0] == '\0') return std::nullopt;
  FileHeader h;
  const size_t nameEnd = data.find('\0');
  h.name = std::string(data.substr(0, nameEnd));
  if (nameEnd == std::string_view::npos) return h;
  std::string_view rest = data.substr(nameEnd + 1);
  // The length field runs up to the next NUL, so "1234 0 0" gives 1234, while "12x" or a number
  // that overflows leaves the length unset.
  rest = rest.substr(0, rest.find('\0'));
  const size_t digits = rest.find_first_not_of("0123456789");
  const std::string_view number = rest.substr(0, digits);
  // The length must end at a blank or the field's end: "12x" is no length.
  if (!number.empty() && (digits == std::string_view::npos || rest[digits] == ' ')) {
    uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc() && ptr == number.data() + number.size()) h.length = value;
  }
  return h;
}

// For "A.TXT" and 300 this gives "A.TXT", NUL, "300 0 0", NUL; frameData later pads it with NULs.
std::string blockZeroData(std::string_view name, uint64_t length) {
  std::string data(name);
  data += '\0';
  data += std::to_string(length) + " 0 0";
  data += '\0';
  return data;
}

// ---- the receiver ----

Receiver::Receiver(bool batch) : batch_(batch), phase_(batch ? Phase::header : Phase::data) {
  // A batch begins with the header as block 0, a single XMODEM file with block 1.
  expected_ = batch ? 0 : 1;
}

void Receiver::start() { out_ += kCrcRequest; }

// A partly collected frame waits only the gap between its bytes; otherwise the wait is longer once
// a block has come than while requests are still going out.
int Receiver::timeoutMs() const {
  switch (phase_) {
    case Phase::purge:
      return kPurgeMs;
    case Phase::secondEot:
      return kSecondEotMs;
    default:
      if (!buf_.empty()) return kGapMs;
      return blockSeen_ ? kBlockWaitMs : kRequestMs;
  }
}

// Only the first failure is reported: once done, later calls change nothing.
void Receiver::fail(std::string reason, bool sendCancel) {
  if (phase_ == Phase::done) return;
  if (sendCancel) out_ += kCancel;
  phase_ = Phase::done;
  buf_.clear();
  events_.push_back({Event::Kind::failed, std::move(reason), {}});
}

void Receiver::cancel(std::string reason) { fail(std::move(reason), true); }

// A bad block or a silence: the line is left to fall quiet, then NAK.
void Receiver::error(Phase resume) {
  // `totalErrors_` counts every error for the display, while `errors_` counts the errors in a row
  // and is cleared by each good block.
  ++totalErrors_;
  buf_.clear();
  if (++errors_ >= kErrorLimit) {
    fail("too many errors", true);
    return;
  }
  resume_ = resume;
  phase_ = Phase::purge;
}

void Receiver::beginHeader() {
  phase_ = Phase::header;
  expected_ = 0;
  blockSeen_ = false;
  requests_ = 0;
  // With no length known yet, no data is trimmed until the next header gives one.
  remaining_.reset();
  out_ += kCrcRequest;
}

// Bytes are kept until a whole frame, an EOT or a CAN pair can be taken; during a purge everything
// is dropped until the timeout ends it.
void Receiver::onBytes(std::string_view bytes) {
  if (phase_ == Phase::done) return;
  buf_.append(bytes);
  while (!buf_.empty() && phase_ != Phase::done) {
    if (phase_ == Phase::purge) {
      buf_.clear();
      return;
    }
    const char c = buf_[0];
    if (c == SOH || c == STX) {
      const size_t need = frameLength(c, kind_);
      if (buf_.size() < need) return;
      const std::string frame = buf_.substr(0, need);
      buf_.erase(0, need);
      handleFrame(frame);
    } else if (c == EOT) {
      buf_.erase(0, 1);
      handleEot();
    } else if (c == CAN) {
      // One CAN waits for the byte after it: only two in a row cancel, and a lone CAN is dropped
      // as noise.
      if (buf_.size() < 2) return;
      if (buf_[1] == CAN) {
        fail("cancelled by the sender", false);
        return;
      }
      buf_.erase(0, 1);
    } else {
      buf_.erase(0, 1);  // noise between blocks
    }
  }
}

void Receiver::handleFrame(std::string_view frame) {
  // A block that arrives after a single EOT is taken as data, so that EOT counted for nothing.
  const Phase here = phase_ == Phase::secondEot ? Phase::data : phase_;
  const BlockJudgement j = judgeFrame(frame, kind_);
  if (!j.intact) {
    error(here);
    return;
  }
  // The number before the expected one, modulo 256: expecting 0, the previous block is 255.
  const int previous = (expected_ + 255) & 0xFF;
  if (here == Phase::header) {
    if (j.number != 0) {
      error(here);
      return;
    }
    errors_ = 0;
    out_ += ACK;
    const std::optional<FileHeader> header = parseBlockZero(j.data);
    // An empty block 0 is acknowledged and ends the batch.
    if (!header) {
      phase_ = Phase::done;
      events_.push_back({Event::Kind::batchEnd, {}, {}});
      return;
    }
    ++files_;
    fileBytes_ = 0;
    events_.push_back({Event::Kind::fileStart, {}, *header});
    remaining_ = header->length;
    phase_ = Phase::data;
    expected_ = 1;
    blockSeen_ = false;
    requests_ = 0;
    // The request after the header's ACK asks the sender to start the data blocks.
    out_ += kCrcRequest;
    return;
  }
  phase_ = Phase::data;
  if (j.number == expected_) {
    if (!batch_ && !blockSeen_ && done_ == 0) events_.push_back({Event::Kind::fileStart, {}, {}});
    blockSeen_ = true;
    errors_ = 0;
    std::string data = j.data;
    if (remaining_) {
      // The declared length cuts off the sender's padding; with a length of 300 and 128-byte
      // blocks the third block yields 44 bytes, and any later block yields none and raises no data
      // event.
      if (data.size() > *remaining_) data.resize(static_cast<size_t>(*remaining_));
      *remaining_ -= data.size();
    }
    done_ += data.size();
    fileBytes_ += data.size();
    if (!data.empty()) events_.push_back({Event::Kind::data, std::move(data), {}});
    // Block numbers wrap from 255 to 0.
    expected_ = (expected_ + 1) & 0xFF;
    out_ += ACK;
  } else if (j.number == previous) {
    // The sender missed the ACK and sent the block again.
    out_ += ACK;
    // Block 0 again: the sender also waits for the request to start the data.
    if (batch_ && previous == 0 && !blockSeen_) out_ += kCrcRequest;
  } else {
    // A number that is neither expected nor the previous one is an error, and a NAK follows after
    // the purge.
    error(Phase::data);
  }
}

void Receiver::handleEot() {
  switch (phase_) {
    case Phase::data:
      // The first EOT is answered with NAK, so that a stray EOT byte cannot end the file.
      out_ += NAK;
      phase_ = Phase::secondEot;
      return;
    case Phase::secondEot:
      out_ += ACK;
      // XMODEM: EOT twice before any block is an empty file.
      if (!batch_ && !blockSeen_) events_.push_back({Event::Kind::fileStart, {}, {}});
      events_.push_back({Event::Kind::fileEnd, {}, {}, fileBytes_});
      errors_ = 0;
      if (batch_) {
        beginHeader();
      } else {
        phase_ = Phase::done;
        events_.push_back({Event::Kind::batchEnd, {}, {}});
      }
      return;
    case Phase::header:
      // The sender missed the ACK of its last EOT.
      out_ += ACK;
      out_ += kCrcRequest;
      return;
    // In purge or done an EOT is ignored.
    default:
      return;
  }
}

void Receiver::onTimeout() {
  switch (phase_) {
    case Phase::done:
      return;
    case Phase::purge:
      phase_ = resume_;
      // While the check kind is still being chosen (header, or no block yet) a CRC receiver asks
      // with "C"; otherwise it answers with NAK.
      out_ += (phase_ == Phase::header || !blockSeen_) && kind_ == CheckKind::crc16 ? kCrcRequest : NAK;
      return;
    case Phase::secondEot:
      buf_.clear();
      if (!batch_ && !blockSeen_) {
        // A lone EOT before any block is noise: ask again.
        phase_ = Phase::data;
        break;
      }
      // No second EOT: the sender took the NAK for an ACK; the file is complete.
      handleEot();
      return;
    default:
      break;
  }
  if (!buf_.empty()) {  // a block cut short
    error(phase_);
    return;
  }
  // Before the first block each silence repeats the request, and it counts as an error.
  if (!blockSeen_) {
    ++requests_;
    ++totalErrors_;
    // The first request waits longer: the sender may not be started yet.
    const bool first = batch_ ? phase_ == Phase::header && files_ == 0 : done_ == 0;
    const int limit = first ? kStartRequests : kErrorLimit;
    if (requests_ >= limit) {
      fail("the sender does not start", true);
      return;
    }
    // After kCrcRequests unanswered "C"s a single XMODEM receive falls back to checksum blocks and
    // asks with NAK.
    if (!batch_ && requests_ >= kCrcRequests) kind_ = CheckKind::checksum;
    out_ += kind_ == CheckKind::crc16 ? kCrcRequest : NAK;
    return;
  }
  ++totalErrors_;
  if (++errors_ >= kErrorLimit) {
    fail("too many errors", true);
    return;
  }
  // A silence after the first block asks for the block again.
  out_ += NAK;
}

// ---- the sender ----

Sender::Sender(bool batch, std::function<std::optional<SendFile>()> nextFile,
               std::function<std::string(size_t)> read)
    : batch_(batch), nextFile_(std::move(nextFile)), read_(std::move(read)) {}

int Sender::timeoutMs() const {
  if (state_ == State::headerPause) return kHeaderPauseMs;
  if (state_ == State::awaitEotAck || state_ == State::awaitFinalAck) return kEndWaitMs;
  // The first request may take a long time to come, so the start waits six block waits.
  return state_ == State::awaitStart ? kBlockWaitMs * 6 : kBlockWaitMs;
}

void Sender::fail(std::string reason, bool sendCancel) {
  if (state_ == State::done) return;
  if (sendCancel) out_ += kCancel;
  state_ = State::done;
  events_.push_back({Event::Kind::failed, std::move(reason), {}});
}

void Sender::cancel(std::string reason) { fail(std::move(reason), true); }

// `canSeen_` holds across calls, so a CAN at the end of one read and another at the start of the
// next still cancel; any other byte between them resets it.
void Sender::onBytes(std::string_view bytes) {
  for (char c : bytes) {
    if (state_ == State::done) return;
    if (c == CAN) {
      if (canSeen_) {
        fail("cancelled by the receiver", false);
        return;
      }
      canSeen_ = true;
      continue;
    }
    canSeen_ = false;
    onAnswer(c);
  }
}

// The next file: YMODEM sends its block 0, XMODEM its first block.
void Sender::startFile() {
  fileBytes_ = 0;
  ahead_.clear();
  fileOver_ = false;
  block_ = 0;
  if (!batch_) {
    state_ = State::awaitAck;
    sendNextBlock();
    return;
  }
  const std::optional<SendFile> f = nextFile_();
  std::string header;
  if (f) {
    header = blockZeroData(f->name, f->length);
    events_.push_back({Event::Kind::fileStart, {}, {f->name, f->length}});
    state_ = State::awaitHeaderAck;
  } else {
    // With no next file, the empty block 0 ends the batch and waits for its final ACK.
    state_ = State::awaitFinalAck;
  }
  // Block 0 goes as a 1K block only when the header does not fit in a short block and the receiver
  // asked for CRC.
  const size_t size = header.size() > kShortData && kind_ == CheckKind::crc16 ? kLongData : kShortData;
  frame_ = frameData(0, header, size, kind_, '\0');
  frameData_ = 0;
  out_ += frame_;
}

// The next data block, or EOT at the file's end.  1K blocks go when the
// receiver asked for the CRC and more than 128 bytes are left.
void Sender::sendNextBlock() {
  const size_t want = kind_ == CheckKind::crc16 ? kLongData : kShortData;
  // Reads until a full block is ahead or `read_` returns nothing, which marks the end of the file.
  while (!fileOver_ && ahead_.size() < want) {
    const std::string more = read_(want - ahead_.size());
    if (more.empty()) fileOver_ = true;
    ahead_ += more;
  }
  if (ahead_.empty()) {
    state_ = State::awaitEotAck;
    // The first EOT counts as the first of the kEndTries tries.
    endTries_ = 1;
    frame_ = std::string(1, EOT);
    frameData_ = 0;
    out_ += frame_;
    return;
  }
  // With CRC and 300 bytes left this frames a kLongData block holding 300 bytes plus padding; with
  // 100 bytes left it frames a short block.
  const size_t size = ahead_.size() > kShortData ? want : kShortData;
  frameData_ = std::min(size, ahead_.size());
  ++block_;
  frame_ = frameData(block_, std::string_view(ahead_).substr(0, frameData_), size, kind_);
  state_ = State::awaitAck;
  out_ += frame_;
}

void Sender::resend() {
  ++totalErrors_;
  if (++errors_ >= kErrorLimit) {
    fail("too many errors", true);
    return;
  }
  // The same frame goes again, so a block that is sent again keeps its number.
  out_ += frame_;
}

void Sender::onAnswer(char c) {
  const bool request = c == kCrcRequest || c == NAK;
  switch (state_) {
    case State::awaitStart:
    case State::awaitDataStart:
      if (!request) return;
      // The first request settles the check kind: a "C" gives CRC-16 (and 1K blocks where they
      // fit), a NAK gives checksum blocks.
      kind_ = c == kCrcRequest ? CheckKind::crc16 : CheckKind::checksum;
      errors_ = 0;
      if (state_ == State::awaitStart) {
        // YMODEM's block 0 waits a moment: the receiver may clear its
        // input right after asking, and take the block with it.
        if (batch_)
          state_ = State::headerPause;
        else
          startFile();
      } else {
        sendNextBlock();
      }
      return;
    case State::headerPause:
      return;
    case State::awaitHeaderAck:
      if (c == ACK) {
        errors_ = 0;
        state_ = State::awaitDataStart;
      } else if (request) {
        resend();
      }
      return;
    case State::awaitAck:
      if (c == ACK) {
        errors_ = 0;
        // Only an ACK moves the file on, by the bytes that the acknowledged frame carried.
        done_ += frameData_;
        fileBytes_ += frameData_;
        ahead_.erase(0, frameData_);
        sendNextBlock();
      } else if (c == NAK || (c == kCrcRequest && block_ == 1)) {
        resend();
      }
      return;
    case State::awaitEotAck:
      if (c == ACK) {
        endOfFile("");
      } else if (c == NAK) {
        resend();
      }
      return;
    case State::awaitFinalAck:
      if (c == ACK) {
        state_ = State::done;
        events_.push_back({Event::Kind::batchEnd, {}, {}});
      } else if (request) {
        resend();
      }
      return;
    case State::done:
      return;
  }
}

void Sender::endOfFile(std::string note) {
  errors_ = 0;
  events_.push_back({Event::Kind::fileEnd, std::move(note), {}, fileBytes_});
  if (batch_) {
    // A batch then waits for the receiver's next request before sending the next header.
    state_ = State::awaitStart;
  } else {
    state_ = State::done;
    events_.push_back({Event::Kind::batchEnd, {}, {}});
  }
}

void Sender::onTimeout() {
  switch (state_) {
    case State::done:
      return;
    case State::awaitStart:
    case State::awaitDataStart:
      fail("the receiver does not start", true);
      return;
    case State::headerPause:
      startFile();
      return;
    case State::awaitEotAck:
      // After kEndTries EOTs without an answer the file still counts as ended, with a note.
      if (endTries_ >= kEndTries) {
        // Every block was acknowledged; the receiver ended without answering EOT.
        endOfFile("the end was not acknowledged");
        return;
      }
      ++endTries_;
      resend();
      return;
    case State::awaitFinalAck:
      // Every file was acknowledged; the receiver ended without answering.
      state_ = State::done;
      events_.push_back({Event::Kind::batchEnd, {}, {}});
      return;
    default:
      // In every other waiting state, silence sends the last frame again, and it counts as an
      // error.
      resend();
  }
}

}  // namespace transfer::ymodem
