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

}  // namespace

XmodemTransmitter::XmodemTransmitter(core::Session& s, platform::RandomFile& file, double fileLength)
    : s_(s), file_(file), fileLength_(fileLength), line_(s) {}

XmodemEnd XmodemTransmitter::run() {
  Step step = Step::start;
  try {
    errors::PlaceGuard guard(errors::Place::command);
    core::showLine(s_, "===TRANSMIT FILE WITH XMODEM===");
    core::newLine(s_);
    switchLineTo8N1(s_);
    prepareBlock();
    core::showLine(s_, "***Holding for Start...");
    line_.flushLine();
    line_.commandPending = false;
    line_.retryCount = 0;
    line_.startTimer();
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
    const double keep = fileLength_ - bytesPrepared_ + kBlockData;
    preparedData_.replace(static_cast<size_t>(keep), std::string::npos,
                          kBlockData - static_cast<size_t>(keep), '\0');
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

// Waits up to ten 10-second periods for the first NAK (or "C"), one
// character at a time; everything else is ignored.
XmodemTransmitter::Step XmodemTransmitter::awaitStart() {
  for (;;) {
    if (line_.waiting() > 0) {
      const char c = line_.read(1)[0];
      if (c == core::NAK) return Step::send;
      if (c == core::CAN) return Step::cancelledByReceiver;
      if (c == kCrcRequest) {
        check_ = CheckKind::crc16;
        blockText_ = frameBlock(blockCount_, preparedData_, check_);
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
// silence of 10 seconds sends the block (or the end marker) again.
XmodemTransmitter::Step XmodemTransmitter::awaitAnswer() {
  line_.commandPending = false;
  line_.retryCount = 0;
  line_.startTimer();
  for (;;) {
    if (const int n = line_.waiting()) {
      const std::string answer = line_.read(n);
      if (answer.size() != 1) continue;
      const char c = answer[0];
      if (c == core::ACK) {
        errorCount_ = 0;
        acknowledged_ = true;
        core::showLine(s_, "- verified ");
        if (!lastBlockSent_) return Step::send;
        if (!endMarkerSent_) return Step::endMarker;
        return Step::done;
      }
      // A CRC receiver repeats its "C" when the first block did not reach it.
      const bool nak = c == core::NAK || (c == kCrcRequest && check_ == CheckKind::crc16 && !acknowledged_);
      if (nak) {
        if (++errorCount_ > kSendErrorLimit) return Step::cancelledBySender;
        return endMarkerSent_ ? Step::endMarker : Step::resend;
      }
      if (c == core::CAN) return Step::cancelledByReceiver;
      continue;
    }
    line_.checkCancelKey();
    if (line_.commandPending) return Step::cancelledBySender;
    if (line_.timerExpired()) {
      line_.countRetry();
      if (line_.commandPending) return Step::cancelledBySender;
      if (!endMarkerSent_) return Step::resend;
      if (eotResends_ >= kEndMarkerResends) return Step::unacknowledged;
      ++eotResends_;
      return Step::endMarker;
    }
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

XmodemEnd xmodemTransmit(core::Session& s, platform::RandomFile& file, double fileLength) {
  return XmodemTransmitter(s, file, fileLength).run();
}

}  // namespace transfer
