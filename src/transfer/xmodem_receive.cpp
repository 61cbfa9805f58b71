// The XMODEM receive loop.
#include "transfer/xmodem_receive.h"

#include "core/error_handler.h"
#include "core/screen.h"
#include "core/session.h"
#include "errors/place_guard.h"
#include "platform/error.h"
#include "transfer/xmodem.h"
#include "transfer/xmodem_protocol.h"

namespace transfer {

namespace {

// The longest text the program holds; a read past it is cut (the block is too long anyway).
constexpr size_t kMaxBlockText = core::kMaxText;
// The quiet after a lone EOT that makes it the end of the file: two clock
// ticks, more than three characters' time at 110 baud.
constexpr platform::Micros kEndMarkerQuiet{2 * 1'000'000LL * 10 / 182};

std::string controls(char c) { return std::string(1, c); }
std::string withCr(char c) { return std::string{c, core::CR}; }

}  // namespace

XmodemReceiver::XmodemReceiver(core::Session& s, std::function<platform::RandomFile&()> open)
    : s_(s), open_(std::move(open)), line_(s) {}

void XmodemReceiver::run() {
  const CancelOnSignal cancelOnSignal(s_);
  Step step = Step::hold;
  try {
    errors::PlaceGuard guard(errors::Place::command);
    core::showLine(s_, "===RECEIVE FILE WITH XMODEM===");
    core::newLine(s_);
    switchLineTo8N1(s_);
  } catch (const platform::PlatformError& e) {
    step = recover(e.code());
  }
  while (step != Step::endOfFile && step != Step::cancelledBySender && step != Step::cancelledByReceiver) {
    try {
      errors::PlaceGuard guard(errors::Place::command);
      step = perform(step);
    } catch (const platform::PlatformError& e) {
      step = recover(e.code());
    }
  }
  finish(step);
}

XmodemReceiver::Step XmodemReceiver::perform(Step step) {
  switch (step) {
    case Step::hold:
      core::showLine(s_, "***Holding for Start...");
      line_.flushLine();
      line_.send(controls(core::NAK));
      return Step::wait;

    case Step::wait:
      line_.awaitBlockStart();
      return line_.commandPending ? Step::cancelledByReceiver : Step::collect;

    case Step::collect:  // gathers reads until more than 131 characters or a silence
      for (;;) {
        blockText_ += line_.rxChar;
        if (blockText_.size() > kMaxBlockText) blockText_.resize(kMaxBlockText);
        if (blockText_.size() > static_cast<size_t>(kChecksumBlockLength - 1)) return Step::judge;
        // A lone end marker: its sender sends nothing more until it is
        // answered, so a short quiet judges it (a character that follows
        // within it is collected as before and makes a short block).
        if (blockText_.size() == 1 && blockText_[0] == core::EOT && line_.quietFor(kEndMarkerQuiet))
          return Step::judge;
        line_.readWaiting();
        if (line_.rxChar.empty()) return Step::judge;
      }

    case Step::judge:
      return judge();

    case Step::badBlock:
      line_.send(controls(core::NAK));
      ++errorCount_;
      return errorCount_ >= kBadBlockLimit ? Step::cancelledByReceiver : Step::next;

    case Step::next:
      blockText_.clear();
      line_.checkCancelKey();
      if (line_.commandPending) return Step::cancelledByReceiver;
      line_.readWaiting();
      return line_.rxChar.empty() ? Step::judge : Step::collect;

    default:
      return step;
  }
}

// Shows what the collected text is and answers it.
XmodemReceiver::Step XmodemReceiver::judge() {
  const Judgement j = judgeBlock(blockText_, blockNumber_);
  auto bad = [&](const char* what) {
    core::showLine(s_, what + core::numberText(blockCount_));
    return Step::badBlock;
  };
  switch (j.verdict) {
    case Verdict::longBlock:
      return bad("**Long  Block in #");
    case Verdict::shortBlock:
      return bad("**Short Block in #");
    case Verdict::numberError:
      return bad("**Block # Error in #");
    case Verdict::complementError:
      return bad("**Complement Error in #");
    case Verdict::checksumError:
      return bad("**Checksum Error in #");
    case Verdict::endOfFile:
      return Step::endOfFile;
    case Verdict::cancelled:
      return Step::cancelledBySender;
    case Verdict::timeout:
      core::showLine(s_, "***Timeout");
      line_.flushLine();
      line_.send(withCr(core::NAK));
      return Step::wait;
    case Verdict::headerError:
      core::showLine(s_, "**Error in SOH");
      blockText_.clear();
      line_.send(withCr(core::NAK));
      return Step::wait;
    case Verdict::repeat:
      core::showLine(s_, "**Requesting Next Block");
      line_.send(withCr(core::ACK));
      blockText_.clear();
      return Step::hold;
    case Verdict::good:
      break;
  }
  s_.console().write("Received Block #" + core::numberText(blockCount_));
  blockNumber_ = (blockNumber_ + 1) & 0xFF;
  if (!file_) file_ = &open_();
  file_->writeRecord(blockCount_, j.data);
  ++blockCount_;
  line_.send(controls(core::ACK));
  core::showLine(s_, "- verified");
  errorCount_ = 0;
  return Step::next;
}

// The rules' continuations inside the receive: a reception error waits for
// the next block start; a full disk cancels.  A failure whose rule would go
// to the terminal loop (an overflow of the receive buffer, a time-out of the
// line) cannot leave the receive half open there, so it cancels too.  A
// failure in an ending only shows its message.
XmodemReceiver::Step XmodemReceiver::recover(int code) {
  const errors::Place place = errors::takeFailurePlace(errors::Place::command);
  const errors::Continuation c = core::handleError(s_, code, place);
  switch (c) {
    case errors::Continuation::xmodemAwaitBlock:
      return Step::wait;
    case errors::Continuation::xmodemCancel:
    case errors::Continuation::terminalLoop:
    case errors::Continuation::returnToCaller:
      return Step::cancelledByReceiver;
    default:
      break;
  }
  restoreLineFormat(s_);
  core::goOn(c);
}

void XmodemReceiver::finish(Step ending) {
  try {
    errors::PlaceGuard guard(errors::Place::command);
    switch (ending) {
      case Step::endOfFile:
        core::showLine(s_, "***End of File - verified");
        line_.send(controls(core::ACK));
        break;
      case Step::cancelledBySender:
        core::showLine(s_, "***Cancelled by Transmitter");
        break;
      default:
        core::showLine(s_, "***Cancelled by Receiver");
        line_.send(controls(core::CAN));
        line_.flushLine();
        break;
    }
  } catch (const platform::PlatformError& e) {
    core::handleError(s_, e.code(), errors::takeFailurePlace(errors::Place::command));
  }
  restoreLineFormat(s_);
}

void xmodemReceive(core::Session& s, platform::RandomFile& file) {
  XmodemReceiver(s, [&file]() -> platform::RandomFile& { return file; }).run();
}

void xmodemReceive(core::Session& s, const std::function<platform::RandomFile&()>& open) {
  XmodemReceiver(s, open).run();
}

}  // namespace transfer
