// The receive command, the capture of received blocks and the capture slot.
#include "transfer/capture.h"

#include <algorithm>

#include "core/error_handler.h"
#include "core/flow_control.h"
#include "core/line_control.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "editions/edition.h"
#include "errors/place_guard.h"
#include "platform/error.h"
#include "platform/keyboard/scan_codes.h"
#include "transfer/file_prompt.h"
#include "transfer/xmodem.h"

namespace transfer {

using core::CaptureBuffers;
using core::RestartLoop;
using core::TransferState;

namespace {

using platform::scan::kPgDn;

// Closes what the capture slot holds; a failure of the closing (the Ctrl-Z
// on a full disk) loses nothing already written and is passed over.  A
// running capture's file closed with its Ctrl-Z leaves where its text ends.
void closeCaptureSlot(core::Session& s) {
  if (s.captureFile) {
    TransferState& t = s.transfer;
    t.captureTextEnd.reset();
    auto f = std::move(s.captureFile);
    try {
      f->close();
      if (s.switches.captureOn && s.transfer.receiveKind != core::TransferKind::xmodem) {
        const uint64_t size = s.platform.files().size(t.captureFileName);
        if (size > 0) t.captureTextEnd = size - 1;
      }
    } catch (const platform::PlatformError&) {
    }
  }
  core::closeQuietly(s.captureRecords);
}

// ---- the variant edition's buffered capture ----
//
// Received blocks are gathered in four buffers of 255 characters.  As soon as
// a third buffer is begun the remote is stopped with XOFF and the capture
// holds; the buffers are written to the file only while holding, when nothing
// waits and the line has been quiet for 5 ticks, and then XON lets the remote
// go on (on a network line the port stops reading instead of sending XOFF,
// and reads again instead of XON).  What the remote sends before it obeys
// XOFF goes into buffers 3 and
// 4.  A remote that keeps sending beyond them: the four buffers are written
// to the file at once and filling starts again at buffer 1, still holding,
// so nothing is lost or overwritten.

using core::Session;

// Forgets the receive file's incomplete-on-signal mark on every way out.
struct MarkIncompleteOnSignal {
  explicit MarkIncompleteOnSignal(Session& s) : files(s.platform.files()) {}
  ~MarkIncompleteOnSignal() { files.markIncompleteOnSignal(""); }
  MarkIncompleteOnSignal(const MarkIncompleteOnSignal&) = delete;
  MarkIncompleteOnSignal& operator=(const MarkIncompleteOnSignal&) = delete;
  platform::FileSystem& files;
};

// Where a failed write of the buffers happens, for what follows it.
enum class WriteContext {
  terminalLoop,  // a block being captured, or the loop's XON step
  ending,        // the capture is ending
  lending,       // a command is about to borrow the slot
};

// Characters waiting on the line; none while the port is closed.
int waitingOnLine(Session& s) { return s.serial().isOpen() ? s.serial().waiting() : 0; }

// Tells the capture file what the buffers hold, so that a signal ending the
// process writes it before the end mark.
void mirrorBuffers(Session& s) {
  if (s.captureFile) s.captureFile->holdUnwritten(s.transfer.capture.text());
}

// Buffers 1..index, taken out and emptied; filling starts again at buffer 1.
std::string takeBuffered(Session& s) {
  CaptureBuffers& c = s.transfer.capture;
  std::string text = c.text();
  for (std::string& b : c.buffers) b.clear();
  c.index = 1;
  mirrorBuffers(s);
  return text;
}

// Writes buffered text to the capture file.  A failure goes through the error
// rules; false when the capture has ended because of it.
bool writeCaptured(Session& s, const std::string& text, WriteContext context) {
  if (text.empty()) return true;
  try {
    // A slot whose reopening failed when a command gave it back is reopened now.
    if (!s.captureFile) transfer::reopenCaptureFile(s);
    s.captureFile->write(text);
    return true;
  } catch (const platform::PlatformError& e) {
    errors::Continuation c = core::handleError(s, e.code(), errors::takeFailurePlace(errors::Place::command));
    if (context == WriteContext::ending) return false;  // the ending goes on
    if (c == errors::Continuation::captureEnding) {
      stopReceive(s);
      return false;
    }
    if (context == WriteContext::lending) return false;  // the command goes on
    if (c != errors::Continuation::terminalLoop) core::goOn(c);
    throw core::RestartLoop{};
  }
}

// The quiet-line test: the free room of the receive buffer before and after
// a wait of 5 ticks (a pause of 5 followed by a pause of 1).
bool quietLineTest(Session& s) {
  platform::SerialPort& port = s.serial();
  const int before = port.freeRoom();
  core::pause(s, 5);
  core::pause(s, 1);
  const int after = port.freeRoom();
  s.transfer.capture.lineQuiet = before == after;
  return s.transfer.capture.lineQuiet;
}

// Writes the buffers while the remote is held, when nothing waits and the
// line is quiet; then the remote may go on.  Returns false when the capture
// ended (a failed write).
bool tryFlush(Session& s) {
  CaptureBuffers& c = s.transfer.capture;
  if (!c.holding || waitingOnLine(s) > 0) return true;
  if (!quietLineTest(s) || waitingOnLine(s) > 0) return true;
  const std::string text = takeBuffered(s);
  c.reset();
  if (!writeCaptured(s, text, WriteContext::terminalLoop)) return false;
  transfer::letRemoteGoOn(s);
  return true;
}

// Moves on to the next buffer; from the third on, the remote is stopped.
// Returns false when the capture ended (a failed write).
bool nextBuffer(Session& s) {
  CaptureBuffers& c = s.transfer.capture;
  if (c.index >= static_cast<int>(CaptureBuffers::kCount)) {
    // The remote went on past XOFF and all four buffers are full: they go to
    // the file now (nothing is lost) and filling starts again at buffer 1.
    return writeCaptured(s, takeBuffered(s), WriteContext::terminalLoop);
  }
  ++c.index;
  if (c.index >= 3) {
    core::holdRemoteOnce(s);
    c.holding = true;
  }
  return true;
}

// Adds a received block to the buffers.  Returns false when the capture ended.
[[maybe_unused]] bool addToBuffers(Session& s, std::string_view block) {
  CaptureBuffers& c = s.transfer.capture;
  while (!block.empty()) {
    std::string* current = &c.buffers[static_cast<size_t>(c.index - 1)];
    size_t room = CaptureBuffers::kSize - current->size();
    if (room == 0) {
      if (!nextBuffer(s)) return false;
      current = &c.buffers[static_cast<size_t>(c.index - 1)];
      room = CaptureBuffers::kSize - current->size();
    }
    const size_t n = std::min(room, block.size());
    current->append(block.substr(0, n));
    block.remove_prefix(n);
    if (!block.empty() && !nextBuffer(s)) return false;
  }
  mirrorBuffers(s);
  return true;
}

// Writing out: the remote held, the line quiet, the buffers written; they
// are empty afterwards.  The caller closes the slot.  Only a running capture
// has buffers: outside one nothing is sent to the remote.
[[maybe_unused]] void writeOut(Session& s, WriteContext context) {
  CaptureBuffers& c = s.transfer.capture;
  if (!s.switches.captureOn || s.transfer.receiveKind == core::TransferKind::xmodem) {
    c.reset();
    return;
  }
  c.holding = true;
  try {
    core::holdRemoteOnce(s);
    while (!quietLineTest(s)) {
    }
  } catch (const platform::PlatformError&) {
    // A line that fails now cannot be waited on: its failure is passed over
    // here and the buffers are written all the same.
  }
  const std::string text = takeBuffered(s);
  c.reset();
  writeCaptured(s, text, context);
}

}  // namespace

void startReceive(core::Session& s) {
  core::TerminalState& st = s.state;
  TransferState& t = s.transfer;
  if (s.switches.captureOn) {
    // The variant edition ends a receive with Alt-R only; PgDn does nothing then.
    if (editions::kVariant && st.typedKeys == std::string{'\0', static_cast<char>(kPgDn)}) return;
    stopReceive(s);
    return;
  }
  s.transfer.receiveKind = core::TransferKind::text;
  core::beep(s);
  core::newLine(s);
  core::showLine(s, "===RECEIVE A FILE===");
  t.freeSpaceDrive = s.applied.loggedDrive;
  showFreeSpace(s);
  if (!promptFileSpec(s, FileCommand::receive)) return;
  const bool xmodem = s.transfer.receiveKind == core::TransferKind::xmodem;
  if (!xmodem && s.switches.messagesOn) {
    s.serial().write(std::string{core::BEL, core::CR} + "===READY TO RECEIVE===" + core::CR);
  }
  s.transfer.captureStatusText =
      " Receiving " + t.lastReceiveSpec +
      (editions::kVariant ? "  (ALT-R to Terminate)" : "  (ALT-R or PgDn to Terminate)");
  core::showStatusNotice(s, s.transfer.captureStatusText);
  s.switches.captureOn = true;
  if (xmodem) {
    // The prompt opened the file unchanged; it is replaced (deleted and made
    // anew) only when the first good block arrives, so a sender that never
    // starts or a cancel before the first block leaves it as it was.  From
    // then until the end, a signal that ends the program leaves it under a
    // name that shows it is incomplete.
    const MarkIncompleteOnSignal incomplete(s);
    xmodemReceive(s, [&s]() -> platform::RandomFile& {
      const std::string& name = s.transfer.captureFileName;
      closeCaptureSlot(s);
      s.platform.files().remove(name);
      s.captureRecords = s.platform.files().openRandom(name, 128);
      s.platform.files().markIncompleteOnSignal(name);
      return *s.captureRecords;
    });
    stopReceive(s);
  }
}

void stopReceive(core::Session& s) {
  if constexpr (editions::kVariant) writeOut(s, WriteContext::ending);
  s.switches.captureOn = false;
  s.transfer.receiveKind = core::TransferKind::text;
  core::beep(s);
  core::newLine(s);
  core::showLine(s, "===RECEIPT OF FILE " + s.transfer.captureFileName + " TERMINATED===");
  core::programLineControl(s);
  core::newLine(s);
  transfer::reopenCaptureFile(s);
  core::drawStatusRow(s);
  if (s.switches.messagesOn)
    s.serial().write(std::string{core::BEL, core::CR} + "===FILE RECEIVED===" + core::CR);
}

// A failure to write goes through the error rules here: a full disk ends the
// capture (the file keeps everything written before) and the rest of the
// block is abandoned with the operation that failed: the loop goes on.
void captureBlock(Session& s, std::string_view block) {
  if (block.empty()) return;
  if constexpr (editions::kVariant) {
    if (!transfer::addToBuffers(s, block)) throw RestartLoop{};
    if (s.transfer.capture.holding && !transfer::tryFlush(s)) throw RestartLoop{};
    return;
  }
  try {
    // A slot whose reopening failed when a command gave it back is reopened now.
    if (!s.captureFile) reopenCaptureFile(s);
    s.captureFile->write(block);
  } catch (const platform::PlatformError& e) {
    const errors::Continuation c =
        core::handleCaught(s, e, errors::Place::command,
                           {errors::Continuation::terminalLoop, errors::Continuation::captureEnding});
    if (c == errors::Continuation::captureEnding) transfer::stopReceive(s);
    throw RestartLoop{};
  }
}

void reopenCaptureFile(Session& s) {
  transfer::closeCaptureSlot(s);
  if (!s.switches.captureOn) return;
  const core::TransferState& t = s.transfer;
  platform::FileSystem& files = s.platform.files();
  s.captureFile = t.captureTextEnd ? files.openAppendAfter(t.captureFileName, *t.captureTextEnd)
                                   : files.openAppend(t.captureFileName);
  if constexpr (editions::kVariant) {
    // The remote held while the slot was lent may go on (buffers still held
    // are left to the loop's XON step).  A line that fails now keeps the XON
    // owed, so the loop's own XON step tries again.
    try {
      if (!s.transfer.capture.holding) letRemoteGoOn(s);
    } catch (const platform::PlatformError&) {
      core::keepXonOwed(s);
    }
  }
}

void writeOutCapture(Session& s) {
  if constexpr (editions::kVariant) transfer::writeOut(s, transfer::WriteContext::lending);
}

void endCapture(Session& s) {
  if (s.switches.captureOn) transfer::stopReceive(s);
}

CaptureSlotLoan::CaptureSlotLoan(Session& s) : s_(s) {
  writeOutCapture(s);
  transfer::closeCaptureSlot(s);
}

CaptureSlotLoan::~CaptureSlotLoan() {
  if (!lent_) return;
  try {
    giveBack();
  } catch (const platform::PlatformError&) {
    // The capture reopens its file at its next block (captureBlock).
  }
}

void CaptureSlotLoan::giveBack() {
  if (!lent_) return;
  lent_ = false;
  if (s_.switches.captureOn) reopenCaptureFile(s_);
}

void letRemoteGoOn(Session& s) {
  if (transfer::waitingOnLine(s) > 0) return;
  if (s.transfer.capture.holding) {
    transfer::tryFlush(s);
    return;
  }
  core::releaseRemote(s);
}

}  // namespace transfer
