// The scripted remote of the simulated serial line.
#include "platform/sim/sim_line.h"

#include <algorithm>
#include <cctype>

#include "platform/error.h"

namespace platform::sim {

namespace {
constexpr char kXon = 17;
constexpr char kXoff = 19;
}  // namespace

void SimLine::sendAt(Micros at, std::string bytes) {
  // The bytes join the outbox only when the event runs, and pump then moves them to the wire at
  // once, paces them, or holds them under XOFF.
  world_.at(at, [this, b = std::move(bytes)] {
    outbox_.insert(outbox_.end(), b.begin(), b.end());
    pump();
  });
}

std::string SimLine::sentText() const {
  std::string all;
  for (const auto& c : sent_) all += c.bytes;
  return all;
}

void SimLine::closeAt(Micros at) {
  // Output not yet taken by the program is discarded with the connection, so nothing more reaches
  // the program.
  world_.at(at, [this] {
    connected_ = false;
    outbox_.clear();
    wire_.clear();
  });
}

void SimLine::programDisconnected() {
  ++disconnects_;
  connected_ = false;
  outbox_.clear();
  wire_.clear();
}

void SimLine::endpointOpened(const LineFormat& f) {
  ++opens_;
  connected_ = true;
  dtr_ = true;
  format_ = f;
  // Each open is logged with the new format and the current break state.
  events_.push_back({world_.now(), format_, breakOn_});
}

void SimLine::endpointClosed() {
  ++closes_;
  connected_ = false;
  dtr_ = false;
}

void SimLine::programWrote(std::string_view bytes) {
  // Without line-speed pacing, or on a direct line, the remote sees the write at once.
  if (!sendsAtLineSpeed || direct) {
    arrived(bytes);
    return;
  }
  txQueue_.append(bytes);
  scheduleDeparture();
}

// One byte leaves the transmitter every character time.
void SimLine::scheduleDeparture() {
  // The flag keeps a single departure event pending, however many writes come in meanwhile.
  if (departureScheduled_ || txQueue_.empty()) return;
  departureScheduled_ = true;
  // One character is ten bits, so at 1200 baud a byte leaves every 10,000,000 / 1200 = 8333 µs;
  // the max keeps a zero baud from dividing by zero.
  world_.after(Micros(10'000'000 / std::max(1, format_.baud)), [this] {
    departureScheduled_ = false;
    if (txQueue_.empty()) return;
    const std::string byte(1, txQueue_.front());
    txQueue_.erase(0, 1);
    arrived(byte);
    scheduleDeparture();
  });
}

// Bytes of the program that reached the remote.
void SimLine::arrived(std::string_view bytes) {
  sent_.push_back({world_.now(), std::string(bytes)});
  if (honourXonXoff) {
    for (char c : bytes) {
      // Within one chunk the last XON or XOFF decides whether the remote is stopped.
      if (c == kXoff) stopped_ = true;
      if (c == kXon) stopped_ = false;
    }
    // A resume pumps the output held during XOFF.
    if (!stopped_) pump();
  }
  if (echo) {
    std::string copy(bytes);
    // Flow-control bytes are left out of the echo only when the remote honours them.
    copy.erase(std::remove_if(copy.begin(), copy.end(),
                              [&](char c) { return honourXonXoff && (c == kXon || c == kXoff); }),
               copy.end());
    outbox_.insert(outbox_.end(), copy.begin(), copy.end());
    pump();
  }
  // The handler runs last, after the bytes are recorded and echoed.
  if (handler_) handler_(bytes);
}

void SimLine::take(std::string& out, size_t max) {
  if (failNextRead != 0) {
    int code = failNextRead;
    // The failure is cleared before the throw, so it hits one read only.
    failNextRead = 0;
    throw PlatformError(code);
  }
  // At most `max` bytes come from the front of the wire, and the rest stay for later reads.
  size_t n = std::min(max, wire_.size());
  out.append(wire_.begin(), wire_.begin() + static_cast<long>(n));
  wire_.erase(wire_.begin(), wire_.begin() + static_cast<long>(n));
}

void SimLine::formatChanged(const LineFormat& f) {
  // Only a change to the refused speed fails, and since the throw comes first, the format and the
  // event log stay as they were.
  if (refuseBaud != 0 && f.baud == refuseBaud && f.baud != format_.baud)
    throw PlatformError(err::kDeviceIoError, "the device refuses " + std::to_string(f.baud) + " baud");
  format_ = f;
  events_.push_back({world_.now(), format_, breakOn_});
}

void SimLine::breakChanged(bool on) {
  breakOn_ = on;
  events_.push_back({world_.now(), format_, breakOn_});
}

// Moves the remote's output onto the wire: all at once, or one character per
// character time when a rate is set.  Nothing moves while XOFF holds it.
void SimLine::pump() {
  if (stopped_ && honourXonXoff) return;
  // With no rate set, the whole outbox lands on the wire at once.
  if (charsPerSecond <= 0) {
    wire_.insert(wire_.end(), outbox_.begin(), outbox_.end());
    outbox_.clear();
    return;
  }
  scheduleNextChar();
}

void SimLine::scheduleNextChar() {
  if (pumpScheduled_ || outbox_.empty()) return;
  pumpScheduled_ = true;
  // At 100 characters per second one character moves every 10,000 µs.
  world_.after(Micros(1'000'000 / charsPerSecond), [this] {
    pumpScheduled_ = false;
    // A stop ends the chain with the flag cleared, so the pump after the next XON can start it
    // again.
    if (stopped_ && honourXonXoff) return;
    if (!outbox_.empty()) {
      wire_.push_back(outbox_.front());
      outbox_.pop_front();
    }
    scheduleNextChar();
  });
}

std::unique_ptr<SerialEndpoint> SimEndpointFactory::open(const OpenSpec& spec) {
  if (failOpen != 0) throw PlatformError(failOpen);
  std::string name;
  // The device name is compared in capitals, so "com1:" opens COM1.
  for (char c : spec.device) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name == "COM1:") return std::make_unique<SimEndpoint>(com1_, spec.format);
  if (name == "COM2:") return std::make_unique<SimEndpoint>(com2_, spec.format);
  throw PlatformError(68, "no such serial device: " + spec.device);
}

}  // namespace platform::sim
