// Scripted XMODEM peers on the simulated line, and a noisy-line wrapper.
//
// The peers are the far side of the simulated serial line: they answer what
// the program sends, through the world's event queue, after a latency.  The
// sender sends blocks on NAK (or after its own answer time-out), the next
// block on ACK and EOT at the end; the receiver asks with NAK or "C", judges
// every block it assembles and answers ACK or NAK.  Hooks let a test damage,
// drop or repeat a transmission, or pick the receiver's answer.  A `Noise`
// corrupts, drops or duplicates bytes in both directions at a given rate.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "core/state.h"
#include "platform/sim/sim_line.h"
#include "platform/sim/sim_world.h"
#include "transfer/xmodem_protocol.h"

namespace xmodemtest {

using platform::Micros;

constexpr Micros ms(long long n) { return Micros(n * 1000); }
constexpr Micros sec(double n) { return Micros(static_cast<long long>(n * 1'000'000)); }

// Damages a byte stream: each byte is, with probability `rate`, corrupted,
// dropped or duplicated (one of the three, equally likely).
class Noise {
 public:
  Noise(double rate, uint32_t seed) : rate_(rate), rng_(seed) {}
  std::string apply(std::string_view bytes) {
    if (rate_ <= 0) return std::string(bytes);
    std::string out;
    std::uniform_real_distribution<double> hit(0.0, 1.0);
    std::uniform_int_distribution<int> kind(0, 2), value(1, 255);
    for (char c : bytes) {
      if (hit(rng_) >= rate_) {
        out += c;
        continue;
      }
      ++damaged;
      switch (kind(rng_)) {
        case 0:
          out += static_cast<char>(static_cast<uint8_t>(c) ^ value(rng_));
          break;
        case 1:
          break;
        default:
          out += c;
          out += c;
      }
    }
    return out;
  }
  long damaged = 0;

 private:
  double rate_;
  std::mt19937 rng_;
};

// The remote's end of the line: bytes out after a latency (through the
// noise), bytes in through the noise to a handler.
class Link {
 public:
  Link(platform::sim::SimLine& line, platform::sim::SimWorld& world, Micros latency, Noise* noise)
      : line_(line), world_(world), latency_(latency), noise_(noise) {}
  void send(std::string_view bytes) {
    line_.sendAt(world_.now() + latency_, noise_ ? noise_->apply(bytes) : std::string(bytes));
  }
  void onReceive(std::function<void(std::string_view)> handler) {
    line_.onReceive([this, h = std::move(handler)](std::string_view bytes) {
      if (noise_) {
        const std::string damaged = noise_->apply(bytes);
        h(damaged);
      } else {
        h(bytes);
      }
    });
  }
  platform::sim::SimWorld& world() { return world_; }

 private:
  platform::sim::SimLine& line_;
  platform::sim::SimWorld& world_;
  Micros latency_;
  Noise* noise_;
};

// A scripted XMODEM sender of `data`, started by the program's NAK.
class SenderPeer {
 public:
  // What to put on the line for transmission `attempt` (1, 2, ...) of block
  // `block`; nullopt sends nothing (a lost block).  Default: the frame.
  using Tamper = std::function<std::optional<std::string>(long block, int attempt, const std::string& frame)>;

  SenderPeer(Link& link, std::string data) : link_(link), data_(std::move(data)) {
    blocks_ = std::max<long>(1, static_cast<long>((data_.size() + 127) / 128));
    link_.onReceive([this](std::string_view bytes) { received(bytes); });
  }

  int startAfterNaks = 1;         // the NAK that starts the transfer
  Micros answerTimeout = sec(7);  // re-send when no answer came
  int maxTries = 20;              // then CAN
  Tamper tamper;
  // True for an ACK of `block` that is lost on its way (the sender never sees it).
  std::function<bool(long block)> loseAck;
  std::function<void()> afterEotAck;  // called when EOT was acknowledged

  bool finished = false;   // EOT acknowledged
  bool cancelled = false;  // CAN received or sent
  int naksSeen = 0;
  long current = 1;  // block being sent; blocks_ + 1 = the end marker
  int attempt = 0;

  std::string frame(long block) const {
    const size_t from = static_cast<size_t>(block - 1) * 128;
    return transfer::frameBlock(block, from < data_.size() ? std::string_view(data_).substr(from, 128) : "");
  }

 private:
  void received(std::string_view bytes) {
    if (finished || cancelled) return;
    for (char c : bytes) {
      if (c == core::CAN) {
        cancelled = true;
        return;
      }
      if (c == core::NAK) {
        ++naksSeen;
        if (naksSeen < startAfterNaks && !started_) continue;
        started_ = true;
        transmit();
      } else if (c == core::ACK && started_) {
        if (loseAck && loseAck(current)) continue;
        if (current > blocks_) {
          finished = true;
          if (afterEotAck) afterEotAck();
          return;
        }
        ++current;
        attempt = 0;
        transmit();
      }
    }
  }

  void transmit() {
    if (++attempt > maxTries) {
      link_.send(std::string(1, core::CAN));
      cancelled = true;
      return;
    }
    if (current > blocks_) {
      link_.send(std::string(1, core::EOT));
    } else {
      const std::string f = frame(current);
      std::optional<std::string> out = tamper ? tamper(current, attempt, f) : std::optional<std::string>(f);
      if (out) link_.send(*out);
    }
    const long generation = ++generation_;
    link_.world().after(answerTimeout, [this, generation] {
      if (generation == generation_ && !finished && !cancelled) transmit();
    });
  }

  Link& link_;
  std::string data_;
  long blocks_ = 1;
  bool started_ = false;
  long generation_ = 0;
};

// A scripted XMODEM receiver: asks with `startChar` every 10 s, assembles
// blocks (a gap of one second ends an incomplete one), answers each.
class ReceiverPeer {
 public:
  // The answer to transmission `attempt` of block `block` judged `good`:
  // a text to send instead of the usual ACK/NAK, or nullopt for the usual.
  using Answer = std::function<std::optional<std::string>(long block, int attempt, bool good)>;

  explicit ReceiverPeer(Link& link, char startChar = core::NAK) : link_(link), startChar_(startChar) {
    frameLength_ = startChar == transfer::kCrcRequest ? 133 : 132;
    link_.onReceive([this](std::string_view bytes) { received(bytes); });
  }

  // Starts asking at `at`.
  void startAt(Micros at) {
    link_.world().at(at, [this] { ask(); });
  }

  Answer answer;
  std::function<std::optional<std::string>(int eotCount)> answerEot;  // nullopt: ACK
  int maxErrors = 20;
  // Like lrzsz's rx, which discards its input right after each answer: what
  // arrives within this span after an answer left is lost.
  Micros deafAfterAnswer{0};

  std::string data;        // the blocks accepted, in order
  bool finished = false;   // EOT acknowledged
  bool cancelled = false;  // CAN received or sent
  int eots = 0;
  int starts = 0;
  std::string unexpected;  // bytes that were neither block nor control character
  int discarded = 0;       // receptions lost to deafAfterAnswer

 private:
  void answerWith(const std::string& a) {
    link_.send(a);
    deafUntil_ = link_.world().now() + deafAfterAnswer;
  }

  void ask() {
    if (got_ || finished || cancelled || starts >= 10) return;
    ++starts;
    link_.send(std::string(1, startChar_));
    link_.world().after(sec(10), [this] { ask(); });
  }

  void received(std::string_view bytes) {
    if (finished || cancelled) return;
    if (link_.world().now() < deafUntil_) {
      ++discarded;
      return;
    }
    got_ = true;
    buffer_ += bytes;
    process();
    const long generation = ++generation_;
    if (!buffer_.empty())
      link_.world().after(sec(1), [this, generation] {
        if (generation != generation_ || buffer_.empty() || finished || cancelled) return;
        buffer_.clear();
        reply(false, std::nullopt);
      });
  }

  void process() {
    while (!buffer_.empty() && !finished && !cancelled) {
      const char c = buffer_[0];
      if (c == core::EOT) {
        buffer_.erase(0, 1);
        ++eots;
        std::optional<std::string> a = answerEot ? answerEot(eots) : std::nullopt;
        answerWith(a ? *a : std::string(1, core::ACK));
        if (!a || *a == std::string(1, core::ACK)) finished = true;
        continue;
      }
      if (c == core::CAN) {
        cancelled = true;
        return;
      }
      if (c != core::SOH) {
        unexpected += c;
        buffer_.erase(0, 1);
        continue;
      }
      if (buffer_.size() < frameLength_) return;
      const std::string f = buffer_.substr(0, frameLength_);
      buffer_.erase(0, frameLength_);
      judge(f);
    }
  }

  void judge(const std::string& f) {
    const int number = static_cast<uint8_t>(f[1]);
    const int complement = static_cast<uint8_t>(f[2]);
    const std::string payload = f.substr(3, 128);
    bool intact = complement == (number ^ 0xFF);
    if (frameLength_ == 133) {
      const uint16_t crc = transfer::crc16Of(payload);
      intact = intact && static_cast<uint8_t>(f[131]) == (crc >> 8) &&
               static_cast<uint8_t>(f[132]) == (crc & 0xFF);
    } else {
      intact = intact && static_cast<uint8_t>(f[131]) == transfer::checksumOf(payload);
    }
    const int expected = static_cast<int>(expected_ & 0xFF);
    if (intact && number == ((expected + 255) & 0xFF)) {  // a repeat of the last block
      answerWith(std::string(1, core::ACK));
      return;
    }
    const bool good = intact && number == expected;
    ++attempts_;
    std::optional<std::string> a = answer ? answer(expected_, attempts_, good) : std::nullopt;
    if (good && (!a || *a == std::string(1, core::ACK))) {
      data += payload;
      ++expected_;
      attempts_ = 0;
      errors_ = 0;
    }
    reply(good, a);
  }

  void reply(bool good, const std::optional<std::string>& a) {
    if (a) {
      answerWith(*a);
      return;
    }
    if (!good && ++errors_ > maxErrors) {
      link_.send(std::string(1, core::CAN));
      cancelled = true;
      return;
    }
    answerWith(std::string(1, good ? core::ACK : core::NAK));
  }

  Link& link_;
  char startChar_;
  size_t frameLength_ = 132;
  std::string buffer_;
  bool got_ = false;
  long expected_ = 1;
  int attempts_ = 0;
  int errors_ = 0;
  long generation_ = 0;
  Micros deafUntil_{0};
};

}  // namespace xmodemtest
