// The built-in modem and the direct telnet connection as serial endpoints.
//
// A `ModemEndpoint` joins the Hayes machine to TCP: it feeds the machine what
// the terminal writes, carries out the machine's actions (dial, answer, hang
// up, resume), watches the call and the answer-mode listener, and queues
// what goes each way.  Data model: `toDte_` holds echo, result codes and
// on-line data in the order the terminal must see them; `held_` holds data
// that arrived while the modem was in command state with the call up (given
// after ATO); `toNet_` holds bytes the socket has not taken yet; with pacing,
// `paced_` holds terminal data not yet released at the line speed.  All of it
// is bounded: the socket is not read while the terminal side is full.
// Progress happens whenever the serial port calls in; `waitHints` names the
// descriptors and the next time worth waking for.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/modem/hayes.h"
#include "platform/modem/modem.h"
#include "platform/modem/modem_net.h"
#include "platform/modem/telnet.h"
#include "platform/sound/clock.h"

namespace platform::modem {

namespace {

using std::chrono::milliseconds;

constexpr size_t kDteRoom = 65536;                 // on-line data read ahead for the terminal
constexpr size_t kDteRefill = 4096;                // the peer is read again once less than this waits
constexpr size_t kHeldRoom = 16384;                // data kept while in command state with the call up
constexpr size_t kNetRoom = 65536;                 // unsent bytes before the peer's input is no longer read
constexpr size_t kMaxUnsent = 1 << 20;             // unsent terminal data before a write times out
constexpr Micros kConnectPoll = milliseconds(10);  // how often a connect in progress is looked at
constexpr Micros kSendPoll = milliseconds(50);     // how often a peer that takes no data is tried again
constexpr Micros kTelnetConnectTime = std::chrono::seconds(15);

// Releases bytes at the line speed (ten bits a character), with at most a
// tenth of a second of credit saved up.
class Pacer {
 public:
  void setSpeed(int baud) { charsPerSecond_ = std::max(1, baud / 10); }

  // How many of `wanted` bytes may go at `now`; they are taken from the credit.
  size_t allow(size_t wanted, Micros now) {
    refill(now);
    const auto n = std::min(wanted, static_cast<size_t>(credit_));
    credit_ -= static_cast<double>(n);
    return n;
  }

  // When the next byte may go.
  Micros nextTime(Micros now) const {
    if (credit_ >= 1) return now;
    return last_ + Micros(static_cast<int64_t>((1 - credit_) * 1e6 / charsPerSecond_) + 1);
  }

 private:
  void refill(Micros now) {
    if (now > last_) {
      credit_ = std::min(credit_ + static_cast<double>((now - last_).count()) * charsPerSecond_ / 1e6,
                         std::max(1.0, charsPerSecond_ / 10.0));
    }
    last_ = now;
  }

  int charsPerSecond_ = 30;
  double credit_ = 1;
  Micros last_{0};
};

// Bytes waiting for the terminal.  The port takes them in small pieces (at
// most its free room), so they are taken from the front by moving a mark;
// the bytes before it are dropped when more are added, or all at once.
class DteQueue {
 public:
  size_t size() const { return bytes_.size() - head_; }
  bool empty() const { return size() == 0; }
  void add(std::string_view more) {
    if (more.empty()) return;
    bytes_.erase(0, head_);
    head_ = 0;
    bytes_.append(more);
  }
  void take(std::string& out, size_t n) {
    n = std::min(n, size());
    out.append(bytes_, head_, n);
    head_ += n;
    if (head_ == bytes_.size()) clear();
  }
  void clear() {
    bytes_.clear();
    head_ = 0;
  }
  // How much of the peer's on-line data may be read ahead now: nothing
  // while kDteRefill bytes or more wait, so that under a flood the peer is
  // read in large pieces, not once for every piece the port takes.
  size_t room() const { return size() < kDteRefill ? kDteRoom - size() : 0; }

 private:
  std::string bytes_;
  size_t head_ = 0;  // bytes_ before it were taken
};

// The questions a call being placed asks (a new host key, a password): the
// question goes to the terminal like any modem text, and the answer is read
// from what the terminal sends, up to CR; BS and DEL erase; Esc or Ctrl-C
// abandons.  A secret answer is not echoed, is kept in one buffer reserved
// up front (so no copy is left behind by its growing) and is wiped once
// the call has it.
class QuestionDesk {
 public:
  static constexpr size_t kLongestAnswer = 512;

  QuestionDesk() { answer_.reserve(kLongestAnswer); }
  ~QuestionDesk() { wipeSecret(answer_); }
  QuestionDesk(const QuestionDesk&) = delete;
  QuestionDesk& operator=(const QuestionDesk&) = delete;

  bool open() const { return open_; }
  bool secret() const { return open_ && secret_; }

  // Shows the call's question when it has a new one; true while one is open.
  bool poll(TcpCall& call, DteQueue& toDte) {
    if (open_) return true;
    const CallQuestion* q = call.question();
    if (!q) return false;
    toDte.add((asked_ ? "" : "\r\n") + q->text + q->prompt);
    asked_ = true;
    open_ = true;
    secret_ = q->secret;
    return true;
  }

  enum class Outcome : uint8_t { kTyping, kAnswered, kAbandoned };

  // Takes bytes of the answer from the front of `bytes` (`mask` takes the
  // parity bit off on a line of fewer than eight data bits); `used` tells
  // how many were taken (an abandoning key is not: the caller passes it on).
  Outcome take(std::string_view bytes, TcpCall& call, DteQueue& toDte, bool echo, uint8_t mask,
               size_t& used) {
    used = 0;
    for (const char byte : bytes) {
      const char c = static_cast<char>(static_cast<uint8_t>(byte) & mask);
      if (c == 27 || c == 3) {
        close();
        return Outcome::kAbandoned;
      }
      ++used;
      if (c == '\r') {
        toDte.add("\r\n");
        open_ = false;
        call.answer(answer_);
        wipeSecret(answer_);
        return Outcome::kAnswered;
      }
      if (c == 8 || c == 127) {
        if (answer_.empty()) continue;
        answer_.back() = 0;
        answer_.pop_back();
        if (echo && !secret_) toDte.add("\b \b");
        continue;
      }
      if (c == '\n' || answer_.size() + 1 >= kLongestAnswer) continue;
      answer_ += c;
      if (echo && !secret_) toDte.add(std::string_view(&c, 1));
    }
    return Outcome::kTyping;
  }

  // Forgets the question (the call ended).
  void close() {
    open_ = false;
    wipeSecret(answer_);
  }
  // The next call's first question starts on a line of its own.
  void reset() {
    close();
    asked_ = false;
  }

 private:
  bool open_ = false;
  bool secret_ = false;
  bool asked_ = false;  // a question of this call was shown
  std::string answer_;
};

class ModemEndpoint : public SerialEndpoint {
 public:
  ModemEndpoint(Clock& clock, const OpenSpec& spec, const ModemConfig& config)
      : clock_(clock), hayes_(spec.format.baud), pace_(config.pace) {
    if (!config.listenAddress.empty()) listener_ = sharedTcpListener(config.listenAddress);
    setFormat(spec.format);
  }

  // Online, what the program sends goes to the call as it is (a telnet
  // peer's IAC aside, which the last words never hold); an SSH call's
  // socket carries encrypted packets only.
  int descriptor() const override {
    return call_ && !ssh_ && hayes_.state() == ModemState::kOnline ? call_->fd() : -1;
  }

  // A question of the call wants a secret: the terminal must not echo what is typed.
  bool secretWanted() const override { return desk_.secret(); }
  bool answerWanted() const override { return desk_.open(); }

  void setFormat(const LineFormat& format) override {
    dataMask_ = format.dataBits < 8 ? 0x7F : 0xFF;
    hayes_.setLineSpeed(format.baud);
    rxPacer_.setSpeed(format.baud);
    txPacer_.setSpeed(format.baud);
  }

  // A break on line goes to a telnet peer as IAC BRK; a plain peer gets nothing.
  void setBreak(bool on) override {
    progress();
    if (on && call_ && hayes_.callUp() && telnet_) {
      toNet_ += telnet_->breakSignal();
      call_->send(toNet_);
    }
  }

  void write(std::string_view bytes) override {
    progress();
    if (toNet_.size() + paced_.size() > kMaxUnsent)
      throw PlatformError(err::kDeviceTimeout, "the modem's peer takes no data");
    if (desk_.open() && call_ && hayes_.state() == ModemState::kDialing) {
      size_t used = 0;
      const auto outcome = desk_.take(bytes, *call_, toDte_, hayes_.settings().echo, dataMask_, used);
      bytes.remove_prefix(used);
      if (outcome == QuestionDesk::Outcome::kAnswered) {
        hayes_.resumeDial(clock_.now());
        progress();
      }
      // Anything after the answer (or the abandoning key) reaches the modem.
      if (bytes.empty()) return;
    }
    apply(hayes_.fromDte(bytes, clock_.now()));
    flushToNet();
  }

  void read(std::string& out, size_t max) override {
    progress();
    size_t n = std::min(max, toDte_.size());
    if (pace_) n = rxPacer_.allow(n, clock_.now());
    toDte_.take(out, n);
  }

  ModemLines lines() override {
    progress();
    return ModemLines{true, true, hayes_.carrierDetect()};
  }

  bool outputDrained() override {
    progress();
    return toNet_.empty() && paced_.empty();
  }

  // Paced, the modem sends at the line speed like a serial line and tells
  // what it still holds, so that the program writes no more than a little
  // line time ahead; unpaced it is a network connection.
  size_t outputQueued() override {
    if (!pace_) return 0;
    progress();
    return paced_.size() + toNet_.size();
  }
  int sendSpeed(const LineFormat& format) const override { return pace_ ? format.baud : 0; }
  bool hasOwnFlowControl() const override { return true; }

  // Brings the modem up to date first, so that a readable socket is drained
  // into the bounded queues instead of waking the platform again and again
  // while the program is not reading the port; wakes at once only when that
  // produced something for the terminal.
  void waitHints(WaitHints& hints) override {
    const size_t before = toDte_.size();
    progress();
    const Micros now = clock_.now();
    Micros deadline = hayes_.nextDeadline();
    if (toDte_.size() > before) deadline = now;
    if (pace_ && !toDte_.empty()) deadline = std::min(deadline, rxPacer_.nextTime(now));
    if (!paced_.empty()) deadline = std::min(deadline, txPacer_.nextTime(now));
    if (call_ && hayes_.state() == ModemState::kDialing && !desk_.open())
      deadline = std::min(deadline, now + kConnectPoll);
    if (!toNet_.empty()) deadline = std::min(deadline, now + kSendPoll);
    if (listener_) hints.fds.push_back(listener_->fd());
    if (call_ && call_->fd() >= 0 &&
        ((hayes_.state() == ModemState::kDialing && !desk_.open()) || readRoom() > 0))
      hints.fds.push_back(call_->fd());
    hints.deadline = std::min(hints.deadline, deadline);
  }

 private:
  // How much of the peer's data may be read now.
  size_t readRoom() const {
    if (toNet_.size() >= kNetRoom) return 0;
    if (hayes_.state() == ModemState::kOnline) return toDte_.room();
    if (hayes_.state() == ModemState::kOnlineCommand) return kHeldRoom - std::min(kHeldRoom, held_.size());
    return 0;
  }

  // Brings everything up to date: the call being placed, incoming calls, data
  // both ways, the machine's timers.
  void progress() {
    const Micros now = clock_.now();
    if (call_ && hayes_.state() == ModemState::kDialing && !desk_.open()) {
      switch (call_->progress()) {
        case TcpCall::Status::kPending:
          if (desk_.poll(*call_, toDte_)) hayes_.holdDial();
          break;
        case TcpCall::Status::kOpen:
          // An SSH channel carries every byte as it is.
          telnet_.emplace(ssh_ ? TelnetLayer::Mode::kPlain : TelnetLayer::Mode::kWatching);
          apply(hayes_.connected(now));
          break;
        case TcpCall::Status::kRefused:
          failCall(ResultCode::kBusy);
          break;
        case TcpCall::Status::kUnreachable:
        case TcpCall::Status::kClosed:
          failCall(ResultCode::kNoCarrier);
          break;
      }
    }
    takeIncoming(now);
    if (call_ && hayes_.callUp()) exchange(now);
    apply(hayes_.poll(now));
  }

  // Ends the call being placed; an SSH call says why on a line of its own
  // before the result code.
  void failCall(ResultCode code) {
    if (ssh_) {
      const std::string reason = call_->failureReason();
      if (!reason.empty()) toDte_.add("\r\n" + reason);
    }
    dropCall();
    apply(hayes_.callFailed(code));
  }

  // Accepts callers: the first one rings while the modem is idle; others
  // are hung up on at once, so their modems report NO CARRIER.  A ringing
  // caller is not waited on (what it sends early would wake the platform
  // without end); that it gave up is noticed whenever the modem looks.
  void takeIncoming(Micros now) {
    if (incoming_ && incoming_->peerClosed()) {
      incoming_.reset();
      hayes_.incomingGone();
    }
    if (!listener_) return;
    for (int i = 0; i < 8; ++i) {
      std::unique_ptr<TcpCall> caller = listener_->accept();
      if (!caller) return;
      if (!incoming_ && !call_ && hayes_.state() == ModemState::kCommand) {
        incoming_ = std::move(caller);
        apply(hayes_.incomingCall(now));
      }
    }
  }

  // Moves data between the call and the queues; notices the end of the call.
  void exchange(Micros now) {
    flushToNet();
    std::string chunk;
    if (const size_t room = readRoom(); room > 0) call_->receive(chunk, room);
    const TelnetOutput decoded = telnet_->receive(chunk);
    toNet_ += decoded.reply;
    if (hayes_.state() == ModemState::kOnline) {
      toDte_.add(decoded.data);
    } else {
      held_ += decoded.data;
    }
    flushToNet();
    (void)now;
    if (call_->progress() == TcpCall::Status::kClosed) {
      dropCall();
      apply(hayes_.carrierLost());
    }
  }

  // Releases paced data and sends what the socket takes.
  void flushToNet() {
    if (!call_ || !telnet_) return;
    if (!paced_.empty()) {
      const size_t n = txPacer_.allow(paced_.size(), clock_.now());
      toNet_ += telnet_->send(std::string_view(paced_).substr(0, n));
      paced_.erase(0, n);
    }
    call_->send(toNet_);
  }

  // Carries out what the machine answered.
  void apply(const ModemStep& step) {
    toDte_.add(step.toDte);
    if (!step.toLine.empty() && call_ && telnet_) {
      if (pace_) {
        paced_ += step.toLine;
      } else {
        toNet_ += telnet_->send(step.toLine);
      }
    }
    for (const ModemAction& action : step.actions) {
      switch (action.kind) {
        case ModemAction::Kind::kDial:
          incoming_.reset();
          dropCall();
          call_ = placeTcpCall(action.host, action.port);
          break;
        case ModemAction::Kind::kDialSsh:
          incoming_.reset();
          dropCall();
          call_ = placeSshCall({action.host, action.port, action.user, std::string(announcedTerminalType()),
                                TelnetLayer::kColumns, TelnetLayer::kRows});
          ssh_ = true;
          break;
        case ModemAction::Kind::kAnswer:
          if (incoming_) {
            call_ = std::move(incoming_);
            telnet_.emplace(TelnetLayer::Mode::kWatching);
            apply(hayes_.connected(clock_.now()));
          } else {
            apply(hayes_.callFailed(ResultCode::kNoCarrier));
          }
          break;
        case ModemAction::Kind::kHangUp:
          if (call_ && hayes_.state() != ModemState::kDialing)
            call_->send(toNet_);  // last words, if they fit
          dropCall();
          break;
        case ModemAction::Kind::kResume:
          toDte_.add(held_);
          held_.clear();
          break;
      }
    }
  }

  void dropCall() {
    desk_.reset();
    call_.reset();
    ssh_ = false;
    telnet_.reset();
    held_.clear();
    toNet_.clear();
    paced_.clear();
  }

  Clock& clock_;
  Hayes hayes_;
  bool pace_;
  std::shared_ptr<TcpListener> listener_;
  std::unique_ptr<TcpCall> call_;      // the call being placed, or up
  bool ssh_ = false;                   // call_ is an SSH call
  uint8_t dataMask_ = 0xFF;            // the bits of a typed character the line carries
  QuestionDesk desk_;                  // its question to the user, while one is open
  std::unique_ptr<TcpCall> incoming_;  // the caller that rings
  std::optional<TelnetLayer> telnet_;
  DteQueue toDte_;
  std::string held_;
  std::string toNet_;
  std::string paced_;
  Pacer rxPacer_, txPacer_;
};

// A telnet connection made when the port opens; DSR and CD show whether it is up.
class TelnetEndpoint : public SerialEndpoint {
 public:
  TelnetEndpoint(Clock& clock, std::unique_ptr<TcpCall> call)
      : clock_(clock), call_(std::move(call)), telnet_(TelnetLayer::Mode::kTelnet) {
    toNet_ = telnet_.start();
    call_->send(toNet_);
  }

  void setFormat(const LineFormat&) override {}
  bool isDirectConnection() const override { return true; }
  int descriptor() const override { return call_ && !ended_ ? call_->fd() : -1; }
  int sendSpeed(const LineFormat&) const override { return 0; }
  bool hasOwnFlowControl() const override { return true; }
  void disconnect() override {
    ended_ = true;
    toNet_.clear();
    call_.reset();
  }

  void setBreak(bool on) override {
    if (!open()) return;
    if (on) toNet_ += telnet_.breakSignal();
    call_->send(toNet_);
  }

  // Data for a closed connection is dropped, as on a line without carrier.
  void write(std::string_view bytes) override {
    if (!open()) return;
    if (toNet_.size() > kMaxUnsent) throw PlatformError(err::kDeviceTimeout, "the telnet peer takes no data");
    toNet_ += telnet_.send(bytes);
    call_->send(toNet_);
  }

  void read(std::string& out, size_t max) override {
    pump();
    toDte_.take(out, max);
  }

  // A closed connection drops DSR as well as CD, like a device switched off,
  // so that a program waiting for DSR learns of it.
  ModemLines lines() override {
    pump();
    const bool up = open();
    return ModemLines{true, up, up};
  }

  bool outputDrained() override {
    pump();
    return toNet_.empty() || !open();
  }

  void waitHints(WaitHints& hints) override {
    const size_t before = toDte_.size();
    pump();
    const Micros now = clock_.now();
    if (toDte_.size() > before) hints.deadline = std::min(hints.deadline, now);
    if (!toNet_.empty() && open()) hints.deadline = std::min(hints.deadline, now + kSendPoll);
    if (open() && toDte_.room() > 0 && toNet_.size() < kNetRoom) hints.fds.push_back(call_->fd());
  }

 private:
  bool open() { return !ended_ && call_->progress() == TcpCall::Status::kOpen; }

  void pump() {
    if (ended_) return;
    call_->send(toNet_);
    if (!open() || toDte_.room() == 0 || toNet_.size() >= kNetRoom) return;
    std::string chunk;
    call_->receive(chunk, toDte_.room());
    const TelnetOutput decoded = telnet_.receive(chunk);
    toDte_.add(decoded.data);
    toNet_ += decoded.reply;
    call_->send(toNet_);
  }

  Clock& clock_;
  std::unique_ptr<TcpCall> call_;
  bool ended_ = false;  // disconnect() ended the connection
  TelnetLayer telnet_;
  DteQueue toDte_;
  std::string toNet_;
};

// A direct SSH line ("ssh://user@host:port"), placed when the port opens.
// The call goes on while the program runs: its questions and, when it
// fails, the reason come as received text; DSR and CD stay up until it has
// failed or ended and that text has been read, then drop like a remote close.
class SshLineEndpoint : public SerialEndpoint {
 public:
  SshLineEndpoint(Clock& clock, const SshTarget& target) : clock_(clock), call_(placeSshCall(target)) {}

  void setFormat(const LineFormat& format) override { dataMask_ = format.dataBits < 8 ? 0x7F : 0xFF; }
  void setBreak(bool) override {}
  bool isDirectConnection() const override { return true; }
  int sendSpeed(const LineFormat&) const override { return 0; }
  bool hasOwnFlowControl() const override { return true; }
  bool secretWanted() const override { return desk_.secret(); }
  bool answerWanted() const override { return desk_.open(); }
  void disconnect() override { end(); }

  void write(std::string_view bytes) override {
    pump();
    if (!call_) return;
    if (desk_.open()) {
      size_t used = 0;
      if (desk_.take(bytes, *call_, toDte_, true, dataMask_, used) == QuestionDesk::Outcome::kAbandoned) {
        toDte_.add("\r\n");
        end();
        return;
      }
      pump();
      return;
    }
    // Typed ahead while the login goes on: sent once the shell runs.
    if (toNet_.size() > kMaxUnsent) throw PlatformError(err::kDeviceTimeout, "the SSH peer takes no data");
    toNet_.append(bytes);
    call_->send(toNet_);
  }

  void read(std::string& out, size_t max) override {
    pump();
    toDte_.take(out, max);
  }

  ModemLines lines() override {
    pump();
    const bool up = call_ || !toDte_.empty();
    return ModemLines{true, up, up};
  }

  bool outputDrained() override {
    pump();
    return toNet_.empty() || !call_;
  }

  void waitHints(WaitHints& hints) override {
    const size_t before = toDte_.size();
    pump();
    const Micros now = clock_.now();
    if (toDte_.size() > before) hints.deadline = std::min(hints.deadline, now);
    if (!call_ || desk_.open()) return;
    if (status_ == TcpCall::Status::kPending) {
      hints.deadline = std::min(hints.deadline, now + kConnectPoll);
    } else if (!toNet_.empty()) {
      hints.deadline = std::min(hints.deadline, now + kSendPoll);
    }
    if (call_->fd() >= 0 && toDte_.room() > 0 && toNet_.size() < kNetRoom) hints.fds.push_back(call_->fd());
  }

 private:
  void end() {
    desk_.close();
    call_.reset();
    toNet_.clear();
  }

  void pump() {
    if (!call_) return;
    if (desk_.open()) return;
    status_ = call_->progress();
    switch (status_) {
      case TcpCall::Status::kPending:
        desk_.poll(*call_, toDte_);
        return;
      case TcpCall::Status::kRefused:
      case TcpCall::Status::kUnreachable:
        toDte_.add("\r\n" + call_->failureReason());
        end();
        return;
      case TcpCall::Status::kOpen:
      case TcpCall::Status::kClosed:
        break;
    }
    call_->send(toNet_);
    if (toDte_.room() > 0) {
      std::string chunk;
      call_->receive(chunk, toDte_.room());
      toDte_.add(chunk);
    }
    if (call_->progress() == TcpCall::Status::kClosed) end();
  }

  Clock& clock_;
  std::unique_ptr<TcpCall> call_;
  TcpCall::Status status_ = TcpCall::Status::kPending;
  QuestionDesk desk_;
  uint8_t dataMask_ = 0xFF;
  DteQueue toDte_;
  std::string toNet_;
};

}  // namespace

ModemConfig modemConfigFromEnvironment() {
  ModemConfig config;
  if (const char* listen = std::getenv("QUENDIX_MODEM_LISTEN")) config.listenAddress = listen;
  if (const char* pace = std::getenv("QUENDIX_MODEM_PACE")) config.pace = std::string_view(pace) == "1";
  return config;
}

std::unique_ptr<SerialEndpoint> makeModemEndpoint(Clock& clock, const OpenSpec& spec,
                                                  const ModemConfig& config) {
  return std::make_unique<ModemEndpoint>(clock, spec, config);
}

std::unique_ptr<SerialEndpoint> makeTelnetEndpoint(Clock& clock, const std::string& host, int port) {
  std::unique_ptr<TcpCall> call = placeTcpCall(host, port);
  const Micros deadline = clock.now() + kTelnetConnectTime;
  while (call->progress() == TcpCall::Status::kPending && clock.now() < deadline)
    clock.waitUntil(std::min(deadline, clock.now() + kConnectPoll));
  if (call->progress() != TcpCall::Status::kOpen)
    throw PlatformError(err::kDeviceUnavailable, "cannot connect to " + host + ":" + std::to_string(port));
  return std::make_unique<TelnetEndpoint>(clock, std::move(call));
}

std::unique_ptr<SerialEndpoint> makeSshEndpoint(Clock& clock, const DialTarget& target) {
  return std::make_unique<SshLineEndpoint>(
      clock, SshTarget{target.host, target.port, target.user, std::string(announcedTerminalType()),
                       TelnetLayer::kColumns, TelnetLayer::kRows});
}

}  // namespace platform::modem
