// The plain TCP endpoint against a loopback listener: bytes both ways, the
// modem lines while connected and after the remote closes, and connection
// failures.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/endpoint_test_util.h"
#include "platform/error.h"
#include "platform/posix/endpoints.h"

namespace platform {
namespace {

// A listening socket on 127.0.0.1 with an ephemeral port.
class Listener {
 public:
  Listener() { fd = testing::listenOnLoopback(port, 1); }
  ~Listener() {
    if (peer >= 0) close(peer);
    if (fd >= 0) close(fd);
  }
  void accept() { peer = ::accept(fd, nullptr, nullptr); }
  std::string readPeer(size_t n) {
    std::string got;
    for (int quiet = 0; quiet < 50 && got.size() < n;) {
      pollfd p{peer, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) {
        ++quiet;
        continue;
      }
      char buf[65536];
      const ssize_t r = recv(peer, buf, sizeof buf, 0);
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }
  int fd = -1;
  int peer = -1;
  int port = 0;
};

using testing::readEndpoint;

TEST(TcpEndpoint, CarriesBytesBothWays) {
  Listener l;
  auto e = posix::openTcpEndpoint("127.0.0.1", l.port);
  l.accept();
  const std::string out("ATDT\r\xFF\x00", 7);
  e->write(out);
  EXPECT_EQ(l.readPeer(out.size()), out);
  const std::string in("CONNECT\r\n\xFF\x13", 11);
  ASSERT_EQ(send(l.peer, in.data(), in.size(), 0), static_cast<ssize_t>(in.size()));
  EXPECT_EQ(readEndpoint(*e, in.size()), in);
  EXPECT_EQ(e->lines(), ModemLines{});
  // A network connection: it holds the remote by itself and has no speed.
  EXPECT_TRUE(e->hasOwnFlowControl());
  EXPECT_EQ(e->sendSpeed({9600, 'N', 8, 1}), 0);
}

TEST(TcpEndpoint, LargeWritesArriveWhole) {
  Listener l;
  auto e = posix::openTcpEndpoint("localhost", l.port);
  l.accept();
  std::string big;
  for (int i = 0; i < 200'000; ++i) big += static_cast<char>(i * 7);
  // The peer reads while the endpoint writes, so the socket buffers fill and drain.
  std::string got;
  std::thread peer([&] { got = l.readPeer(big.size()); });
  e->write(big);
  peer.join();
  EXPECT_EQ(got.size(), big.size());
  EXPECT_TRUE(got == big);
}

TEST(TcpEndpoint, RemoteCloseDropsCarrierAndLaterWritesGoNowhere) {
  Listener l;
  auto e = posix::openTcpEndpoint("127.0.0.1", l.port);
  l.accept();
  send(l.peer, "BYE", 3, 0);
  close(l.peer);
  l.peer = -1;
  EXPECT_EQ(readEndpoint(*e, 100), "BYE");  // data before the close is kept
  EXPECT_FALSE(e->lines().cd);
  EXPECT_FALSE(e->lines().dsr);
  EXPECT_NO_THROW(e->write("anyone there?\r"));
  EXPECT_TRUE(e->outputDrained());
  WaitHints hints;
  e->waitHints(hints);
  EXPECT_TRUE(hints.fds.empty());
}

TEST(TcpEndpoint, NoListenerIsUnavailable) {
  int port;
  {
    Listener l;
    port = l.port;
  }
  for (int p : {port, 0, 70000}) {
    try {
      posix::openTcpEndpoint("127.0.0.1", p);
      ADD_FAILURE() << "connected to port " << p;
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.code(), err::kDeviceUnavailable);
    }
  }
}

}  // namespace
}  // namespace platform
