// Sockets for the built-in modem: asynchronous resolution with
// getaddrinfo_a, non-blocking connect and data transfer, the listeners.
//
// Data model: a `SocketCall` holds the resolution request while it runs, the
// list of addresses it gave, the index of the address being tried and the
// socket of that attempt.  A resolution that cannot be cancelled when its call
// is abandoned is parked in a list and released once it completes, so nothing
// it still writes to is freed under it.
#include "platform/modem/modem_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

namespace platform::modem {

namespace {

// The most one recv of a call takes.
constexpr size_t kReceiveSize = 65536;

// A resolution request with the storage getaddrinfo_a reads while it runs.
struct Lookup {
  std::string host;
  std::string service;
  addrinfo hints{};
  gaicb request{};
  gaicb* list[1] = {&request};

  Lookup(const std::string& h, int port) : host(h), service(std::to_string(port)) {
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    request.ar_name = host.c_str();
    request.ar_service = service.c_str();
    request.ar_request = &hints;
  }
  ~Lookup() {
    if (request.ar_result) freeaddrinfo(request.ar_result);
  }
};

// Lookups abandoned while still running, released when they end.
std::vector<std::unique_ptr<Lookup>>& parkedLookups() {
  static std::vector<std::unique_ptr<Lookup>> parked;
  return parked;
}

void releaseFinishedLookups() {
  auto& parked = parkedLookups();
  std::erase_if(parked,
                [](const std::unique_ptr<Lookup>& l) { return gai_error(&l->request) != EAI_INPROGRESS; });
}

void setNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Low delay for typed characters: no Nagle.  Urgent data stays in the
// stream (a telnet server sends the IAC of a break or a synch as urgent
// data; without this the IAC would vanish and the command byte after it
// would show as a character).
void setNoDelay(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &one, sizeof one);
}

struct SockAddr {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

class SocketCall : public TcpCall {
 public:
  // An outgoing call: starts resolving (numeric addresses resolve at once).
  SocketCall(const std::string& host, int port) : host_(host) {
    releaseFinishedLookups();
    lookup_ = std::make_unique<Lookup>(host, port);
    addrinfo numericHints = lookup_->hints;
    numericHints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), lookup_->service.c_str(), &numericHints, &result) == 0) {
      takeAddresses(result);
      freeaddrinfo(result);
      lookup_.reset();
      nextAddress();
      return;
    }
    sigevent none{};
    none.sigev_notify = SIGEV_NONE;
    if (getaddrinfo_a(GAI_NOWAIT, lookup_->list, 1, &none) != 0) {
      lookup_.reset();
      status_ = Status::kUnreachable;
      reason_ = "cannot look up " + host_;
    }
  }

  // An accepted incoming connection.
  explicit SocketCall(int fd) : fd_(fd), status_(Status::kOpen) {
    setNonBlocking(fd_);
    setNoDelay(fd_);
  }

  ~SocketCall() override {
    closeSocket();
    if (lookup_ && gai_cancel(&lookup_->request) != EAI_CANCELED &&
        gai_error(&lookup_->request) == EAI_INPROGRESS)
      parkedLookups().push_back(std::move(lookup_));
  }

  Status progress() override {
    if (status_ != Status::kPending) return status_;
    if (lookup_) {
      const int rc = gai_error(&lookup_->request);
      if (rc == EAI_INPROGRESS) return status_;
      if (rc == 0) {
        takeAddresses(lookup_->request.ar_result);
      } else {
        reason_ = "host " + host_ + " not found";
      }
      lookup_.reset();
      nextAddress();
      return status_;
    }
    if (fd_ < 0) return status_;
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0) return status_;
    int error = 0;
    socklen_t len = sizeof error;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len);
    if (error == 0) {
      status_ = Status::kOpen;
      setNoDelay(fd_);
      return status_;
    }
    noteFailure(error);
    closeSocket();
    nextAddress();
    return status_;
  }

  // Takes what the kernel holds in pieces of up to kReceiveSize, so that a
  // flood is read in a few calls.
  void receive(std::string& out, size_t max) override {
    if (status_ != Status::kOpen || max == 0) return;
    if (buffer_.empty()) buffer_.resize(kReceiveSize);
    while (max > 0) {
      const ssize_t n = recv(fd_, buffer_.data(), std::min(max, buffer_.size()), 0);
      if (n > 0) {
        out.append(buffer_.data(), static_cast<size_t>(n));
        max -= static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n < 0 && errno == EINTR) continue;
      status_ = Status::kClosed;  // orderly close or a failed connection
      return;
    }
  }

  void send(std::string& pending) override {
    while (status_ == Status::kOpen && !pending.empty()) {
      const ssize_t n = ::send(fd_, pending.data(), pending.size(), MSG_NOSIGNAL);
      if (n > 0) {
        pending.erase(0, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n < 0 && errno == EINTR) continue;
      status_ = Status::kClosed;
    }
  }

  bool peerClosed() override {
    if (status_ != Status::kOpen) return true;
    char c;
    const ssize_t n = recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }

  int fd() const override { return fd_; }

  std::string failureReason() const override {
    if (status_ == Status::kRefused) return "connection to " + host_ + " refused\r\n";
    if (status_ == Status::kUnreachable && !reason_.empty()) return reason_ + "\r\n";
    return {};
  }

 private:
  void takeAddresses(const addrinfo* list) {
    for (const addrinfo* a = list; a; a = a->ai_next) {
      if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
      SockAddr s;
      std::memcpy(&s.storage, a->ai_addr, a->ai_addrlen);
      s.length = a->ai_addrlen;
      addresses_.push_back(s);
    }
  }

  void noteFailure(int error) {
    if (error == ECONNREFUSED) refused_ = true;
    reason_ = "cannot reach " + host_ + ": " + std::strerror(error);
  }

  // Starts a connect to the next address; ends the call when none is left.
  void nextAddress() {
    while (next_ < addresses_.size()) {
      const SockAddr& a = addresses_[next_++];
      fd_ = socket(a.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd_ < 0) continue;
      if (connect(fd_, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) {
        status_ = Status::kOpen;
        setNoDelay(fd_);
        return;
      }
      if (errno == EINPROGRESS) return;
      noteFailure(errno);
      closeSocket();
    }
    status_ = refused_ ? Status::kRefused : Status::kUnreachable;
  }

  void closeSocket() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  std::string host_;
  std::string reason_;  // why the call failed, for kUnreachable
  std::unique_ptr<Lookup> lookup_;
  std::vector<SockAddr> addresses_;
  size_t next_ = 0;
  bool refused_ = false;
  int fd_ = -1;
  Status status_ = Status::kPending;
  std::vector<char> buffer_;  // one recv's bytes
};

class SocketListener : public TcpListener {
 public:
  explicit SocketListener(int fd) : fd_(fd) {}
  ~SocketListener() override { close(fd_); }

  std::unique_ptr<TcpCall> accept() override {
    const int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<SocketCall>(fd);
  }
  int fd() const override { return fd_; }

 private:
  int fd_;
};

// Splits "port", "addr:port" or "[v6]:port" into a numeric address and port.
bool splitListenAddress(const std::string& text, std::string& host, std::string& port) {
  host = "127.0.0.1";
  port = text;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find("]:");
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int number = std::stoi(port);
  return number >= 1 && number <= 65535 && !host.empty();
}

std::shared_ptr<TcpListener> openListener(const std::string& address) {
  std::string host, port;
  if (!splitListenAddress(address, host, port)) return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* result = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &result) != 0) return nullptr;
  std::shared_ptr<TcpListener> listener;
  for (const addrinfo* a = result; a && !listener; a = a->ai_next) {
    const int fd = socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 4) == 0) {
      listener = std::make_shared<SocketListener>(fd);
    } else {
      close(fd);
    }
  }
  freeaddrinfo(result);
  return listener;
}

}  // namespace

std::unique_ptr<TcpCall> placeTcpCall(const std::string& host, int port) {
  return std::make_unique<SocketCall>(host, port);
}

std::shared_ptr<TcpListener> sharedTcpListener(const std::string& address) {
  static std::map<std::string, std::shared_ptr<TcpListener>> listeners;
  auto& slot = listeners[address];
  if (!slot) slot = openListener(address);
  return slot;
}

}  // namespace platform::modem
