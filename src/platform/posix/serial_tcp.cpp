// The plain TCP endpoint ("tcp:host:port"): a raw byte stream to a remote
// host, as if a null-modem cable ran to it.
//
// Model: while connected every modem line is up.  When the remote closes (or
// the connection breaks) the line behaves like a cable whose far end went
// away: Carrier Detect and Data Set Ready drop, what the program still sends
// goes nowhere, and nothing more is received.  Speed, word format and break
// have no meaning on a byte stream and are accepted without effect.
#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "platform/error.h"
#include "platform/posix/bounded_write.h"
#include "platform/posix/endpoints.h"

namespace platform::posix {

namespace {

// How long connecting may take before the device counts as unavailable.
constexpr int kConnectTimeoutMs = 10'000;
// The most one recv takes from the kernel into the staging queue.
constexpr size_t kStageSize = 65536;

class TcpEndpoint : public SerialEndpoint {
 public:
  explicit TcpEndpoint(int fd) : fd_(fd) {}
  ~TcpEndpoint() override { ::close(fd_); }

  void setFormat(const LineFormat&) override {}
  void setBreak(bool) override {}

  // Sends everything, waiting (bounded) while the socket's buffer is full.
  void write(std::string_view bytes) override {
    writeWithin(bytes, stuck_ ? std::chrono::milliseconds(0) : kWriteStall);
  }

  // Best effort: what the socket takes within `limit`; closing never waits.
  void finish(std::string_view bytes, Micros limit) override {
    try {
      writeWithin(bytes, std::chrono::duration_cast<std::chrono::milliseconds>(limit));
    } catch (const PlatformError&) {
    }
  }

  bool isDirectConnection() const override { return true; }
  int descriptor() const override { return closed_ ? -1 : fd_; }
  int sendSpeed(const LineFormat&) const override { return 0; }
  bool hasOwnFlowControl() const override { return true; }

  void disconnect() override {
    if (closed_) return;
    closed_ = true;
    staged_.clear();
    stagedAt_ = 0;
    ::shutdown(fd_, SHUT_RDWR);
  }

  // Serves the staging queue first; when it is empty one recv takes what
  // the kernel holds (up to kStageSize).
  void read(std::string& out, size_t max) override {
    if (stagedAt_ < staged_.size()) {
      takeStaged(out, max);
      return;
    }
    if (closed_ || max == 0) return;
    if (staged_.size() < kStageSize) staged_.resize(kStageSize);
    stagedAt_ = 0;
    const ssize_t n = ::recv(fd_, staged_.data(), kStageSize, MSG_DONTWAIT);
    if (n > 0) {
      staged_.resize(static_cast<size_t>(n));
      takeStaged(out, max);
      return;
    }
    staged_.clear();
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closed_ = true;
  }

  ModemLines lines() override { return closed_ ? ModemLines{true, false, false} : ModemLines{}; }

  bool outputDrained() override {
    if (closed_) return true;
    int queued = 0;
    return ioctl(fd_, SIOCOUTQNSD, &queued) != 0 || queued <= 0;
  }

  void waitHints(WaitHints& hints) override {
    if (!closed_) hints.fds.push_back(fd_);
  }

 private:
  void takeStaged(std::string& out, size_t max) {
    const size_t n = std::min(max, staged_.size() - stagedAt_);
    out.append(staged_, stagedAt_, n);
    stagedAt_ += n;
  }

  // What the socket takes within `stall` without progress; a socket that
  // fails is closed: the rest goes nowhere.
  void writeWithin(std::string_view bytes, std::chrono::milliseconds stall) {
    if (closed_) return;
    const PutBytes put = [](int fd, const char* data, size_t size) {
      return ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    };
    if (writeBounded(fd_, put, bytes, stall, stuck_, "remote host takes no data") != 0) closed_ = true;
  }

  int fd_;
  bool closed_ = false;
  std::string staged_;   // received data not yet taken by the port
  size_t stagedAt_ = 0;  // first byte of staged_ not yet taken
  bool stuck_ = false;   // the last write timed out and nothing has gone since
};

// Connects a non-blocking socket to one address within the time-out; the
// socket, or -1 with errno set.
int connectTo(const addrinfo& a) {
  const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      const int e = errno;
      ::close(fd);
      errno = e;
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do ready = poll(&p, 1, kConnectTimeoutMs);
    while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t len = sizeof error;
    if (ready <= 0)
      error = ETIMEDOUT;
    else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
      error = errno;
    if (error != 0) {
      ::close(fd);
      errno = error;
      return -1;
    }
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &one, sizeof one);  // urgent data stays in the stream
  return fd;
}

}  // namespace

std::unique_ptr<SerialEndpoint> openTcpEndpoint(const std::string& host, int port) {
  if (host.empty() || port <= 0 || port > 65535)
    throw PlatformError(err::kDeviceUnavailable, "bad TCP address " + host + ":" + std::to_string(port));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) throw PlatformError(err::kDeviceUnavailable, host + ": " + gai_strerror(rc));
  int fd = -1;
  int error = 0;
  for (const addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = connectTo(*a);
    if (fd < 0) error = errno;
  }
  freeaddrinfo(found);
  if (fd < 0)
    throw PlatformError(err::kDeviceUnavailable,
                        host + ":" + std::to_string(port) + ": " + std::strerror(error));
  return std::make_unique<TcpEndpoint>(fd);
}

}  // namespace platform::posix
