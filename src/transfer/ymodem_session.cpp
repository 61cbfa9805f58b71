// The extras menu's batch and 1K transfers on the line.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/line_input.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/state.h"
#include "core/status_row.h"
#include "core/text.h"
#include "errors/place_guard.h"
#include "platform/error.h"
#include "platform/files/file_system.h"
#include "platform/keyboard/scan_codes.h"
#include "transfer/download_names.h"
#include "transfer/xmodem_line.h"
#include "transfer/ymodem.h"
#include "transfer/ymodem_protocol.h"

namespace transfer {

namespace {

using core::Session;
using ymodem::Event;

constexpr int kMaxSpec = 128;
// Bytes left free on the drive: a receive stops short of them.
constexpr uint64_t kFreeReserve = 8192;
// The progress line is redrawn at most this often.
constexpr platform::Micros kRedraw{250'000};
constexpr int kLineWidth = 79;
// How long a receiver's request shown by the terminal still starts a send.
constexpr platform::Micros kRecentRequest{15'000'000};

platform::Micros millis(int ms) { return platform::Micros(static_cast<long long>(ms) * 1000); }

bool isCancelKey(const std::string& key) {
  return key == std::string(1, core::ESC) ||
         key == std::string{'\0', static_cast<char>(platform::scan::kAltR)};
}

char driveOf(const Session& s) { return s.applied.loggedDrive.empty() ? 'B' : s.applied.loggedDrive[0]; }

// "   specification:" and the answer, in capitals; "" when the user gives
// none (Enter or Esc on an empty answer).  A function key or Alt key enters
// its string as the answer's start.
std::string askSpecification(Session& s) {
  s.console().write("   specification:");
  std::string start;
  for (;;) {
    const std::string key = s.platform.waitKey();
    if (key.size() == 1 && (key[0] == core::CR || key[0] == core::ESC || key[0] == core::BS)) {
      core::newLine(s);
      return "";
    }
    if (key.size() == 2 && key[0] == '\0') {
      if (s.links.macroKeyText && s.links.macroKeyText(s, static_cast<unsigned char>(key[1]), start)) break;
      core::beep(s);
      continue;
    }
    start = key.substr(0, 1);
    break;
  }
  if (start.size() > kMaxSpec) start.resize(kMaxSpec);
  s.console().write(start);
  std::string answer = core::toCapitals(core::lineInput(s, kMaxSpec, start, std::string(1, core::ESC)));
  core::newLine(s);
  while (!answer.empty() && answer.back() == ' ') answer.pop_back();
  while (!answer.empty() && answer.front() == ' ') answer.erase(0, 1);
  return answer;
}

// A file specification split into its drive, the directory part (DOS
// spelling, with the drive) and the name.
struct Spec {
  char drive;
  std::string prefix;  // "B:" or "B:\DIR\"
  std::string name;
};

Spec splitSpec(const Session& s, const std::string& answer) {
  std::string full = answer;
  if (full.size() < 2 || full[1] != ':') full = std::string(1, driveOf(s)) + ":" + full;
  const size_t cut = full.find_last_of("\\:");
  return {full[0], full.substr(0, cut + 1), full.substr(cut + 1)};
}

// One file's progress line, redrawn in place.
class Progress {
 public:
  Progress(Session& s, std::string title) : s_(s), title_(std::move(title)) {}

  void begin(const std::string& name) {
    if (s_.console().col() != 1) core::newLine(s_);
    row_ = s_.console().row();
    name_ = name;
    start_ = s_.platform.clock().now();
    active_ = true;
    draw(0, 0, true);
  }
  bool active() const { return active_; }

  void draw(uint64_t bytes, int errors, bool force = false) {
    if (!active_) return;
    const platform::Micros now = s_.platform.clock().now();
    if (!force && now - drawn_ < kRedraw) return;
    drawn_ = now;
    std::string text = line(bytes, errors);
    text.resize(kLineWidth, ' ');
    core::writeAt(s_, row_, 1, text);
    s_.console().locate(row_, 1);
  }

  // The last state of the line with its ending, and a new line under it.
  void end(uint64_t bytes, int errors, const std::string& ending) {
    if (!active_) {
      core::showLine(s_, title_ + " " + ending);
      return;
    }
    core::writeAt(s_, row_, 1, std::string(kLineWidth, ' '));
    s_.console().locate(row_, 1);
    core::showLine(s_, line(bytes, errors) + " " + ending);
    active_ = false;
  }

 private:
  std::string line(uint64_t bytes, int errors) const {
    const long long elapsed = (s_.platform.clock().now() - start_).count();
    const uint64_t rate = elapsed > 0 ? static_cast<uint64_t>(static_cast<double>(bytes) * 1e6 / elapsed) : 0;
    const std::string figures = "  " + std::to_string(bytes) + " bytes  " + std::to_string(rate) + " B/s  " +
                                std::to_string(errors) + " errors";
    std::string name = name_;
    const size_t room =
        kLineWidth - std::min<size_t>(kLineWidth - 8, title_.size() + 1 + figures.size() + 10);
    if (name.size() > room) name = name.substr(0, room - 3) + "...";
    return title_ + " " + name + figures;
  }

  Session& s_;
  std::string title_;
  std::string name_;
  int row_ = 1;
  bool active_ = false;
  platform::Micros start_{0};
  platform::Micros drawn_{0};
};

// After a cancel the peer's last block may still be on its way: it is read
// and dropped until the line is quiet (a few seconds at most), so that it
// does not reach the screen as text.
void drain(XmodemLine& line) {
  const platform::Micros until = line.now() + millis(ymodem::kDrainMs);
  while (!line.quietFor(millis(ymodem::kPurgeMs * 2)) && line.now() < until) line.flushLine();
  line.flushLine();
}

// The ending of a transfer: one that failed (or never saw its end) beeps and
// leaves its reason on the progress line; "===Proceed ..." follows.  True
// when it went well.
template <class Machine>
bool showEnding(core::Session& s, Progress& progress, const Machine& m, const std::string& failure,
                bool sawEnd) {
  const bool ok = failure.empty() && sawEnd;
  if (!ok) {
    core::beep(s);
    progress.end(m.fileBytes(), m.errors(), "FAILED: " + (failure.empty() ? std::string("ended") : failure));
  }
  core::showLine(s, core::kProceedText);
  return ok;
}

// Runs a machine on the line until it is finished: what it sends goes out,
// what arrives goes in, a silence of its time-out is a time-out, a cancel
// key cancels.  `onEvents` carries out what the machine reports (and may
// cancel it).  A failure of the line ends it: the cancel is tried, and the
// reason returned ("" when the machine ended by itself).
template <class Machine, class OnEvents>
std::string runMachine(XmodemLine& line, Machine& m, Progress& progress, OnEvents onEvents) {
  try {
    errors::PlaceGuard guard(errors::Place::command);
    platform::Micros due = line.now() + millis(m.timeoutMs());
    bool cancelled = false;
    for (;;) {
      auto sendOutput = [&] {
        std::string out = m.takeOutput();
        if (out.empty()) return;
        if (out.ends_with(ymodem::kCancel)) cancelled = true;
        line.send(out);
      };
      // Carrying out an event may cancel the machine, which reports that too.
      for (std::vector<Event> events = m.takeEvents(); !events.empty(); events = m.takeEvents()) {
        sendOutput();
        onEvents(std::move(events));
      }
      sendOutput();
      if (m.finished()) {
        if (cancelled) drain(line);
        return "";
      }
      progress.draw(m.fileBytes(), m.errors());
      line.waitForLineKeyOrUntil(due);
      if (isCancelKey(line.nextKey())) {
        m.cancel("cancelled");
        continue;
      }
      if (const int n = line.waiting(); n > 0) {
        m.onBytes(line.read(n));
        due = line.now() + millis(m.timeoutMs());
      } else if (line.now() >= due) {
        m.onTimeout();
        due = line.now() + millis(m.timeoutMs());
      }
    }
  } catch (const platform::PlatformError& e) {
    (void)errors::takeFailurePlace(errors::Place::command);
    try {
      line.send(ymodem::kCancel);
    } catch (const platform::PlatformError&) {
    }
    return std::string("line lost (") + e.what() + ")";
  }
}

// What a file-system failure is called on the progress line.
std::string fileFailure(const platform::PlatformError& e) {
  if (e.code() == platform::err::kDiskFull) return "disk full";
  return platform::errorText(e.code());
}

// The line is 8N1 and a signal sends the cancel while a transfer runs.
class LineTaken {
 public:
  explicit LineTaken(Session& s) : s_(s), cancelOnSignal_(s) {
    errors::PlaceGuard guard(errors::Place::command);
    switchLineTo8N1(s_);
  }
  ~LineTaken() { restoreLineFormat(s_); }
  LineTaken(const LineTaken&) = delete;
  LineTaken& operator=(const LineTaken&) = delete;

 private:
  Session& s_;
  CancelOnSignal cancelOnSignal_;
};

// Receives a batch (YMODEM) or one file named `single` (XMODEM-CRC) into
// `drive`'s current directory.
bool receiveFiles(Session& s, bool batch, char drive, const std::string& single) {
  const std::string title = batch ? "YMODEM receive" : "XMODEM-CRC receive";
  platform::FileSystem& fs = s.platform.files();
  Progress progress(s, title);
  ymodem::Receiver m(batch);
  std::unique_ptr<platform::OutputFile> out;
  std::string failure;
  bool sawEnd = false;
  core::showLine(s, title + ": waiting for the sender  (Esc cancels)");
  try {
    const LineTaken taken(s);
    XmodemLine line(s);
    line.flushLine();
    m.start();
    auto onEvents = [&](std::vector<Event> events) {
      for (Event& e : events) {
        try {
          switch (e.kind) {
            case Event::Kind::fileStart: {
              const std::string offered = batch ? e.header.name : single;
              DownloadTarget target = chooseDownloadTarget(fs, drive, offered, e.header.length, false);
              if (!target.notice.empty()) {
                if (s.console().col() != 1) core::newLine(s);
                core::showLine(s, target.notice);
              }
              progress.begin(target.name);
              out = openDownloadTarget(fs, drive, target);
              break;
            }
            case Event::Kind::data:
              if (!out) break;
              if (fs.freeBytes(drive) < e.text.size() + kFreeReserve) {
                m.cancel("disk full");
                break;
              }
              out->write(e.text);
              break;
            case Event::Kind::fileEnd:
              if (out) out->closeWithoutMark();
              out.reset();
              progress.end(e.bytes, m.errors(), "complete");
              break;
            case Event::Kind::batchEnd:
              sawEnd = true;
              break;
            case Event::Kind::failed:
              failure = e.text;
              break;
          }
        } catch (const platform::PlatformError& err) {
          (void)errors::takeFailurePlace(errors::Place::command);
          m.cancel(fileFailure(err));
        }
      }
    };
    const std::string lost = runMachine(line, m, progress, onEvents);
    if (!lost.empty()) failure = lost;
  } catch (const platform::PlatformError& e) {
    (void)errors::takeFailurePlace(errors::Place::command);
    failure = fileFailure(e);
  }
  core::closeQuietly(out);  // a download closes without an end mark
  return showEnding(s, progress, m, failure, sawEnd);
}

// A file of a send: its DOS name and the name the receiver is told.
struct Outgoing {
  std::string dosName;
  std::string name;
  uint64_t length;
};

// A receiver may have asked before the user chose the send: its lone "C" or
// its NAK reached the terminal a moment ago.  When nothing newer waits, that
// request starts the send at once rather than after the receiver's next one
// (which may be many seconds away).
void takeEarlyRequest(Session& s, XmodemLine& line, ymodem::Sender& m) {
  const long long now = line.now().count();
  auto recent = [&](long long at) { return at >= 0 && now - at <= kRecentRequest.count(); };
  if (line.waiting() == 0) {
    if (recent(s.transfer.crcRequestBlockAt))
      m.onBytes(std::string(1, kCrcRequest));
    else if (recent(s.transfer.nakEndedBlockAt))
      m.onBytes(std::string(1, core::NAK));
  }
  s.transfer.crcRequestBlockAt = -1;
  s.transfer.nakEndedBlockAt = -1;
}

// Sends the files (YMODEM: all of them; XMODEM-1K: the one).
bool sendFiles(Session& s, bool batch, const std::vector<Outgoing>& files) {
  const std::string title = batch ? "YMODEM send" : "XMODEM-1K send";
  platform::FileSystem& fs = s.platform.files();
  Progress progress(s, title);
  size_t next = 0;
  std::unique_ptr<platform::InputFile> in;
  std::string readFailure;
  auto nextFile = [&]() -> std::optional<ymodem::SendFile> {
    if (in) in->close();
    in.reset();
    if (next >= files.size()) return std::nullopt;
    const Outgoing& f = files[next++];
    in = fs.openInput(f.dosName);
    return ymodem::SendFile{f.name, f.length};
  };
  auto read = [&](size_t n) -> std::string {
    if (!in) return "";
    try {
      return in->readBytes(n);
    } catch (const platform::PlatformError& e) {
      (void)errors::takeFailurePlace(errors::Place::command);
      readFailure = fileFailure(e);
      return "";
    }
  };
  if (!batch) nextFile();
  ymodem::Sender m(batch, nextFile, read);
  std::string failure;
  bool sawEnd = false;
  core::showLine(s, title + ": waiting for the receiver  (Esc cancels)");
  try {
    const LineTaken taken(s);
    XmodemLine line(s);
    size_t shown = 0;
    if (!batch) {
      progress.begin(files[0].name);
      shown = 1;
    }
    takeEarlyRequest(s, line, m);
    auto onEvents = [&](std::vector<Event> events) {
      for (Event& e : events) {
        switch (e.kind) {
          case Event::Kind::fileStart:
            progress.begin(files[shown++].name);
            break;
          case Event::Kind::fileEnd:
            progress.end(e.bytes, m.errors(), e.text.empty() ? "complete" : "complete (" + e.text + ")");
            break;
          case Event::Kind::batchEnd:
            sawEnd = true;
            break;
          case Event::Kind::failed:
            failure = e.text;
            break;
          case Event::Kind::data:
            break;
        }
      }
      if (!readFailure.empty() && !m.finished()) m.cancel(readFailure);
    };

    const std::string lost = runMachine(line, m, progress, onEvents);
    if (!lost.empty()) failure = lost;
  } catch (const platform::PlatformError& e) {
    (void)errors::takeFailurePlace(errors::Place::command);
    failure = fileFailure(e);
  }
  core::closeQuietly(in);
  return showEnding(s, progress, m, failure, sawEnd);
}

// The files a specification names (regular files only), or a reason none is sent.
std::vector<Outgoing> filesOf(Session& s, const std::string& answer, std::string& why) {
  const Spec spec = splitSpec(s, answer);
  std::vector<Outgoing> out;
  try {
    errors::PlaceGuard guard(errors::Place::command);
    for (const platform::DirEntry& e : s.platform.files().list(spec.prefix + spec.name)) {
      if (e.isDirectory) continue;
      out.push_back({spec.prefix + e.name, e.name, e.size});
    }
  } catch (const platform::PlatformError& e) {
    (void)errors::takeFailurePlace(errors::Place::command);
    why = platform::errorText(e.code());
    return {};
  }
  if (out.empty()) why = "no file matches";
  return out;
}

void cancelled(Session& s) {
  core::beep(s);
  core::showLine(s, "===CANCELLED===");
}

void send(Session& s, bool batch) {
  const std::string title = batch ? "YMODEM send" : "XMODEM-1K send";
  core::showLine(s, batch ? "===SEND FILES WITH YMODEM===" : "===SEND A FILE WITH XMODEM-1K===");
  const std::string answer = askSpecification(s);
  if (answer.empty()) return cancelled(s);
  std::string why;
  const std::vector<Outgoing> files = filesOf(s, answer, why);
  if (files.empty() || (!batch && files.size() > 1)) {
    core::beep(s);
    if (why.empty()) why = std::to_string(files.size()) + " files match (XMODEM-1K sends one)";
    core::showLine(s, title + " " + answer + " FAILED: " + why);
    core::showLine(s, core::kProceedText);
    return;
  }
  sendFiles(s, batch, files);
}

}  // namespace

void ymodemReceive(Session& s) {
  core::showLine(s, "===RECEIVE FILES WITH YMODEM===");
  receiveFiles(s, true, driveOf(s), "");
}

void xmodemCrcReceive(Session& s) {
  core::showLine(s, "===RECEIVE A FILE WITH XMODEM-CRC===");
  const std::string answer = askSpecification(s);
  if (answer.empty()) return cancelled(s);
  const Spec spec = splitSpec(s, answer);
  if (!s.platform.files().driveExists(spec.drive)) {
    core::beep(s);
    core::showLine(s, "XMODEM-CRC receive " + answer + " FAILED: no drive " + spec.drive + ":");
    core::showLine(s, core::kProceedText);
    return;
  }
  // Only the name is kept: the file goes into the drive's current directory.
  receiveFiles(s, false, spec.drive, spec.prefix.substr(2) + spec.name);
}

void ymodemSend(Session& s) { send(s, true); }

bool xmodem1kSendFile(Session& s, const std::string& dosName) {
  std::string why;
  const std::vector<Outgoing> files = filesOf(s, dosName, why);
  return files.size() == 1 && sendFiles(s, false, files);
}

bool xmodemCrcReceiveFile(Session& s, const std::string& answer) {
  const Spec spec = splitSpec(s, answer);
  return receiveFiles(s, false, spec.drive, spec.prefix.substr(2) + spec.name);
}

void xmodem1kSend(Session& s) { send(s, false); }

void runExtraTransfer(Session& s, core::ExtraTransfer which) {
  switch (which) {
    case core::ExtraTransfer::ymodemReceive:
      return ymodemReceive(s);
    case core::ExtraTransfer::ymodemSend:
      return ymodemSend(s);
    case core::ExtraTransfer::xmodemCrcReceive:
      return xmodemCrcReceive(s);
    case core::ExtraTransfer::xmodem1kSend:
      return xmodem1kSend(s);
  }
}

}  // namespace transfer
