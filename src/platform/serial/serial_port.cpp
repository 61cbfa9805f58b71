// The serial port: receive buffer, LF option, modem-line waits and the
// emulated 8250 registers over one endpoint.
//
// Data model: `buffer_` holds received characters not yet read by the program
// (at most kBufferSize); it is filled from the endpoint whenever the program
// looks at the port, and never beyond its size: when it is full the endpoint
// keeps the rest.  `lcr_` is the line-control register as last written (or as
// derived from the open string); `divisor_` is the divisor latch, applied as
// the speed 115200 / divisor when the latch is switched off again.  The data
// register sends and takes single bytes directly (no LF option, no line
// waits); interrupt enable, modem control and scratch are kept but do nothing.
// Both adapters' addresses (3F8h, 2F8h) reach this one port.
#include "platform/serial/serial_port.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/error.h"
#include "platform/serial/signal_farewell.h"
#include "platform/sound/clock.h"

namespace platform {

namespace {

constexpr int kFirstBase = 0x3F8;
constexpr int kSecondBase = 0x2F8;
constexpr int kDivisorClock = 115200;

// Register offsets from the adapter base.
constexpr int kData = 0;             // receive/transmit, or divisor low byte with DLAB
constexpr int kInterruptEnable = 1;  // or divisor high byte with DLAB
constexpr int kInterruptId = 2;
constexpr int kLineControl = 3;
constexpr int kModemControl = 4;
constexpr int kLineStatus = 5;
constexpr int kModemStatus = 6;
constexpr int kScratch = 7;

// Line-control bits.
constexpr uint8_t kFormatBits = 0x3F;  // word length, stop bits, parity
constexpr uint8_t kStopBits2 = 0x04;
constexpr uint8_t kBreak = 0x40;
constexpr uint8_t kDlab = 0x80;

// Line-status bits.
constexpr uint8_t kDataReady = 0x01;
constexpr uint8_t kTransmitterEmpty = 0x60;  // holding register and shift register empty

// Modem-status bits.
constexpr uint8_t kCts = 0x10, kDsr = 0x20, kDcd = 0x80;

constexpr char kXon = 17, kXoff = 19;

// Parity letter and its line-control bits (enable 0x08, even 0x10, stick 0x20).
struct ParityBits {
  char letter;
  uint8_t bits;
};
constexpr std::array<ParityBits, 5> kParityBits{{
    {'N', 0x00},
    {'O', 0x08},
    {'E', 0x18},
    {'M', 0x28},  // stick parity, even select off: parity bit always 1
    {'S', 0x38},  // stick parity, even select on: parity bit always 0
}};
constexpr uint8_t kParityMask = 0x38;

// The line-control value of a word format (4 data bits, which the 8250 cannot
// send, show as 5).
uint8_t lineControlFor(const LineFormat& f) {
  uint8_t value = static_cast<uint8_t>(std::clamp(f.dataBits, 5, 8) - 5);
  if (f.stopBits == 2) value |= kStopBits2;
  for (const auto& p : kParityBits)
    if (p.letter == f.parity) value |= p.bits;
  return value;
}

// The word format a line-control value selects, at speed `baud`.  Every
// combination of the three parity bits with enable set is in the table.
LineFormat formatFor(uint8_t lcr, int baud) {
  LineFormat f;
  f.baud = baud;
  f.dataBits = (lcr & 0x03) + 5;
  f.stopBits = (lcr & kStopBits2) ? 2 : 1;
  f.parity = 'N';
  if (lcr & 0x08) {
    for (const auto& p : kParityBits)
      if (p.bits == (lcr & kParityMask)) f.parity = p.letter;
  }
  return f;
}

uint16_t divisorFor(int baud) { return static_cast<uint16_t>(baud > 0 ? kDivisorClock / baud : 0); }

}  // namespace

SerialPort::SerialPort(EndpointFactory& factory, Clock& clock) : factory_(factory), clock_(clock) {}

SerialPort::~SerialPort() = default;

// Checks the open string, opens the endpoint and waits for the lines the
// options ask for; on any failure the port is left closed.
void SerialPort::open(std::string_view openString) {
  close();
  OpenSpec spec = parseOpenString(openString);
  std::unique_ptr<SerialEndpoint> endpoint = factory_.open(spec);
  if (!endpoint) throw PlatformError(err::kDeviceUnavailable, "no endpoint for " + spec.device);
  endpoint->setFormat(spec.format);

  spec_ = std::move(spec);
  format_ = spec_.format;
  lcr_ = lineControlFor(format_);
  divisor_ = divisorFor(format_.baud);
  divisorWritten_ = false;
  ier_ = 0;
  mcr_ = spec_.options.noRts ? 0x01 : 0x03;
  buffer_.clear();
  remoteHeld_ = false;
  endpoint_ = std::move(endpoint);
  try {
    waitForLines();
  } catch (...) {
    close();
    throw;
  }
}

// Destroying the endpoint drops DTR and RTS; waiting characters are discarded.
void SerialPort::close() {
  if (farewellSet_) setSignalFarewell("");
  flushOutput();
  pendingWriteError_ = 0;
  endpoint_.reset();
  buffer_.clear();
  pendingError_ = 0;
  remoteHeld_ = false;
}

namespace {

// The text with LF after each CR when `addLf` is on.
std::string_view withLf(std::string_view text, bool addLf, std::string& storage) {
  if (!addLf) return text;
  storage.reserve(text.size() + 8);
  for (char c : text) {
    storage += c;
    if (c == '\r') storage += '\n';
  }
  return storage;
}

}  // namespace

void SerialPort::write(std::string_view text) {
  if (!endpoint_) throw PlatformError(err::kBadFileNumber, "serial port not open");
  std::string bytes;
  text = withLf(text, spec_.options.addLf, bytes);
  waitForLines();
  if (pendingWriteError_ != 0)
    throw PlatformError(std::exchange(pendingWriteError_, 0), "serial write failed");
  if (!gathering_) {
    endpoint_->write(text);
    return;
  }
  gathered_.append(text);
  if (gathered_.size() >= kGatherLimit) {
    std::string out = std::move(gathered_);
    gathered_.clear();
    endpoint_->write(out);
  }
}

void SerialPort::setGathering(bool on) {
  flushOutput();
  gathering_ = on;
}

void SerialPort::flushOutput() noexcept {
  if (gathered_.empty()) return;
  std::string out = std::move(gathered_);
  gathered_.clear();
  if (!endpoint_) return;
  try {
    endpoint_->write(out);
  } catch (const PlatformError& e) {
    pendingWriteError_ = e.code();
  } catch (const std::exception&) {
    pendingWriteError_ = err::kDeviceIoError;
  }
}

void SerialPort::finishAndClose(std::string_view text, Micros limit) {
  if (!endpoint_) return;
  const PortOptions& o = spec_.options;
  bool linesUp = true;
  try {
    const ModemLines lines = endpoint_->lines();
    linesUp =
        (o.ctsWaitMs == 0 || lines.cts) && (o.dsrWaitMs == 0 || lines.dsr) && (o.cdWaitMs == 0 || lines.cd);
  } catch (const std::exception&) {
    linesUp = false;
  }
  std::string bytes = std::move(gathered_);
  gathered_.clear();
  if (linesUp) {
    std::string lf;
    bytes += withLf(text, o.addLf, lf);
  }
  if (!bytes.empty()) endpoint_->finish(bytes, limit);
  close();
}

void SerialPort::holdRemote() {
  if (hasOwnFlowControl()) {
    remoteHeld_ = true;
    return;
  }
  write(std::string(1, kXoff));
}

void SerialPort::releaseRemote() {
  if (hasOwnFlowControl()) {
    remoteHeld_ = false;
    return;
  }
  write(std::string(1, kXon));
}

size_t SerialPort::outputQueued() {
  if (!endpoint_) return 0;
  return gathered_.size() + endpoint_->outputQueued();
}

int SerialPort::charsPerSecond() const {
  if (!endpoint_) return 0;
  const int bits = endpoint_->sendSpeed(format_);
  return bits > 0 ? std::max(1, bits / 10) : 0;
}

bool SerialPort::connectionEnded() {
  if (!endpoint_ || !endpoint_->isDirectConnection()) return false;
  return !endpoint_->lines().cd;
}

int SerialPort::waiting() {
  fill();
  return static_cast<int>(std::min<size_t>(buffer_.size(), 255));
}

int SerialPort::freeRoom() {
  fill();
  return static_cast<int>(kBufferSize - buffer_.size());
}

std::string SerialPort::read(int n) {
  fill();
  const size_t count = n > 0 ? std::min(buffer_.size(), static_cast<size_t>(n)) : 0;
  std::string out(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
  return out;
}

void SerialPort::takeAvailable(std::string& out, size_t max) {
  fill();
  const size_t first = std::min(buffer_.size(), max);
  out.append(buffer_, 0, first);
  buffer_.erase(0, first);
  if (!endpoint_ || remoteHeld_ || !buffer_.empty()) return;
  size_t taken = first;
  while (taken < max) {
    const size_t before = out.size();
    endpoint_->read(out, max - taken);
    if (out.size() == before) return;
    if (out.size() - before > max - taken) out.resize(before + (max - taken));
    taken += out.size() - before;
  }
}

std::string_view SerialPort::peek(int n) {
  fill();
  return std::string_view(buffer_).substr(0, n > 0 ? static_cast<size_t>(n) : 0);
}

void SerialPort::setSignalFarewell(std::string_view bytes) {
  farewellSet_ = !bytes.empty() && endpoint_;
  setLineFarewell(farewellSet_ ? endpoint_->descriptor() : -1, farewellSet_ ? bytes : std::string_view());
}

// Moves what the endpoint has received into the buffer, up to its free room;
// nothing while the remote is held by not reading.  The farewell follows the
// endpoint's descriptor (a lost line comes back on a new one).
void SerialPort::fill() {
  if (!endpoint_) return;
  if (farewellSet_) setLineFarewellDescriptor(endpoint_->descriptor());
  if (pendingError_ != 0) {
    const int code = pendingError_;
    pendingError_ = 0;
    throw PlatformError(code);
  }
  if (remoteHeld_) return;
  while (buffer_.size() < kBufferSize) {
    const size_t before = buffer_.size();
    endpoint_->read(buffer_, kBufferSize - before);
    if (buffer_.size() == before) return;
    if (buffer_.size() > kBufferSize) buffer_.resize(kBufferSize);
  }
}

// Waits, in small clock steps, until every line with a wait option is up;
// throws 24 when a line stays down longer than its wait allows.
void SerialPort::waitForLines() {
  const PortOptions& o = spec_.options;
  if (o.ctsWaitMs == 0 && o.dsrWaitMs == 0 && o.cdWaitMs == 0) return;
  const Micros start = clock_.now();
  auto deadline = [&](int ms) { return start + Micros(static_cast<int64_t>(ms) * 1000); };
  for (;;) {
    const ModemLines lines = endpoint_->lines();
    const Micros now = clock_.now();
    bool waitingForSome = false;
    Micros next = kForever;
    struct Need {
      int ms;
      bool up;
    };
    for (const Need& need :
         {Need{o.ctsWaitMs, lines.cts}, Need{o.dsrWaitMs, lines.dsr}, Need{o.cdWaitMs, lines.cd}}) {
      if (need.ms == 0 || need.up) continue;
      if (now >= deadline(need.ms)) throw PlatformError(err::kDeviceTimeout, "modem line wait ran out");
      waitingForSome = true;
      next = std::min(next, deadline(need.ms));
    }
    if (!waitingForSome) return;
    clock_.waitUntil(std::min(next, now + kLineWaitStep));
  }
}

uint8_t SerialPort::readRegister(int address) {
  const int base = address & ~7;
  if (base != kFirstBase && base != kSecondBase)
    throw PlatformError(err::kIllegalFunctionCall, "no adapter register at this address");
  const bool dlab = lcr_ & kDlab;
  switch (address & 7) {
    case kData:
      if (dlab) return static_cast<uint8_t>(divisor_ & 0xFF);
      {
        const std::string c = read(1);
        return c.empty() ? 0 : static_cast<uint8_t>(c[0]);
      }
    case kInterruptEnable:
      return dlab ? static_cast<uint8_t>(divisor_ >> 8) : ier_;
    case kInterruptId:
      return 0x01;  // no interrupt pending
    case kLineControl:
      return lcr_;
    case kModemControl:
      return mcr_;
    case kLineStatus:
      return lineStatus();
    case kModemStatus: {
      if (!endpoint_) return 0;
      const ModemLines lines = endpoint_->lines();
      return static_cast<uint8_t>((lines.cts ? kCts : 0) | (lines.dsr ? kDsr : 0) | (lines.cd ? kDcd : 0));
    }
    default:
      return scratch_;
  }
}

// Gathered bytes go to the endpoint and what has arrived comes in first, so
// that both bits tell the state of the line now.
uint8_t SerialPort::lineStatus() {
  if (!endpoint_) return kTransmitterEmpty;
  flushOutput();
  fill();
  uint8_t value = buffer_.empty() ? 0 : kDataReady;
  if (endpoint_->outputDrained()) value |= kTransmitterEmpty;
  return value;
}

bool SerialPort::outputDrained() { return (lineStatus() & kTransmitterEmpty) == kTransmitterEmpty; }

void SerialPort::setWordFormat(char parity, int dataBits) {
  writeLineControl(lineControlFor(LineFormat{format_.baud, parity, dataBits, 1}));
}

void SerialPort::setBreak(bool on) {
  writeLineControl(static_cast<uint8_t>(on ? lcr_ | kBreak : lcr_ & ~kBreak));
}

void SerialPort::setDivisorSpeed(int baud) {
  const uint16_t divisor = divisorFor(baud);
  writeLineControl(static_cast<uint8_t>(lcr_ | kDlab));
  divisor_ = divisor;
  divisorWritten_ = true;
  writeLineControl(static_cast<uint8_t>(lcr_ & ~kDlab));
}

void SerialPort::writeRegister(int address, uint8_t value) {
  const int base = address & ~7;
  if (base != kFirstBase && base != kSecondBase)
    throw PlatformError(err::kIllegalFunctionCall, "no adapter register at this address");
  const bool dlab = lcr_ & kDlab;
  switch (address & 7) {
    case kData:
      if (dlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
        divisorWritten_ = true;
      } else if (endpoint_) {
        flushOutput();
        endpoint_->write(std::string(1, static_cast<char>(value)));
      }
      return;
    case kInterruptEnable:
      if (dlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
        divisorWritten_ = true;
      } else {
        ier_ = value;
      }
      return;
    case kLineControl:
      writeLineControl(value);
      return;
    case kModemControl:
      mcr_ = value;
      return;
    case kScratch:
      scratch_ = value;
      return;
    default:
      return;  // interrupt id, line status and modem status are read-only
  }
}

// Applies a new line-control value: word format and break reach the endpoint
// when they change, and a divisor written while the latch was open takes
// effect as the latch closes.  When the device refuses the new format (a tty
// that cannot run at the divisor's speed), the line keeps the format it had:
// format, divisor and the register's format bits are put back and the
// failure is thrown.
void SerialPort::writeLineControl(uint8_t value) {
  flushOutput();
  const uint8_t old = lcr_;
  lcr_ = value;
  LineFormat next = format_;
  if ((value & kFormatBits) != (old & kFormatBits)) next = formatFor(value, format_.baud);
  if (!(value & kDlab) && divisorWritten_) {
    divisorWritten_ = false;
    if (divisor_ != 0) next.baud = kDivisorClock / divisor_;
  }
  if (next != format_) {
    if (endpoint_) {
      try {
        endpoint_->setFormat(next);
      } catch (...) {
        divisor_ = divisorFor(format_.baud);
        lcr_ = static_cast<uint8_t>((old & ~kDlab) | (value & kDlab));
        throw;
      }
    }
    format_ = next;
  }
  if ((value & kBreak) != (old & kBreak) && endpoint_) endpoint_->setBreak(value & kBreak);
}

// The receive buffer is filled in the background: before the platform
// sleeps, what has arrived is moved into the buffer.  Bytes moved (or a
// reception error met) here are news the program has not seen, so the wait
// must not sleep on them: the deadline becomes now and the wait returns at
// once.  Once the buffer is full, or while the remote is held by not
// reading, the endpoint's descriptors are left out, so that data the program
// is not reading yet (a dialogue is running) cannot wake the platform again
// and again; a reception error is kept for the program's next look at the
// port.
void SerialPort::waitHints(WaitHints& hints) {
  if (!endpoint_) return;
  const size_t before = buffer_.size();
  if (pendingError_ == 0) {
    try {
      fill();
    } catch (const PlatformError& e) {
      pendingError_ = e.code();
      hints.deadline = std::min(hints.deadline, clock_.now());
    }
  }
  if (buffer_.size() != before) hints.deadline = std::min(hints.deadline, clock_.now());
  WaitHints own;
  endpoint_->waitHints(own);
  hints.deadline = std::min(hints.deadline, own.deadline);
  if (buffer_.size() < kBufferSize && pendingError_ == 0 && !remoteHeld_)
    hints.fds.insert(hints.fds.end(), own.fds.begin(), own.fds.end());
}

}  // namespace platform
