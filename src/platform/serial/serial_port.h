// The serial port: an emulated PC asynchronous adapter over an endpoint.
//
// The port owns what the program relies on: the open-string check, the
// receive buffer (filled from the endpoint whenever the program looks at the
// port), the count of waiting characters (at most 255 reported), the free
// room, the LF option, the CS/DS/CD waits, and the emulated 8250 registers
// (line control with break, line status, divisor latch).  XON/XOFF is the
// program's own business; the port only carries out the program's wish to
// hold the remote, with XOFF/XON on a serial line and by not reading on a
// line that has flow control of its own (a network connection).
//
// The endpoint is the far side: a tty, a TCP or telnet connection, the
// built-in modem, or a simulated remote in tests.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/open_string.h"
#include "platform/types.h"

namespace platform {

class Clock;

// Modem status lines as the adapter sees them.
struct ModemLines {
  bool cts = true;
  bool dsr = true;
  bool cd = true;
  bool operator==(const ModemLines&) const = default;
};

// What the posix platform may wait on for an endpoint: descriptors that become
// readable, and a time at which the endpoint wants to be looked at again.
struct WaitHints {
  std::vector<int> fds;
  Micros deadline = kForever;
};

// The far side of the line.  Closing (destroying) an endpoint drops DTR.
class SerialEndpoint {
 public:
  virtual ~SerialEndpoint() = default;
  // Applies speed and word format; `breakOn` holds the line in the spacing state.
  virtual void setFormat(const LineFormat& format) = 0;
  virtual void setBreak(bool on) = 0;
  // Sends bytes; may throw PlatformError (24 time-out, 57 I/O error).
  virtual void write(std::string_view bytes) = 0;
  // Appends up to `max` received bytes to `out` without waiting; may throw
  // PlatformError(57) for a reception error or 69 when received data was lost.
  // Bytes received before an error are delivered first; the error is thrown
  // by the next call.
  virtual void read(std::string& out, size_t max) = 0;
  virtual ModemLines lines() = 0;
  // True when everything written has left the transmitter.
  virtual bool outputDrained() = 0;
  virtual void waitHints(WaitHints& hints) { (void)hints; }
  // The last words before closing (the exit path): sends what the line takes
  // within `limit`, lets it leave for at most `limit` more, and never throws;
  // the close that follows waits no longer.  The default is a write whose
  // failure is ignored (endpoints whose writes never block).
  virtual void finish(std::string_view bytes, Micros limit) {
    (void)limit;
    try {
      write(bytes);
    } catch (const std::exception&) {
    }
  }
  // True for a direct network connection (tcp:, telnet:): no modem is on
  // the line, so there is nothing to send modem commands to.
  virtual bool isDirectConnection() const { return false; }
  // Ends a direct network connection (the line then looks like one the
  // remote closed: CD and DSR down, nothing comes or goes).  Nothing for a
  // line with a modem.
  virtual void disconnect() {}
  // True when the device has gone for good (unplugged, the far side closed).
  virtual bool gone() const { return false; }
  // Bytes written that have not left the transmitter yet (0 when unknown).
  virtual size_t outputQueued() { return 0; }
  // The speed written bytes leave at, in bits a second, when the line runs
  // at `format`: its baud (a device locked at a speed of its own: that one),
  // 0 for a line that takes them as fast as the network does.
  virtual int sendSpeed(const LineFormat& format) const { return format.baud; }
  // True when the line holds the remote by itself (a network connection:
  // what is not read stays with the remote).  XON and XOFF would reach the
  // remote there as data, so the program holds it by not reading instead.
  virtual bool hasOwnFlowControl() const { return false; }
  // A notice for row 25 about the line itself (lost, back), once; empty when none.
  virtual std::string takeNotice() { return {}; }
  // The descriptor the far side is reached through by a plain write, for the
  // ending-signal handler's last words; -1 when there is none.
  virtual int descriptor() const { return -1; }
  // True while the device reads a secret from what is typed (the built-in
  // modem asking for a password): the terminal must neither echo nor copy
  // the keys it sends.
  virtual bool secretWanted() const { return false; }
  // True while the device waits for the user to answer a question it put
  // on the screen (a new host key to accept, a password).
  virtual bool answerWanted() const { return false; }
};

// Opens endpoints for device names ("COM1:"); throws 68 when there is none.
class EndpointFactory {
 public:
  virtual ~EndpointFactory() = default;
  virtual std::unique_ptr<SerialEndpoint> open(const OpenSpec& spec) = 0;
};

class SerialPort {
 public:
  static constexpr size_t kBufferSize = 1024;
  // Granularity of the CS/DS/CD waits.
  static constexpr Micros kLineWaitStep{10'000};

  SerialPort(EndpointFactory& factory, Clock& clock);
  ~SerialPort();

  // Opens with an open string (closing first when open).  Throws 64 for
  // invalid parameters and 68 when the device is unavailable; the port is
  // then closed.
  void open(std::string_view openString);
  // Drops DTR and RTS and closes.  Nothing happens when already closed.
  void close();
  // Best effort for the exit path: sends text (LF option applied) when the
  // lines the options wait for are up, as far as the line takes it within
  // `limit`, then closes.  Never throws; takes about 2 × `limit` at most
  // whatever the line does (a peer that reads nothing, a stuck device).
  void finishAndClose(std::string_view text, Micros limit);
  // True when the port is open on a direct network connection (no modem).
  bool isDirectConnection() const { return endpoint_ && endpoint_->isDirectConnection(); }
  // True when the port is open on a direct network connection that the
  // remote has closed (or that broke): nothing more comes or goes.
  bool connectionEnded();
  // Ends a direct network connection, keeping the port open; see
  // SerialEndpoint::disconnect.
  void disconnect() {
    flushOutput();
    if (endpoint_) endpoint_->disconnect();
  }
  bool isOpen() const { return endpoint_ != nullptr; }
  const OpenSpec& spec() const { return spec_; }

  // Sends text (with LF after each CR under the LF option); 52 when closed,
  // 24 when a CS/DS/CD wait runs out.
  void write(std::string_view text);
  // Gathering (the real platform turns it on): bytes written are kept and
  // handed to the endpoint in one write by flushOutput, which the platform
  // calls before it waits (idle, clock waits) and when it looks at the
  // keyboard; the port flushes itself before anything whose order or time on
  // the line matters (a data-register byte, break and format changes, the
  // line status, closing) and when kGatherLimit bytes are kept.  The bytes
  // and their order on the line are unchanged; only system calls are saved.
  // A write error met by a flush is thrown by the next write.
  static constexpr size_t kGatherLimit = 4096;
  void setGathering(bool on);
  void flushOutput() noexcept;
  // Bytes that cancel a running transfer for the peer, written to the line
  // should a signal end the process before setSignalFarewell("") (or close).
  void setSignalFarewell(std::string_view bytes);
  // Holds the remote: XOFF on a serial line; on a line with flow control of
  // its own the port takes nothing more from the line until released, and
  // the connection holds the remote.  Every call sends XOFF again on a
  // serial line.  Releasing sends XON, or reads again.
  void holdRemote();
  void releaseRemote();
  bool hasOwnFlowControl() const { return endpoint_ && endpoint_->hasOwnFlowControl(); }
  // True while the device reads a secret from the keys typed (see SerialEndpoint).
  bool secretWanted() const { return endpoint_ && endpoint_->secretWanted(); }
  bool answerWanted() const { return endpoint_ && endpoint_->answerWanted(); }
  // Bytes written that have not left the line yet, those still gathered included.
  size_t outputQueued();
  // Characters a second the line sends at (ten bits each); 0 when it has no
  // speed of its own (a network connection) or is closed.
  int charsPerSecond() const;
  // Characters waiting in the receive buffer, at most 255.
  int waiting();
  bool empty() { return waiting() == 0; }
  // Free room in the receive buffer.
  int freeRoom();
  // Takes up to n waiting characters.
  std::string read(int n);
  // Takes everything received, past the 255 that `waiting` reports and past
  // the buffer's size: what the buffer holds, then what the endpoint has,
  // up to `max` bytes in all, appended to `out` (a bulk transfer's read).
  // Nothing from the endpoint while the remote is held.
  void takeAvailable(std::string& out, size_t max);
  // The first n waiting characters (fewer when fewer wait), left in the
  // buffer; valid until the port is next used.
  std::string_view peek(int n);

  // The word format of `parity` (N, O, E, M, S) and `dataBits` (5-8) with
  // one stop bit, at the speed in force: the line-control register gets its
  // value (break and divisor latch off).  A device that refuses the format
  // makes this throw what it reported, and the line keeps its format.
  void setWordFormat(char parity, int dataBits);
  // Holds the line in the spacing state (the line-control register's break
  // bit) or lets it go.
  void setBreak(bool on);
  // Sets the speed as the adapter's divisor latch does: the divisor
  // 115200 / baud written with the latch open, in force as the latch closes.
  // A device that refuses that speed makes this throw what it reported, and
  // the line keeps the speed it had.
  void setDivisorSpeed(int baud);
  // True when everything written has left the transmitter (the line status's
  // transmitter-empty bits); like every look at the line status it hands
  // gathered bytes to the endpoint and takes in what has arrived.  True when
  // the port is closed.
  bool outputDrained();

  // Emulated adapter registers by I/O address (3F8-3FF first adapter, 2F8-2FF
  // second; both reach this one port).  Other addresses throw 5.  A divisor
  // written with the latch open (line control bit 7) sets the speed
  // 115200 / divisor when the latch is closed again; a device that refuses
  // that speed (or format) makes that line-control write throw what the
  // endpoint reported, and the line keeps its format and speed.
  uint8_t readRegister(int address);
  void writeRegister(int address, uint8_t value);

  // What the posix platform may wait on; empty when closed.
  void waitHints(WaitHints& hints);
  // The endpoint's notice about the line (lost, back), once; empty when none.
  std::string takeNotice() { return endpoint_ ? endpoint_->takeNotice() : std::string(); }
  // The endpoint, for tests and the platform.
  SerialEndpoint* endpoint() { return endpoint_.get(); }
  // The line format in force, as last programmed (open string or registers).
  const LineFormat& format() const { return format_; }

 private:
  void fill();
  void waitForLines();
  void writeLineControl(uint8_t value);
  uint8_t lineStatus();

  EndpointFactory& factory_;
  Clock& clock_;
  std::unique_ptr<SerialEndpoint> endpoint_;
  OpenSpec spec_;
  LineFormat format_;
  std::string buffer_;  // at most kBufferSize characters, oldest first
  uint8_t lcr_ = 0;
  uint16_t divisor_ = 384;       // 115200 / 300
  bool divisorWritten_ = false;  // applied when the divisor latch is switched off
  uint8_t ier_ = 0;              // interrupt enable, kept only
  uint8_t mcr_ = 0x03;           // modem control (DTR, RTS), kept only
  uint8_t scratch_ = 0;
  int pendingError_ = 0;  // a reception error met while filling in the background
  bool gathering_ = false;
  std::string gathered_;       // bytes written, not yet handed to the endpoint
  int pendingWriteError_ = 0;  // a write error met by a flush, for the next write
  bool farewellSet_ = false;   // a signal farewell waits; its descriptor follows the endpoint's
  bool remoteHeld_ = false;    // nothing is taken from a self-flow-controlled line
};

}  // namespace platform
