// TCP for the built-in modem: outgoing calls placed without blocking, and the
// answer-mode listener.  Implemented with sockets in posix/modem_net.cpp.
//
// A `TcpCall` goes through name resolution (asynchronous, so a slow name
// server never stops the program), then a non-blocking connect to each
// address in turn; `progress` advances it and reports where it stands.  Once
// open it carries data: `receive` and `send` never wait.  Listeners are kept
// for the life of the process, one per address, so that reopening the serial
// port does not drop callers waiting in the backlog.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform::modem {

class TcpCall {
 public:
  enum class Status : uint8_t {
    kPending,      // resolving or connecting
    kOpen,         // connected: data may pass
    kRefused,      // every address refused the connection (the host is "busy")
    kUnreachable,  // the name does not resolve, or no address could be reached
    kClosed,       // the peer closed an open connection, or it failed
  };
  virtual ~TcpCall() = default;
  // Advances resolution and connection; never waits.
  virtual Status progress() = 0;
  // Moves up to `max` received bytes to `out`; the status becomes kClosed
  // when the peer has closed (after everything it sent was taken).
  virtual void receive(std::string& out, size_t max) = 0;
  // Sends what the socket takes now and removes it from `pending`.
  virtual void send(std::string& pending) = 0;
  // True when the peer of an open connection has closed, without taking any
  // data it sent (a caller that gave up while the call was ringing).
  virtual bool peerClosed() = 0;
  // The descriptor to wait on for reading; -1 while resolving.
  virtual int fd() const = 0;
};

// Starts a call to host:port (a name or a numeric address).
std::unique_ptr<TcpCall> placeTcpCall(const std::string& host, int port);

class TcpListener {
 public:
  virtual ~TcpListener() = default;
  // Takes one waiting incoming connection, already open; nullptr when none.
  virtual std::unique_ptr<TcpCall> accept() = 0;
  virtual int fd() const = 0;
};

// The listener for "port" or "addr:port" ("[v6]:port"; loopback when no
// address is given), shared by every modem of the process; nullptr when the
// address is malformed or cannot be bound (tried again on the next call).
std::shared_ptr<TcpListener> sharedTcpListener(const std::string& address);

}  // namespace platform::modem
