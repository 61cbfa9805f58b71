// ZMODEM on the line (see zmodem_session.h).
#include "transfer/zmodem_session.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/flow_control.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/text.h"
#include "platform/error.h"
#include "platform/files/file_system.h"
#include "platform/keyboard/scan_codes.h"
#include "transfer/download_names.h"
#include "transfer/xmodem_line.h"
#include "transfer/zmodem_protocol.h"

namespace transfer {

namespace {

using platform::Micros;
namespace zm = zmodem;

// A silent line is asked again after this long.
constexpr Micros kSilence{10'000'000};
// What a single read of the line takes at most.
constexpr size_t kReadChunk = 64 * 1024;
// Room left on the drive that a download never takes.
constexpr uint64_t kReserve = 64 * 1024;
// The progress line is drawn again at most this often.
constexpr Micros kRedraw{250'000};
// After a cancel, the line is drained until it is quiet this long ...
constexpr Micros kDrainQuiet{500'000};
// ... or for at most this long.
constexpr Micros kDrainLimit{3'000'000};
// How long the sender's "OO" is waited for.
constexpr Micros kOverAndOut{1'000'000};
// The longest name shown on a progress line.
constexpr size_t kShownName = 30;
// The longest answer to the file question.
constexpr size_t kMaxSpec = 64;

bool isCancelKey(const std::string& key) {
  if (key == std::string(1, core::ESC)) return true;
  return key.size() == 2 && key[0] == '\0' && static_cast<unsigned char>(key[1]) == platform::scan::kAltR;
}

// While it lives, a signal that ends the process sends the protocol's cancel.
class CancelOnSignalZ {
 public:
  explicit CancelOnSignalZ(core::Session& s) : s_(s) { s_.serial().setSignalFarewell(zm::cancelSequence()); }
  ~CancelOnSignalZ() { s_.serial().setSignalFarewell(""); }
  CancelOnSignalZ(const CancelOnSignalZ&) = delete;
  CancelOnSignalZ& operator=(const CancelOnSignalZ&) = delete;

 private:
  core::Session& s_;
};

// One file's line on the screen, drawn again in place as the file goes on.
class ProgressLine {
 public:
  ProgressLine(core::Session& s, std::string_view verb, std::string name, uint64_t startAt)
      : s_(s), verb_(verb), name_(std::move(name)), startAt_(startAt), bytes_(startAt) {
    if (s_.console().col() != 1) core::newLine(s_);
    row_ = s_.console().row();
    started_ = s_.platform.clock().now();
    draw();
  }

  void update(uint64_t bytes, int errors) {
    bytes_ = bytes;
    errors_ = errors;
    const Micros now = s_.platform.clock().now();
    if (now - drawn_ < kRedraw) return;
    draw();
  }

  // The last drawing with its ending, whole (going on in the next row when
  // it is long); the cursor goes to the next line.
  void end(uint64_t bytes, int errors, std::string_view ending) {
    bytes_ = bytes;
    errors_ = errors;
    std::string text = this->text() + "  " + std::string(ending);
    s_.console().locate(row_, 1);
    core::showLine(s_, padded(std::move(text)));
  }

 private:
  std::string text() {
    drawn_ = s_.platform.clock().now();
    const auto micros = static_cast<uint64_t>(std::max<int64_t>((drawn_ - started_).count(), 1));
    const uint64_t moved = bytes_ > startAt_ ? bytes_ - startAt_ : 0;
    const uint64_t rate = moved * 1'000'000 / std::max<uint64_t>(micros, 1000);
    return zmodemProgressText(verb_, name_, bytes_, rate, errors_);
  }

  // What the row held before (text the remote sent, a longer drawing) is blanked.
  static std::string padded(std::string text) {
    if (text.size() < 79) text.resize(79, ' ');
    return text;
  }

  void draw() {
    std::string text = this->text();
    if (text.size() > 79) text.resize(79);
    const size_t shown = text.size();
    core::writeAt(s_, row_, 1, padded(std::move(text)));
    s_.console().locate(row_, static_cast<int>(shown) + 1);
  }

  core::Session& s_;
  std::string verb_;
  std::string name_;
  uint64_t startAt_;
  uint64_t bytes_;
  int errors_ = 0;
  int row_ = 1;
  Micros started_{0};
  Micros drawn_{0};
};

// How much of what came after a session's last header is that header's line end.
size_t lineEndLength(std::string_view rest) {
  size_t i = 0;
  while (i < rest.size() && (rest[i] == '\r' || rest[i] == '\n' || rest[i] == '\x8A' || rest[i] == '\x11'))
    ++i;
  return i;
}

size_t afterLineEnd(std::string_view rest) { return rest.size() - lineEndLength(rest); }

// Drops the end of the last header and the "OO" from what came after a
// session; the rest is the remote's text.
std::string afterSession(std::string rest) {
  size_t i = lineEndLength(rest);
  for (int o = 0; o < 2 && i < rest.size() && rest[i] == 'O'; ++o) ++i;
  return rest.substr(i);
}

// What both directions share: the line with its waits and keys, the
// format switch, the cancel on a signal.
class ZmodemLink {
 public:
  explicit ZmodemLink(core::Session& s) : s_(s), line_(s), cancelOnSignal_(s) {
    switchLineTo8N1(s_);
    // A remote the terminal held (its receive buffer filling) may go on: the
    // transfer reads everything as it comes.
    core::releaseRemote(s_);
    lastHeard_ = line_.now();
  }
  ~ZmodemLink() { restoreLineFormat(s_); }
  ZmodemLink(const ZmodemLink&) = delete;
  ZmodemLink& operator=(const ZmodemLink&) = delete;

  void send(std::string_view bytes) {
    if (!bytes.empty()) line_.send(bytes);
  }

  // Reads what came (waiting for it, for a key or for the silence to run
  // out when `wait`); sets `cancelled` when a cancel key was pressed.
  std::string read(bool wait) {
    std::string in;
    if (wait) line_.waitForLineKeyOrUntil(lastHeard_ + kSilence);
    line_.readAvailable(in, kReadChunk);
    for (std::string key = line_.takeKeyPressed(); !key.empty(); key = line_.takeKeyPressed())
      if (isCancelKey(key)) cancelled = true;
    if (!in.empty())
      lastHeard_ = line_.now();
    else if (s_.serial().connectionEnded())
      lost = true;
    return in;
  }

  // True once when the line has been silent for the silence's length.
  bool silent() {
    if (line_.now() < lastHeard_ + kSilence) return false;
    lastHeard_ = line_.now();
    return true;
  }

  // Reads and drops what the peer still sends after a cancel.
  void drain() {
    const Micros limit = line_.now() + kDrainLimit;
    while (line_.now() < limit && !line_.quietFor(kDrainQuiet)) {
      std::string dropped;
      line_.readAvailable(dropped, kReadChunk);
    }
  }

  // The sender's "OO" after the session: `rest` (what came after the last
  // header) and what the line brings until two characters past the
  // header's line end are in, or a while has passed; returns what follows
  // the "OO", text for the terminal.
  std::string overAndOut(std::string rest) {
    const Micros limit = line_.now() + kOverAndOut;
    while (afterLineEnd(rest) < 2 && line_.now() < limit && !line_.quietFor(limit - line_.now()))
      line_.readAvailable(rest, kReadChunk);
    return afterSession(std::move(rest));
  }

  bool cancelled = false;
  bool lost = false;  // the remote closed the connection

 private:
  core::Session& s_;
  XmodemLine line_;
  CancelOnSignalZ cancelOnSignal_;
  Micros lastHeard_{0};
};

std::string shownName(std::string_view name) {
  std::string out(name.substr(0, kShownName));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = '_';
  return out;
}

// ---- receive ----

class Receive {
 public:
  Receive(core::Session& s, std::string_view start)
      : s_(s),
        fs_(s.platform.files()),
        start_(start),
        drive_(s.applied.loggedDrive.empty() ? 'B' : static_cast<char>(s.applied.loggedDrive[0] & ~0x20)) {}

  std::string run() {
    std::optional<ZmodemLink> link;
    std::string leftover;
    try {
      link.emplace(s_);
      rx_.feed(start_);
      while (!rx_.finished()) {
        handleEvents();
        link->send(rx_.takeOutput());
        if (rx_.finished()) break;
        const std::string in = link->read(true);
        if (link->cancelled || link->lost) {
          rx_.cancel();
          why_ = link->cancelled ? "cancelled" : "line lost";
          break;
        }
        if (!in.empty())
          rx_.feed(in);
        else if (link->silent())
          rx_.timeout();
      }
      link->send(rx_.takeOutput());
      handleEvents();
      if (done_) {
        leftover = link->overAndOut(rx_.takeUnread());
      } else {
        link->drain();
      }
    } catch (const platform::PlatformError& e) {
      lineFailure(e, link);
    }
    closeFile();
    if (!done_) failed(why_.empty() ? rx_.reason() : why_);
    return leftover;
  }

 private:
  void handleEvents() {
    while (const std::optional<zm::ZmodemReceiver::Event> e = rx_.nextEvent()) {
      // Once this side has stopped (a full disk), what the sender sent meanwhile counts for nothing.
      if (stopped_) continue;
      switch (*e) {
        case zm::ZmodemReceiver::Event::fileOffered:
          offered();
          break;
        case zm::ZmodemReceiver::Event::data:
          write(rx_.takeData());
          break;
        case zm::ZmodemReceiver::Event::fileDone:
          write(rx_.takeData());
          closeFile();
          if (progress_) progress_->end(rx_.position(), rx_.errors(), "complete");
          progress_.reset();
          break;
        case zm::ZmodemReceiver::Event::sessionDone:
          done_ = true;
          break;
        case zm::ZmodemReceiver::Event::cancelled:
        case zm::ZmodemReceiver::Event::failed:
          if (why_.empty()) why_ = rx_.reason();
          break;
      }
      if (rx_.finished() && !done_ && why_.empty()) why_ = rx_.reason();
    }
  }

  void offered() {
    const zm::FileInfo& info = rx_.offered();
    DownloadTarget target;
    try {
      target = chooseDownloadTarget(fs_, drive_, info.name, info.length, rx_.resumeOffered());
      file_ = openDownloadTarget(fs_, drive_, target);
    } catch (const platform::PlatformError& e) {
      // The file system's text names the file and says why ("cannot create x: Permission denied").
      const std::string what = e.what();
      stop(what.rfind("cannot", 0) == 0
               ? what
               : "cannot create " + shownName(safeDownloadName(info.name).name) + ": " + what);
      return;
    }
    if (!target.notice.empty()) core::showLine(s_, target.notice);
    progress_.emplace(s_, "receive", shownName(target.name), target.resumeAt);
    rx_.acceptFile(target.resumeAt);
  }

  void write(const std::string& data) {
    if (data.empty() || !file_) return;
    const uint64_t room = fs_.freeBytes(drive_);
    if (room < kReserve || room - kReserve < data.size()) return stop("disk full");
    try {
      file_->write(data);
    } catch (const platform::PlatformError& e) {
      return stop(e.code() == platform::err::kDiskFull ? std::string("disk full") : std::string(e.what()));
    }
    if (progress_) progress_->update(rx_.position(), rx_.errors());
  }

  // Ends the receive from this side: the cancel goes out.
  void stop(const std::string& why) {
    rx_.cancel();
    why_ = why;
    stopped_ = true;
  }

  void closeFile() {
    if (!file_) return;
    std::unique_ptr<platform::OutputFile> file = std::move(file_);
    try {
      file->closeWithoutMark();
    } catch (const platform::PlatformError& e) {
      if (why_.empty()) why_ = e.what();
    }
  }

  void lineFailure(const platform::PlatformError& e, std::optional<ZmodemLink>& link) {
    if (why_.empty()) why_ = std::string("line lost: ") + e.what();
    rx_.cancel();
    try {
      if (link) link->send(rx_.takeOutput());
    } catch (const platform::PlatformError&) {
    }
  }

  void failed(const std::string& why) {
    const std::string ending = "FAILED: " + (why.empty() ? std::string("cancelled") : why);
    if (progress_) {
      progress_->end(rx_.position(), rx_.errors(), ending);
      progress_.reset();
    } else {
      if (s_.console().col() != 1) core::newLine(s_);
      core::showLine(s_, "ZMODEM receive  " + ending);
    }
  }

  core::Session& s_;
  platform::FileSystem& fs_;
  std::string start_;
  char drive_;
  zm::ZmodemReceiver rx_;
  std::unique_ptr<platform::OutputFile> file_;
  std::optional<ProgressLine> progress_;
  std::string why_;
  bool stopped_ = false;
  bool done_ = false;
};

// ---- send ----

// A file read at any position: sequential reads, reopened to go back.
class FileReader {
 public:
  FileReader(platform::FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {
    file_ = fs_.openInput(path_);
  }

  std::string read(uint64_t pos, size_t n) {
    if (pos < at_) {
      file_ = fs_.openInput(path_);
      at_ = 0;
    }
    while (at_ < pos) {
      const std::string skipped = file_->readBytes(static_cast<size_t>(std::min<uint64_t>(pos - at_, 65536)));
      if (skipped.empty()) return {};
      at_ += skipped.size();
    }
    std::string out = file_->readBytes(n);
    at_ += out.size();
    return out;
  }

 private:
  platform::FileSystem& fs_;
  std::string path_;
  std::unique_ptr<platform::InputFile> file_;
  uint64_t at_ = 0;
};

// The file question: "   specification:"; Esc or an empty answer gives "".
std::string askSpecification(core::Session& s) {
  s.console().write("   specification:");
  std::string answer;
  for (;;) {
    const std::string key = s.platform.waitKey();
    if (key == std::string(1, core::ESC)) {
      answer.clear();
      break;
    }
    if (key == std::string(1, core::CR)) break;
    if (key == std::string(1, core::BS)) {
      if (!answer.empty()) {
        answer.pop_back();
        core::eraseLeft(s);
      }
      continue;
    }
    if (key.size() != 1 || static_cast<unsigned char>(key[0]) < 0x20 || answer.size() >= kMaxSpec) {
      core::beep(s);
      continue;
    }
    answer += key;
    s.console().write(key);
  }
  core::newLine(s);
  const size_t first = answer.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  answer = answer.substr(first);
  while (!answer.empty() && answer.back() == ' ') answer.pop_back();
  return answer;
}

struct Upload {
  std::string path;  // as the file system takes it
  std::string name;  // as offered to the receiver
  uint64_t size = 0;
};

class Send {
 public:
  Send(core::Session& s, std::string_view start)
      : s_(s), fs_(s.platform.files()), start_(start), tx_(false) {}

  std::string run() {
    core::showLine(s_, "ZMODEM send: the remote is ready to receive");
    const std::string spec = askSpecification(s_);
    if (!spec.empty()) files_ = matching(spec);
    std::optional<ZmodemLink> link;
    std::string leftover;
    try {
      link.emplace(s_);
      if (files_.empty()) {
        tx_.cancel();
        link->send(tx_.takeOutput());
        link->drain();
        core::showLine(s_, spec.empty() ? std::string("ZMODEM send cancelled")
                                        : "ZMODEM send  FAILED: no file matches " + spec);
        return {};
      }
      tx_.feed(start_);
      while (!tx_.finished()) {
        handleEvents();
        if (tx_.finished()) break;
        tx_.pump();
        link->send(tx_.takeOutput());
        const std::string in = link->read(tx_.waiting());
        if (link->cancelled || link->lost) {
          tx_.cancel();
          why_ = link->cancelled ? "cancelled" : "line lost";
          break;
        }
        if (!in.empty())
          tx_.feed(in);
        else if (tx_.waiting() && link->silent())
          tx_.timeout();
        if (progress_) progress_->update(tx_.position(), tx_.errors());
      }
      link->send(tx_.takeOutput());
      handleEvents();
      if (done_)
        leftover = afterSession(tx_.takeUnread());
      else
        link->drain();
    } catch (const platform::PlatformError& e) {
      if (why_.empty()) why_ = std::string("line lost: ") + e.what();
      tx_.cancel();
      try {
        if (link) link->send(tx_.takeOutput());
      } catch (const platform::PlatformError&) {
      }
    }
    reader_.reset();
    if (!done_) failed(why_.empty() ? tx_.reason() : why_);
    return leftover;
  }

 private:
  // The files a specification names, with the logged drive when it names none.
  std::vector<Upload> matching(const std::string& spec) {
    std::string pattern = spec;
    if (pattern.size() < 2 || pattern[1] != ':') pattern = s_.applied.loggedDrive + pattern;
    const size_t cut = pattern.find_last_of("\\:");
    const std::string prefix = pattern.substr(0, cut + 1);
    std::vector<Upload> out;
    try {
      for (const platform::DirEntry& e : fs_.list(pattern))
        if (!e.isDirectory) out.push_back(Upload{prefix + e.name, e.name, e.size});
    } catch (const platform::PlatformError&) {
    }
    return out;
  }

  void handleEvents() {
    while (const std::optional<zm::ZmodemSender::Event> e = tx_.nextEvent()) {
      switch (*e) {
        case zm::ZmodemSender::Event::ready:
        case zm::ZmodemSender::Event::fileSkipped:
          if (*e == zm::ZmodemSender::Event::fileSkipped) {
            if (progress_)
              progress_->end(tx_.position(), tx_.errors(), "skipped by the receiver");
            else
              core::showLine(
                  s_, "ZMODEM send " + shownName(files_[index_ - 1].name) + "  skipped by the receiver");
            progress_.reset();
          }
          next();
          break;
        case zm::ZmodemSender::Event::fileStarted:
          progress_.emplace(s_, "send", shownName(files_[index_ - 1].name), tx_.startOffset());
          break;
        case zm::ZmodemSender::Event::fileDone:
          if (progress_) progress_->end(tx_.position(), tx_.errors(), "complete");
          progress_.reset();
          next();
          break;
        case zm::ZmodemSender::Event::sessionDone:
          done_ = true;
          break;
        case zm::ZmodemSender::Event::cancelled:
        case zm::ZmodemSender::Event::failed:
          if (why_.empty()) why_ = tx_.reason();
          break;
      }
    }
  }

  // Offers the next file, or ends the batch.
  void next() {
    reader_.reset();
    while (index_ < files_.size()) {
      const Upload& u = files_[index_++];
      try {
        reader_ = std::make_unique<FileReader>(fs_, u.path);
      } catch (const platform::PlatformError& e) {
        core::showLine(s_, "ZMODEM send " + shownName(u.name) + "  FAILED: " + e.what());
        continue;
      }
      zm::FileInfo info;
      info.name = u.name;
      info.length = u.size;
      info.filesLeft = static_cast<int>(files_.size() - index_ + 1);
      for (size_t i = index_ - 1; i < files_.size(); ++i) info.bytesLeft += files_[i].size;
      FileReader* reader = reader_.get();
      tx_.offerFile(info, [reader](uint64_t pos, size_t n) { return reader->read(pos, n); });
      return;
    }
    tx_.finish();
  }

  void failed(const std::string& why) {
    const std::string ending = "FAILED: " + (why.empty() ? std::string("cancelled") : why);
    if (progress_) {
      progress_->end(tx_.position(), tx_.errors(), ending);
      progress_.reset();
    } else {
      if (s_.console().col() != 1) core::newLine(s_);
      core::showLine(s_, "ZMODEM send  " + ending);
    }
  }

  core::Session& s_;
  platform::FileSystem& fs_;
  std::string start_;
  zm::ZmodemSender tx_;
  std::vector<Upload> files_;
  size_t index_ = 0;
  std::unique_ptr<FileReader> reader_;
  std::optional<ProgressLine> progress_;
  std::string why_;
  bool done_ = false;
};

}  // namespace

std::string zmodemProgressText(std::string_view verb, std::string_view name, uint64_t bytes, uint64_t rate,
                               int errors) {
  return "ZMODEM " + std::string(verb) + " " + std::string(name) + "  " + std::to_string(bytes) + " bytes  " +
         std::to_string(rate) + " B/s  " + std::to_string(errors) + " errors";
}

std::string zmodemReceive(core::Session& s, std::string_view start) { return Receive(s, start).run(); }

std::string zmodemSend(core::Session& s, std::string_view start) { return Send(s, start).run(); }

}  // namespace transfer
