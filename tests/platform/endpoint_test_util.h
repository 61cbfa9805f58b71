// Helpers shared by the tests of serial endpoints: a loopback listener and a
// reader that waits on an endpoint the way the real platform does.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/serial/serial_port.h"

namespace platform::testing {

// Opens a listening TCP socket on 127.0.0.1 with an ephemeral port; sets `port`.
inline int listenOnLoopback(int& port, int backlog = 4) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(listen(fd, backlog), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// Connects a new TCP socket to 127.0.0.1:`port`; -1 when the connection fails.
inline int connectToLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  close(fd);
  return -1;
}

// Reads from the endpoint until `n` bytes came or nothing more arrives.
inline std::string readEndpoint(SerialEndpoint& e, size_t n) {
  std::string got;
  for (int i = 0; i < 50 && got.size() < n; ++i) {
    WaitHints hints;
    e.waitHints(hints);
    if (hints.fds.empty()) break;
    pollfd p{hints.fds[0], POLLIN, 0};
    poll(&p, 1, 100);
    e.read(got, 1024);
  }
  return got;
}

}  // namespace platform::testing
