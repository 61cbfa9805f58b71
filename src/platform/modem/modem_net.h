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

// Overwrites a secret's bytes (all the string holds room for) and empties it.
inline void wipeSecret(std::string& secret) {
  secret.resize(secret.capacity());
  volatile char* p = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

// A question a call being placed puts to the user before it can go on: a
// new host key to accept, a password.  The modem shows `text` and `prompt`
// and reads the answer from what the terminal sends.
struct CallQuestion {
  std::string text;    // lines shown first, each ending in CR LF; may be empty
  std::string prompt;  // shown just before the answer
  bool secret = true;  // the answer is neither echoed nor kept
};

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
  // The question waiting for the user while the call is pending; nullptr
  // when none (the call then advances by itself).
  virtual const CallQuestion* question() const { return nullptr; }
  // The user's answer to `question` (without the line end); the call wipes
  // `text` once it has used it.
  virtual void answer(std::string& text) { wipeSecret(text); }
  // Why the call failed, one or a few lines ending in CR LF; empty when it
  // has nothing to say beyond its status.
  virtual std::string failureReason() const { return {}; }
};

// Starts a call to host:port (a name or a numeric address).
std::unique_ptr<TcpCall> placeTcpCall(const std::string& host, int port);

// An SSH call: the host's key checked against ~/.ssh/known_hosts ($HOME's),
// the user logged in (agent, ~/.ssh/id_* keys, keyboard-interactive,
// password; passphrases and passwords asked through `question`), then a
// shell on a pseudo-terminal of `terminalType`, `columns` x `rows`.  An
// empty `user` means the user running the program.  The status is kRefused
// when the host refuses the connection, kUnreachable for every other
// failure before the shell runs (`failureReason` tells which).
struct SshTarget {
  std::string host;
  int port = 22;
  std::string user;
  std::string terminalType = "ansi";
  int columns = 80;
  int rows = 24;
};
std::unique_ptr<TcpCall> placeSshCall(const SshTarget& target);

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
