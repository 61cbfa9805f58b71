// The XMODEM transmit loop.
#include "transfer/xmodem_transmit.h"

#include "core/error_handler.h"
#include "core/screen.h"
#include "core/session.h"
#include "errors/place_guard.h"
#include "platform/error.h"
#include "platform/files/file_system.h"

namespace transfer {

namespace {

std::string controls(char c) { return std::string(1, c); }

// Letters, digits, punctuation and the blank: the text of a banner.
bool isPrintable(char c) { return c >= ' ' && c <= '~'; }

}  // namespace

XmodemTransmitter::XmodemTransmitter(core::Session& s, platform::RandomFile& file, uint64_t fileLength)
    : s_(s), file_(file), fileLength_(fileLength), line_(s) {}

XmodemEnd XmodemTransmitter::run() {
  const CancelOnSignal cancelOnSignal(s_);
  Step step = Step::start;
  try {
    errors::PlaceGuard guard(errors::Place::command);
    core::showLine(s_, "===TRANSMIT FILE WITH XMODEM===");
    core::newLine(s_);
    switchLineTo8N1(s_);
    prepareBlock();
    core::showLine(s_, "***Holding for Start...");
    line_.commandPending = false;
    line_.retryCount = 0;
    line_.startTimer();
    step = takeEarlyStart();
  } catch (const platform::PlatformError& e) {
    step = recover(e.code());
  }
  while (step == Step::start || step == Step::send || step == Step::answer || step == Step::resend ||
         step == Step::endMarker) {
    try {
      errors::PlaceGuard guard(errors::Place::command);
      step = perform(step);
    } catch (const platform::PlatformError& e) {
      step = recover(e.code());
    }
  }
  return finish(step);
}

// Reads the next record and frames it; the last, partial record keeps only
// the file's bytes and is filled up with NULs.
void XmodemTransmitter::prepareBlock() {
  ++blockCount_;
  bytesPrepared_ += kBlockData;
  preparedData_ = file_.readRecord(blockCount_);
  preparedData_.resize(kBlockData, '\0');
  if (bytesPrepared_ > fileLength_) {
    // The file ends inside this block: what follows its end becomes NULs.
    const auto keep = static_cast<size_t>(fileLength_ - (bytesPrepared_ - kBlockData));
    preparedData_.replace(keep, std::string::npos, kBlockData - keep, '\0');
  }
  blockText_ = frameBlock(blockCount_, preparedData_, check_);
}

XmodemTransmitter::Step XmodemTransmitter::perform(Step step) {
  switch (step) {
    case Step::start:
      return awaitStart();

    case Step::answer:
      return awaitAnswer();

    case Step::send:
      sentBlock_ = blockText_;
      s_.console().write("Sending Block #" + core::numberText(blockCount_));
      line_.send(sentBlock_);
      if (bytesPrepared_ < fileLength_)
        prepareBlock();
      else
        lastBlockSent_ = true;
      return Step::answer;

    case Step::resend:
      if (++errorCount_ > kSendErrorLimit) return Step::cancelledBySender;
      core::newLine(s_);
      s_.console().write("***Re-sending block...");
      line_.send(sentBlock_);
      return Step::answer;

    case Step::endMarker:
      line_.send(controls(core::EOT));
      s_.console().write("***Sending End Marker ");
      endMarkerSent_ = true;
      return Step::answer;

    default:
      return step;
  }
}

void XmodemTransmitter::useCheck(CheckKind kind) {
  if (kind == check_) return;
  check_ = kind;
  if (!sentBlock_.empty())
    sentBlock_ = frameBlock(static_cast<uint8_t>(sentBlock_[1]), sentBlock_.substr(3, kBlockData), kind);
  blockText_ = frameBlock(blockCount_, preparedData_, kind);
}

// The characters that waited when the holding began came while the user gave
// the file name; the terminal may have shown a NAK just before.  A receiver's
// NAK among them, or a NAK that ended the received text a moment ago, starts
// the transfer at once; a "C" that stands alone at their end starts it with
// CRC blocks.  The rest is discarded.
XmodemTransmitter::Step XmodemTransmitter::takeEarlyStart() {
  const long long nakAt = s_.transfer.nakEndedBlockAt;
  s_.transfer.nakEndedBlockAt = -1;
  const int n = line_.waiting();
  if (n == 0) {
    const bool recent = nakAt >= 0 && line_.now().count() - nakAt <= kRecentNak.count();
    return recent ? Step::send : Step::start;
  }
  std::string early = line_.read(n);
  if (early.find(core::NAK) != std::string::npos) return Step::send;
  if (early.back() == kCrcRequest && (early.size() == 1 || !isPrintable(early[early.size() - 2])) &&
      line_.quietFor(kLoneRequestQuiet)) {
    useCheck(CheckKind::crc16);
    return Step::send;
  }
  previous_ = early.back();
  previousAt_ = line_.now();
  return Step::start;
}

// Waits up to ten 10-second periods for the first NAK (or a lone "C"), one
// character at a time; everything else is ignored.
XmodemTransmitter::Step XmodemTransmitter::awaitStart() {
  for (;;) {
    if (line_.waiting() > 0) {
      const char c = line_.read(1)[0];
      const platform::Micros at = line_.now();
      const bool afterText = isPrintable(previous_) && at - previousAt_ < kLoneRequestQuiet;
      previous_ = c;
      previousAt_ = at;
      if (c == core::NAK) return Step::send;
      if (c == core::CAN) return Step::cancelledByReceiver;
      if (c == kCrcRequest && !afterText && line_.quietFor(kLoneRequestQuiet)) {
        useCheck(CheckKind::crc16);
        return Step::send;
      }
      continue;
    }
    line_.checkCancelKey();
    if (line_.commandPending) return Step::cancelledBySender;
    if (line_.timerExpired()) {
      line_.countRetry();
      continue;
    }
    line_.waitForLineKeyOrTimer();
  }
}

// Takes the receiver's answer when exactly one ACK, NAK or CAN waits; a
// silence of 10 seconds sends the block again.  The end marker waits a few
// seconds only: a receiver silent that long has ended, and the transfer ends
// without sending anything more.
XmodemTransmitter::Step XmodemTransmitter::awaitAnswer() {
  line_.commandPending = false;
  line_.retryCount = 0;
  line_.startTimer();
  const platform::Micros endMarkerDeadline = line_.now() + kEndMarkerWait;
  for (;;) {
    if (const int n = line_.waiting()) {
      const std::string answer = line_.read(n);
      if (answer.size() != 1) continue;
      const char c = answer[0];
      if (c == core::ACK) {
        errorCount_ = 0;
        acknowledged_ = true;
        core::showLine(s_, "- verified ");
        if (endMarkerSent_) return Step::done;
        line_.settle(kAckSettle);
        return lastBlockSent_ ? Step::endMarker : Step::send;
      }
      // Before the first ACK the receiver may still be choosing the check: a
      // CRC receiver repeats its "C" when the first block did not reach it,
      // and a NAK to a CRC block asks for checksum blocks.
      const bool choosing = check_ == CheckKind::crc16 && !acknowledged_;
      if (c == core::NAK || (c == kCrcRequest && choosing)) {
        if (c == core::NAK && choosing) useCheck(CheckKind::checksum);
        if (++errorCount_ > kSendErrorLimit) return Step::cancelledBySender;
        return endMarkerSent_ ? Step::endMarker : Step::resend;
      }
      if (c == core::CAN) return Step::cancelledByReceiver;
      continue;
    }
    line_.checkCancelKey();
    if (line_.commandPending) return Step::cancelledBySender;
    if (endMarkerSent_ && line_.now() >= endMarkerDeadline) return Step::unacknowledged;
    if (!endMarkerSent_ && line_.timerExpired()) {
      line_.countRetry();
      if (line_.commandPending) return Step::cancelledBySender;
      return Step::resend;
    }
    if (endMarkerSent_)
      line_.waitForLineKeyOrUntil(endMarkerDeadline);
    else
      line_.waitForLineKeyOrTimer();
  }
}

// A failure of the line goes to the terminal loop by the rules, and the
// terminal loop ends a running XMODEM transmit as cancelled by the
// transmitter: that cancellation is made here at once.
XmodemTransmitter::Step XmodemTransmitter::recover(int code) {
  const errors::Place place = errors::takeFailurePlace(errors::Place::command);
  const errors::Continuation c = core::handleError(s_, code, place);
  if (c == errors::Continuation::terminalLoop || c == errors::Continuation::returnToCaller)
    return Step::cancelledBySender;
  restoreLineFormat(s_);
  core::goOn(c);
}

XmodemEnd XmodemTransmitter::finish(Step ending) {
  try {
    errors::PlaceGuard guard(errors::Place::command);
    switch (ending) {
      case Step::cancelledByReceiver:
        core::newLine(s_);
        core::showLine(s_, "***Cancelled by Receiver");
        break;
      case Step::cancelledBySender:
        core::newLine(s_);
        core::showLine(s_, "***Cancelled by Transmitter");
        line_.send(controls(core::CAN));
        break;
      case Step::unacknowledged:
        core::newLine(s_);
        core::showLine(s_, "***End Marker not acknowledged");
        break;
      default:
        break;
    }
  } catch (const platform::PlatformError& e) {
    core::handleError(s_, e.code(), errors::takeFailurePlace(errors::Place::command));
  }
  restoreLineFormat(s_);
  return ending == Step::done || ending == Step::unacknowledged ? XmodemEnd::done : XmodemEnd::cancelled;
}

XmodemEnd xmodemTransmit(core::Session& s, platform::RandomFile& file, uint64_t fileLength) {
  return XmodemTransmitter(s, file, fileLength).run();
}

}  // namespace transfer
