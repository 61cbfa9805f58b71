// The receive command, the capture of received blocks and the capture slot.
#include "transfer/capture.h"

#include "core/error_handler.h"
#include "core/hooks.h"
#include "core/line_control.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "errors/place_guard.h"
#include "platform/error.h"
#include "transfer/file_prompt.h"
#include "transfer/xmodem.h"

namespace transfer {

namespace {

// Closes what the capture slot holds; a failure of the closing (the Ctrl-Z
// on a full disk) loses nothing already written and is passed over.
void closeCaptureSlot(core::Session& s) {
  if (s.captureFile) {
    auto f = std::move(s.captureFile);
    try {
      f->close();
    } catch (const platform::PlatformError&) {
    }
  }
  if (s.captureRecords) {
    auto f = std::move(s.captureRecords);
    try {
      f->close();
    } catch (const platform::PlatformError&) {
    }
  }
}

}  // namespace

void startReceive(core::Session& s) {
  core::TerminalState& st = s.state;
  TransferState& t = s.transfer;
  if (st.captureOn) {
    stopReceive(s);
    return;
  }
  st.receiveKind = "";
  core::beep(s);
  core::newLine(s);
  core::showLine(s, "===RECEIVE A FILE===");
  t.freeSpaceDrive = st.loggedDrive;
  showFreeSpace(s);
  if (!promptFileSpec(s, FileCommand::receive)) return;
  const bool xmodem = st.receiveKind == "X";
  if (xmodem) {
    closeCaptureSlot(s);
    errors::PlaceGuard guard(errors::Place::command);
    s.platform.files().remove(t.captureFileName);
    s.captureRecords = s.platform.files().openRandom(t.captureFileName, 128);
  } else if (st.messagesOn) {
    s.serial().write(std::string{core::BEL, core::CR} + "===READY TO RECEIVE===" + core::CR);
  }
  st.captureStatusText = " Receiving " + t.lastReceiveSpec + "  (ALT-R or PgDn to Terminate)";
  st.noticeText = st.captureStatusText;
  core::showStatusNotice(s);
  st.captureOn = true;
  if (xmodem) {
    xmodemReceive(s, *s.captureRecords);
    stopReceive(s);
  }
}

void stopReceive(core::Session& s) {
  core::TerminalState& st = s.state;
  st.captureOn = false;
  st.receiveKind = "";
  core::beep(s);
  core::newLine(s);
  core::showLine(s, "===RECEIPT OF FILE " + s.transfer.captureFileName + " TERMINATED===");
  core::programLineControl(s);
  core::newLine(s);
  core::reopenCaptureFile(s);
  core::drawStatusRow(s);
  if (st.messagesOn) s.serial().write(std::string{core::BEL, core::CR} + "===FILE RECEIVED===" + core::CR);
}

}  // namespace transfer

namespace core {

// A failure to write goes through the error rules here: a full disk ends the
// capture (the file keeps everything written before), and the block is still
// shown.
void captureBlock(Session& s, std::string_view block) {
  if (block.empty()) return;
  try {
    if (!s.captureFile) throw platform::PlatformError(platform::err::kBadFileNumber, "capture file not open");
    s.captureFile->write(block);
  } catch (const platform::PlatformError& e) {
    errors::Continuation c = core::handleError(s, e.code(), errors::takeFailurePlace(errors::Place::command));
    if (c == errors::Continuation::captureEnding) {
      transfer::stopReceive(s);
      return;
    }
    if (c != errors::Continuation::terminalLoop) core::goOn(c);
    throw RestartLoop{};
  }
}

void reopenCaptureFile(Session& s) {
  transfer::closeCaptureSlot(s);
  if (s.state.captureOn) s.captureFile = s.platform.files().openAppend(s.transfer.captureFileName);
}

}  // namespace core
