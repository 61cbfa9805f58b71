// The transmit command and the record-by-record sending loop.
#include "transfer/transmit.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/line_control.h"
#include "core/links.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "core/text.h"
#include "editions/edition.h"
#include "errors/place_guard.h"
#include "platform/error.h"
#include "platform/keyboard/scan_codes.h"
#include "settings/text.h"
#include "transfer/file_prompt.h"
#include "transfer/xmodem.h"

namespace transfer {

using core::CaptureBuffers;
using core::RestartLoop;
using core::TerminalState;
using core::TransferKind;
using core::TransferState;

namespace {

constexpr int kRecord = 128;
constexpr int kProgressCol = 74;
using platform::scan::kAltO;
using platform::scan::kPgUp;
constexpr size_t kGatherLimit = 255;
constexpr size_t kGatherMax = 128;
constexpr platform::Micros kDrainPoll{2000};

using core::Session;

// Text and binary records go out through `staged`, as the line takes them:
// a write never puts more on the line than it sends in kLookEvery, counting
// what the line still holds from earlier writes, and the line and the
// keyboard are looked at between two writes.  So XOFF and Alt-T are seen
// within that much line time at any speed, and a fast line still gets large
// writes.  A line without a speed of its own (a network connection) takes
// writes of kNetworkBatch.
constexpr platform::Micros kLookEvery{200'000};
constexpr size_t kNetworkBatch = 4096;
// The shortest wait for the line to send part of what it holds.
constexpr platform::Micros kLeastWait{1000};

// Bytes the line may hold unsent between two looks.
size_t lineBatch(Session& s) {
  const int cps = s.serial().charsPerSecond();
  if (cps <= 0) return kNetworkBatch;
  return std::max<size_t>(1, static_cast<size_t>(cps) * kLookEvery.count() / 1'000'000);
}

// Writes the next piece of the staged bytes, as much as keeps the line's
// unsent output within one batch.  When the line holds so much that less
// than half a batch (or the rest) would fit, waits instead for part of it to
// leave; a key or a character from the line ends the wait early.
void writePiece(Session& s) {
  platform::SerialPort& port = s.serial();
  std::string& staged = s.transfer.staged;
  if (staged.empty()) return;
  const size_t batch = lineBatch(s);
  const size_t queued = port.isOpen() ? port.outputQueued() : 0;
  const size_t room = queued < batch ? batch - queued : 0;
  if (room < std::min(staged.size(), (batch + 1) / 2)) {
    const int cps = port.charsPerSecond();
    const auto excess = static_cast<int64_t>(queued - batch / 2);
    s.platform.idle(cps > 0 ? std::max(kLeastWait, platform::Micros(excess * 1'000'000 / cps)) : kLeastWait);
    return;
  }
  const size_t n = std::min(room, staged.size());
  port.write(std::string_view(staged).substr(0, n));
  port.flushOutput();  // the piece reaches the device now, so that what it holds is known
  staged.erase(0, n);
}

// The byte position where record `r` starts (records count from 1).
uint64_t recordStart(long r) { return static_cast<uint64_t>(r - 1) * kRecord; }

// The transmit file, reopened when something closed the slot meanwhile.
platform::RandomFile& records(Session& s) {
  if (!s.transmitRecords)
    s.transmitRecords = s.platform.files().openRandom(s.transfer.transmitFileName, kRecord);
  return *s.transmitRecords;
}

// Waits until every character written has left the port, idling in between.
void waitForDrain(Session& s) {
  platform::SerialPort& port = s.serial();
  if (!port.isOpen()) return;
  while (!port.outputDrained()) s.platform.idle(kDrainPoll);
}

// The wait after a line of a paced transmission.  `fromDrain` starts at the
// drain, without looking at a key pressed before.
void waitForPacing(Session& s, bool fromDrain) {
  core::TerminalState& st = s.state;
  TransferState& t = s.transfer;
  platform::SerialPort& port = s.serial();
  for (;;) {
    if (!fromDrain && st.typedKeys.size() == 2) {
      t.commandPending = true;
      return;
    }
    fromDrain = false;
    waitForDrain(s);
    if (t.pacingSeconds > 0) {
      // A pause of the given length, then a silent sound that starts when it
      // has ended: the next line goes out after the pause.
      s.platform.speaker().sound(core::kSilentFrequency, platform::Ticks(t.pacingSeconds * 18));
      s.platform.speaker().sound(core::kSilentFrequency, platform::Ticks(0));
      return;
    }
    std::string text;
    while (port.isOpen() && port.waiting() > 0) {
      std::string chunk = port.read(port.waiting());
      if (text.size() < kGatherLimit) text += chunk.substr(0, kGatherLimit - text.size());
    }
    if (!text.empty()) core::showText(s, text);
    const std::string gathered = gatheredText(text);
    st.typedKeys = s.platform.keyboard().poll();
    if (gathered.find(t.pacingText) != std::string::npos || st.typedKeys == " ") return;
    if (st.typedKeys.empty() && (!port.isOpen() || port.waiting() == 0)) s.platform.idle(platform::kForever);
  }
}

// Sends a whole record line by line, waiting after each carriage return.
void sendPacedRecord(Session& s, const std::string& record) {
  platform::SerialPort& port = s.serial();
  std::string run;
  auto flush = [&] {
    if (run.empty()) return;
    port.write(run);
    core::showText(s, run);
    run.clear();
  };
  for (char c : record) {
    if (c == core::LF) continue;
    if (c != core::CR) {
      run += c;
      continue;
    }
    flush();
    port.write(std::string{' ', core::CR});
    core::newLine(s);
    s.state.typedKeys.clear();
    waitForPacing(s, false);
    if (s.transfer.commandPending) return;
  }
  flush();
}

// Looks at the line between records: XOFF holds the sending until XON or Alt-O.
void checkFlowControl(Session& s) {
  TransferState& t = s.transfer;
  platform::SerialPort& port = s.serial();
  for (;;) {
    if (port.isOpen() && port.waiting() > 0) {
      const std::string got = port.read(port.waiting());
      if (got.find(core::XOFF) != std::string::npos) {
        t.xoffHold = true;
        core::setHighlightColours(s);
        s.console().write("<<XOFF>>");
        core::setNormalColours(s);
      }
      if (t.xoffHold && got.find(core::XON) != std::string::npos) {
        t.xoffHold = false;
        return;
      }
    }
    if (!t.xoffHold) return;
    const std::string key = s.platform.keyboard().poll();
    if (key.size() == 2 && key[0] == '\0' && key[1] == kAltO) {
      t.xoffHold = false;
      return;
    }
    if (key.empty() && (!port.isOpen() || port.waiting() == 0)) s.platform.idle(platform::kForever);
  }
}

// Passes the extended key in typedKeys to the dispatcher; a key that stands
// for text goes on through the terminal loop's typed-text steps.
void dispatchKey(Session& s) {
  if (s.links.dispatchKey(s) == core::DispatchResult::text) s.links.pass(s, core::LoopStep::typedText);
}

// The last record of a paced transmission, sent up to the end of the file
// (or a Ctrl-Z), line by line.
void sendLastPacedRecord(Session& s, long r) {
  TransferState& t = s.transfer;
  platform::SerialPort& port = s.serial();
  const std::string record = records(s).readRecord(r);
  const std::string bytes = lastRecordBytes(record, recordStart(r), t.transmitFileLength, false);
  std::string run;
  for (char c : bytes) {
    if (c == core::LF) continue;
    if (c != core::CR) {
      run += c;
      continue;
    }
    if (!run.empty()) port.write(run), core::showText(s, run), run.clear();
    port.write(std::string(1, core::CR));
    core::newLine(s);
    waitForPacing(s, true);
  }
  if (!run.empty()) port.write(run), core::showText(s, run);
  while (port.isOpen() && port.waiting() > 0) port.read(port.waiting());
  endTransmit(s);
}

// The progress text of `value`: what progressText gives, formatted again
// only when the rounded value it shows changes (a record moves it by far
// less than the last digit).
const std::string& progressFor(TransferState& t, double value, bool fraction) {
  const double rounded = std::round(value * (fraction ? 100 : 10));
  if (t.progressShown.empty() || rounded != t.progressRounded ||
      std::signbit(rounded) != std::signbit(t.progressRounded)) {
    t.progressShown = progressText(value, fraction);
    t.progressRounded = rounded;
  }
  return t.progressShown;
}

// Stages record R of a text or binary transmission and shows it (text);
// the last record only up to the end of the file (or a Ctrl-Z in text).
void stageRecord(Session& s, long r) {
  TransferState& t = s.transfer;
  const bool binary = s.transfer.transmitKind == TransferKind::binary;
  std::string bytes;
  if (recordStart(r + 1) >= t.transmitFileLength) {
    t.lastStaged = true;
    bytes = lastRecordBytes(records(s).readRecord(r), recordStart(r), t.transmitFileLength, binary);
  } else {
    const uint64_t left = t.transmitFileLength - recordStart(r + 1);
    s.console().locate(25, kProgressCol);
    s.console().write(
        progressFor(t, t.bytesPerMinute > 0 ? static_cast<double>(left) / t.bytesPerMinute : 0, false));
    bytes = records(s).readRecord(r);
    core::restoreCursor(s);
  }
  t.staged += bytes;
  if (!binary) {
    std::string shown = bytes;
    std::erase(shown, core::LF);
    core::showText(s, shown);
  }
}

// Between two steps of a transmission: flow control and the keyboard are
// looked at.  True when the transmission goes on at once; false when a key's
// command ran.
bool lookBetweenSteps(Session& s) {
  core::rememberCursor(s);
  checkFlowControl(s);
  s.state.typedKeys = s.platform.keyboard().poll();
  if (s.state.typedKeys.size() < 2) return true;
  dispatchKey(s);
  return false;
}

// One record of a paced transmission (the record after transmitRecord).  True when
// the next record follows at once; false when the transmission ended or a
// key's command ran.
bool transmitNextPacedRecord(Session& s) {
  TransferState& t = s.transfer;
  const long r = ++t.transmitRecord;
  if (recordStart(r + 1) >= t.transmitFileLength) {
    sendLastPacedRecord(s, r);
    return false;
  }
  const uint64_t left = t.transmitFileLength - recordStart(r + 1);
  s.console().locate(25, kProgressCol);
  s.console().write(
      progressFor(t, static_cast<double>(left) / static_cast<double>(t.transmitFileLength), true));
  const std::string record = records(s).readRecord(r);
  core::restoreCursor(s);
  sendPacedRecord(s, record);
  if (t.commandPending) {
    t.commandPending = false;
    dispatchKey(s);
    return false;
  }
  return lookBetweenSteps(s);
}

// One step of a text or binary transmission: while less than a batch is
// staged the next record is staged, otherwise a piece of the staged bytes
// goes out; then the line and the keyboard are looked at.  True when the
// next step follows at once; false when the transmission ended or a key's
// command ran.
bool transmitStep(Session& s) {
  TransferState& t = s.transfer;
  if (!t.lastStaged && t.staged.size() < lineBatch(s)) {
    stageRecord(s, ++t.transmitRecord);
  } else {
    writePiece(s);
  }
  if (t.lastStaged && t.staged.empty()) {
    platform::SerialPort& port = s.serial();
    while (port.isOpen() && port.waiting() > 0) port.read(port.waiting());
    endTransmit(s);
    return false;
  }
  return lookBetweenSteps(s);
}

bool transmitNextRecord(Session& s) {
  return s.transfer.transmitKind == TransferKind::paced ? transmitNextPacedRecord(s) : transmitStep(s);
}

}  // namespace

void startTransmit(Session& s) {
  core::TerminalState& st = s.state;
  TransferState& t = s.transfer;
  if (s.switches.transmitOn) {
    // The variant edition ends a transmission with Alt-T only; PgUp does nothing then.
    if (editions::kVariant && st.typedKeys == std::string{'\0', static_cast<char>(kPgUp)}) return;
    terminateTransmit(s);
    return;
  }
  s.transfer.transmitKind = TransferKind::text;
  core::beep(s);
  core::newLine(s);
  core::showLine(s, "===TRANSMIT A FILE===");
  if (!promptFileSpec(s, FileCommand::transmit)) return;
  if (s.workFile) {
    auto f = std::move(s.workFile);
    f->close();
  }
  s.transmitRecords.reset();
  {
    errors::PlaceGuard guard(errors::Place::command);
    records(s);
  }
  // A key held over from a pacing wait of an earlier transmission is dropped.
  t.commandPending = false;
  t.staged.clear();
  t.lastStaged = false;
  t.progressShown.clear();
  t.xoffHold = false;
  const bool xmodem = s.transfer.transmitKind == TransferKind::xmodem;
  const char* label = xmodem                                           ? "  # of blocks:"
                      : s.transfer.transmitKind == TransferKind::paced ? "  percent remain:"
                                                                       : "   min. remain:";
  s.transfer.transmitStatusText =
      " Transmitting " + t.lastTransmitSpec +
      (editions::kVariant ? " (ALT-T to terminate)" : " (ALT-T or PgUp to Terminate)") + label;
  core::showStatusNotice(s, s.transfer.transmitStatusText);
  const uint64_t length = s.platform.files().size(t.transmitFileName);
  if (xmodem) {
    core::rememberCursor(s);
    core::writeAt(s, 25, kProgressCol, core::numberText(static_cast<long>((length + kRecord - 1) / kRecord)));
    core::restoreCursor(s);
  } else if (s.switches.messagesOn) {
    s.serial().write(std::string(1, core::CR) + "0 '===START OF FILE===" + core::BEL + core::CR);
  }
  s.switches.transmitOn = true;
  t.transmitFileLength = length;
  if (xmodem) {
    const XmodemEnd end = xmodemTransmit(s, *s.transmitRecords, length);
    if (s.transmitRecords) {
      auto f = std::move(s.transmitRecords);
      f->close();
    }
    if (end == XmodemEnd::done)
      endTransmit(s);
    else
      terminateTransmit(s);
    return;
  }
  if (s.transfer.transmitKind == TransferKind::binary) core::showLine(s, "(sending file as binary...)");
  t.bytesPerMinute = settings::readNumber(s.applied.commParams.baud) * 6;
  t.transmitRecord = 0;
  core::rememberCursor(s);
  // The terminal loop goes on with the first record (transmitPass).
}

void endTransmit(Session& s) {
  s.switches.transmitOn = false;
  s.transfer.transmitKind = TransferKind::text;
  core::beep(s);
  core::newLine(s);
  core::programLineControl(s);
  core::showLine(s, "===END OF FILE " + s.transfer.transmitFileName + "===");
  transfer::restoreWorkFile(s);
  core::drawStatusRow(s);
  if (s.switches.messagesOn) s.serial().write(std::string("65529 '===END OF FILE===") + core::BEL + core::CR);
}

void terminateTransmit(Session& s) {
  s.transfer.staged.clear();  // what the line has not taken yet is not sent
  s.switches.transmitOn = false;
  s.transfer.transmitKind = TransferKind::text;
  core::programLineControl(s);
  core::beep(s);
  core::newLine(s);
  core::showLine(s, "===TRANSMISSION OF FILE " + s.transfer.transmitFileName + " TERMINATED===");
  transfer::restoreWorkFile(s);
  core::drawStatusRow(s);
  if (s.switches.messagesOn) {
    // The two parts of the message, then blanks to the next 14-column print
    // zone counted from the carriage return (38 characters: four blanks).
    std::string text = "===TRANSMISSION OF FILE  TERMINATED===";
    text.resize((text.size() / 14 + 1) * 14, ' ');
    s.serial().write(std::string(1, core::CR) + text + core::BEL + core::CR);
  }
}

namespace {

// `v` with `decimals` digits after the point, as printf's "%.Nf" spells it
// (the exact value correctly rounded), without printf's cost: the progress
// is written for every record.
std::string fixedText(double v, int decimals) {
  char buf[64];
  if (std::isfinite(v) && std::fabs(v) < 1e15) {
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec == std::errc()) return std::string(buf, r.ptr);
  }
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

std::string progressText(double value, bool fraction) {
  if (fraction) {
    const double v = std::round(value * 100) / 100;
    if (v < 1 && v >= 0) return fixedText(v, 2).substr(1);  // ".##": no digit before the point
    return "%" + fixedText(v, 2);
  }
  const double v = std::round(value * 10) / 10;
  if (v < 999.95 && v > -99.95) {
    std::string text = fixedText(v, 1);
    if (text.size() < 5) text.insert(0, 5 - text.size(), ' ');
    return text;
  }
  return "%" + fixedText(v, 1);
}

std::string lastRecordBytes(std::string_view record, uint64_t recordStart, uint64_t fileLength, bool binary) {
  const uint64_t left = fileLength > recordStart ? fileLength - recordStart : 0;
  std::string out(record.substr(0, static_cast<size_t>(std::min<uint64_t>(left, record.size()))));
  if (!binary) {
    const size_t z = out.find(core::EOF_MARK);
    if (z != std::string::npos) out.resize(z);
  }
  return out;
}

std::string gatheredText(std::string text) {
  if (text.size() > kGatherLimit) text.resize(kGatherLimit);
  if (text.empty()) return std::string(1, '\0');
  if (text.size() > kGatherMax) return "";
  return text;
}

void transmitPass(Session& s) {
  if (!s.switches.transmitOn) return;
  if (s.transfer.transmitKind == TransferKind::xmodem) {
    // An XMODEM transmission runs inside its command; one left running ends here.
    transfer::terminateTransmit(s);
    return;
  }
  while (s.switches.transmitOn && transfer::transmitNextRecord(s)) {
  }
}

// The printer is a device of its own here, so the work slot only ever holds
// a file: the viewed or deleted one is closed, and a running transmission
// keeps (or gets back) its file.
void restoreWorkFile(Session& s) {
  core::closeQuietly(s.workFile);
  if (!s.switches.transmitOn) {
    if (s.transmitRecords) {
      auto f = std::move(s.transmitRecords);
      f->close();
    }
    return;
  }
  transfer::records(s);
}

}  // namespace transfer
