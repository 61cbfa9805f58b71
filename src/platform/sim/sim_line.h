// The simulated far side of the serial line: a scripted remote computer.
//
// A SimLine outlives the port's endpoints (the program closes and reopens the
// port), records every byte the program sends with its virtual time, and
// delivers scripted bytes to the program at virtual times.  It can honour
// XON/XOFF like a host that stops sending, echo what it receives, and answer
// through a handler, which is how tests build Hayes modems and XMODEM peers.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/serial/serial_port.h"
#include "platform/sim/sim_world.h"

namespace platform::sim {

// Bytes the program wrote, with the virtual time of the write.
struct SentChunk {
  Micros at;
  std::string bytes;
};

// One change of the line's format or break state, with its time.
struct LineEvent {
  Micros at;
  LineFormat format;
  bool breakOn;
};

class SimLine {
 public:
  explicit SimLine(SimWorld& world) : world_(world) {}

  // ---- script side ----
  // Queues bytes for the program at virtual time `at` (appended to the remote's output).
  void sendAt(Micros at, std::string bytes);
  // Queues bytes for the program `delay` after now.
  void sendAfter(Micros delay, std::string bytes) { sendAt(world_.now() + delay, std::move(bytes)); }
  // Puts bytes on the wire at once, without an event: for a remote that
  // answers inside a write of the program (the program may not idle before
  // it looks at the line again).
  void sendNow(std::string_view bytes) {
    outbox_.insert(outbox_.end(), bytes.begin(), bytes.end());
    pump();
  }
  // Called for every write of the program, after it is recorded.
  void onReceive(std::function<void(std::string_view bytes)> handler) { handler_ = std::move(handler); }
  // The remote echoes every byte it receives.
  bool echo = false;
  // The remote stops sending after XOFF and resumes after XON.
  bool honourXonXoff = false;
  // Characters per second the remote sends at; 0 = a whole chunk arrives at once.
  int charsPerSecond = 0;
  // What the program writes leaves at the line speed (ten bits a character
  // at the format's baud) instead of all at once: `sent()` and the remote
  // then see each byte when it has left, and the endpoint tells how many
  // wait in the transmitter.
  bool sendsAtLineSpeed = false;
  // Modem status lines seen by the port.
  ModemLines lines;
  // Makes the next endpoint read fail with this error code (57 reception error, 69 overrun); 0 = none.
  int failNextRead = 0;
  // The line is a direct network connection (like tcp: or telnet:), made
  // each time the port opens: no modem on it.
  bool direct = false;
  // The remote closes a direct connection at a virtual time: CD and DSR drop,
  // nothing more comes, what the program sends goes nowhere.
  void closeAt(Micros at);
  // True while a direct connection is up.
  bool connected() const { return connected_; }
  // Number of times the program ended a direct connection itself.
  int disconnects() const { return disconnects_; }
  // A notice the endpoint gives the program about the line itself (lost, back), taken once.
  std::string notice;
  // A speed the device cannot run at (like a tty that refuses 450 baud): a
  // change of format to it fails with 57 and the line keeps its format; 0 = none.
  int refuseBaud = 0;

  // ---- what happened ----
  const std::vector<SentChunk>& sent() const { return sent_; }
  // Everything the program sent, concatenated.
  std::string sentText() const;
  const std::vector<LineEvent>& lineEvents() const { return events_; }
  // The format the line runs at now (speed included).
  const LineFormat& format() const { return format_; }
  // Number of times an endpoint was opened / closed (DTR raised / dropped).
  int opens() const { return opens_; }
  int closes() const { return closes_; }
  bool dtr() const { return dtr_; }
  // Bytes waiting in the wire (sent by the remote, not yet taken by the port).
  size_t inWire() const { return wire_.size(); }
  // True while the remote is stopped by XOFF.
  bool stopped() const { return stopped_; }
  // Bytes written by the program that have not left the transmitter yet.
  size_t outputQueued() const { return txQueue_.size(); }

  // ---- endpoint side (used by SimEndpoint) ----
  void endpointOpened(const LineFormat& f);
  void endpointClosed();
  void programWrote(std::string_view bytes);
  void take(std::string& out, size_t max);
  void formatChanged(const LineFormat& f);
  void breakChanged(bool on);
  void programDisconnected();
  ModemLines linesSeen() const { return direct && !connected_ ? ModemLines{true, false, false} : lines; }

 private:
  void pump();
  void scheduleNextChar();
  void arrived(std::string_view bytes);
  void scheduleDeparture();

  SimWorld& world_;
  std::function<void(std::string_view)> handler_;
  std::vector<SentChunk> sent_;
  std::vector<LineEvent> events_;
  std::deque<char> outbox_;  // remote output not yet on the wire (held by XOFF or pacing)
  std::deque<char> wire_;    // arrived at the adapter, waiting for the port to take it
  std::string txQueue_;      // written by the program, not yet sent (sendsAtLineSpeed)
  bool departureScheduled_ = false;
  LineFormat format_;
  bool breakOn_ = false;
  bool stopped_ = false;
  bool pumpScheduled_ = false;
  bool dtr_ = false;
  int opens_ = 0;
  int closes_ = 0;
  bool connected_ = false;
  int disconnects_ = 0;
};

// The endpoint the port holds while open; closing it drops DTR on the line.
class SimEndpoint : public SerialEndpoint {
 public:
  SimEndpoint(SimLine& line, const LineFormat& f) : line_(line) { line_.endpointOpened(f); }
  ~SimEndpoint() override { line_.endpointClosed(); }
  void setFormat(const LineFormat& format) override { line_.formatChanged(format); }
  void setBreak(bool on) override { line_.breakChanged(on); }
  void write(std::string_view bytes) override {
    if (!line_.direct || line_.connected()) line_.programWrote(bytes);
  }
  void read(std::string& out, size_t max) override {
    if (!line_.direct || line_.connected()) line_.take(out, max);
  }
  ModemLines lines() override { return line_.linesSeen(); }
  bool outputDrained() override { return line_.outputQueued() == 0; }
  size_t outputQueued() override { return line_.outputQueued(); }
  bool isDirectConnection() const override { return line_.direct; }
  // A direct line stands for a network connection.
  int sendSpeed(const LineFormat& format) const override { return line_.direct ? 0 : format.baud; }
  bool hasOwnFlowControl() const override { return line_.direct; }
  void disconnect() override {
    if (line_.direct && line_.connected()) line_.programDisconnected();
  }
  std::string takeNotice() override { return std::exchange(line_.notice, {}); }

 private:
  SimLine& line_;
};

// Opens "COM1:" and "COM2:" on simulated lines; other names are unavailable (68).
class SimEndpointFactory : public EndpointFactory {
 public:
  SimEndpointFactory(SimLine& com1, SimLine& com2) : com1_(com1), com2_(com2) {}
  std::unique_ptr<SerialEndpoint> open(const OpenSpec& spec) override;
  // Makes every open fail with this code (68: no adapter); 0 = opens succeed.
  int failOpen = 0;

 private:
  SimLine& com1_;
  SimLine& com2_;
};

}  // namespace platform::sim
