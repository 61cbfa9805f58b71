// The built-in modem endpoint against loopback TCP peers started by the test:
// dialing (CONNECT, BUSY, NO CARRIER), data both ways 8-bit clean, the "+++"
// escape and ATH0, the remote closing, DTR drop, answer mode, telnet
// negotiation, and the direct telnet endpoint.  Guard times and time-outs run
// on a fake clock; the sockets are real.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/endpoint_test_util.h"
#include "platform/error.h"
#include "platform/modem/modem.h"
#include "platform/modem/telnet.h"
#include "platform/sound/fake_clock.h"

namespace platform::modem {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

std::string allBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// A loopback listener on an ephemeral port, with the one peer it accepted.
class Server {
 public:
  Server() { fd_ = platform::testing::listenOnLoopback(port); }
  ~Server() {
    closePeer();
    if (fd_ >= 0) close(fd_);
  }
  // Accepts the modem's call (waiting at most a few seconds).
  bool accept() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    peer = ::accept(fd_, nullptr, nullptr);
    return peer >= 0;
  }
  void send(const std::string& bytes) const {
    ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  }
  // Reads until `n` bytes came, the peer closed or nothing came for a while.
  std::string receive(size_t n) const {
    std::string got;
    while (got.size() < n) {
      pollfd p{peer, POLLIN, 0};
      if (poll(&p, 1, 3000) <= 0) break;
      char buf[4096];
      const ssize_t r = recv(peer, buf, sizeof buf, 0);
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }
  // True when the modem has closed the connection (after any data).
  bool closedByModem() const {
    for (;;) {
      pollfd p{peer, POLLIN, 0};
      if (poll(&p, 1, 3000) <= 0) return false;
      char buf[4096];
      const ssize_t r = recv(peer, buf, sizeof buf, 0);
      if (r <= 0) return true;
    }
  }
  void closePeer() {
    if (peer >= 0) close(peer);
    peer = -1;
  }
  int port = 0;
  int peer = -1;

 private:
  int fd_ = -1;
};

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

// A port on which nobody listens.
int closedPort() {
  Server s;
  return s.port;
}

class ModemEndpointTest : public ::testing::Test {
 protected:
  void open(const ModemConfig& config = {}) {
    OpenSpec spec;
    spec.device = "COM1:";
    spec.format.baud = 2400;
    modem = makeModemEndpoint(clock, spec, config);
  }

  // Reads from the modem, waiting on its hints for real, until `done` holds
  // for what was read or a few seconds passed; returns what was read.
  std::string readUntil(const std::function<bool(const std::string&)>& done) {
    std::string got;
    for (int i = 0; i < 500 && !done(got); ++i) {
      modem->read(got, 1024);
      if (done(got)) break;
      WaitHints hints;
      modem->waitHints(hints);
      std::vector<pollfd> fds;
      for (int fd : hints.fds) fds.push_back({fd, POLLIN, 0});
      poll(fds.data(), fds.size(), 10);
    }
    return got;
  }
  std::string readUntil(const std::string& text) {
    return readUntil([&](const std::string& got) { return got.find(text) != std::string::npos; });
  }
  std::string readBytes(size_t n) {
    return readUntil([&](const std::string& got) { return got.size() >= n; });
  }

  // Dials the test server and accepts the call.
  void connect() {
    open();
    modem->write("ATE0\r");
    modem->write("ATDT127.0.0.1:" + std::to_string(server.port) + "\r");
    ASSERT_NE(readUntil("CONNECT 2400\r\n").find("\r\nCONNECT 2400\r\n"), std::string::npos);
    ASSERT_TRUE(server.accept());
  }

  // "+++" surrounded by guard times of silence.
  void escape() {
    clock.advance(milliseconds(1100));
    modem->write("+++");
    clock.advance(milliseconds(1100));
  }

  platform::testing::FakeClock clock;
  Server server;
  std::unique_ptr<SerialEndpoint> modem;
};

TEST_F(ModemEndpointTest, CommandsAreEchoedAndAnswered) {
  open();
  modem->write("AT\r");
  EXPECT_EQ(readUntil("OK\r\n"), "AT\r\r\nOK\r\n");
}

TEST_F(ModemEndpointTest, DialConnectsAndDataPassesEightBitClean) {
  connect();
  modem->write(allBytes());
  EXPECT_EQ(server.receive(256), allBytes());
  server.send(allBytes() + allBytes());  // includes IAC WILL, IAC DO... as plain data
  EXPECT_EQ(readBytes(512), allBytes() + allBytes());
  EXPECT_TRUE(modem->outputDrained());
}

TEST_F(ModemEndpointTest, UnreadDataFillsTheQueueThenStopsWakingThePlatform) {
  connect();
  const std::string flood(20000, 'x');
  server.send(flood);
  WaitHints hints;
  for (int i = 0; i < 200; ++i) {
    hints = WaitHints{};
    modem->waitHints(hints);
    if (hints.fds.empty()) break;
    pollfd p{hints.fds[0], POLLIN, 0};
    poll(&p, 1, 10);
  }
  hints = WaitHints{};
  modem->waitHints(hints);  // nothing new since the last look: nothing to wake for
  EXPECT_TRUE(hints.fds.empty());
  EXPECT_EQ(hints.deadline, kForever);
  EXPECT_EQ(readBytes(flood.size()), flood);
}

TEST_F(ModemEndpointTest, PacingReleasesDataAtTheLineSpeed) {
  OpenSpec spec;
  spec.format.baud = 300;  // 30 characters a second
  modem = makeModemEndpoint(clock, spec, ModemConfig{"", true});
  modem->write("ATE0\rATD127.0.0.1:" + std::to_string(server.port) + "\r");
  std::string got;
  for (int i = 0; i < 100 && got.find("CONNECT 300\r\n") == std::string::npos; ++i) {
    clock.advance(milliseconds(100));
    got += readUntil([](const std::string& g) { return !g.empty(); });
  }
  ASSERT_NE(got.find("CONNECT 300"), std::string::npos);
  ASSERT_TRUE(server.accept());
  server.send(std::string(300, 'p'));
  std::string paced = readUntil([](const std::string& g) { return !g.empty(); });
  for (int step = 0; step < 10; ++step) {  // one second, looked at every 100 ms
    clock.advance(milliseconds(100));
    modem->read(paced, 1024);
  }
  EXPECT_GE(paced.size(), 25u);
  EXPECT_LE(paced.size(), 34u);
  modem->write(std::string(60, 'q'));
  EXPECT_FALSE(modem->outputDrained());
  for (int step = 0; step < 25; ++step) {
    clock.advance(milliseconds(100));
    modem->outputDrained();
  }
  EXPECT_TRUE(modem->outputDrained());
  EXPECT_EQ(server.receive(60), std::string(60, 'q'));
}

// Paced, the modem is a line with a speed: it tells how much it still holds
// to send, so that the program keeps no more than a little line time in it
// (XOFF and Alt-T are then answered at once).  Unpaced it is a network
// connection without a speed.  Both hold the remote by not reading.
TEST_F(ModemEndpointTest, PacedModemTellsWhatItStillHoldsToSend) {
  OpenSpec spec;
  spec.format.baud = 300;
  modem = makeModemEndpoint(clock, spec, ModemConfig{"", true});
  EXPECT_TRUE(modem->hasOwnFlowControl());
  EXPECT_EQ(modem->sendSpeed(spec.format), 300);
  modem->write("ATE0\rATD127.0.0.1:" + std::to_string(server.port) + "\r");
  std::string got;
  for (int i = 0; i < 100 && got.find("CONNECT 300\r\n") == std::string::npos; ++i) {
    clock.advance(milliseconds(100));
    got += readUntil([](const std::string& g) { return !g.empty(); });
  }
  ASSERT_NE(got.find("CONNECT 300"), std::string::npos);
  ASSERT_TRUE(server.accept());
  modem->write(std::string(60, 'q'));
  EXPECT_GE(modem->outputQueued(), 55u);
  auto pass = [&](int tenths) {  // looked at every 100 ms, as the program does
    for (int i = 0; i < tenths; ++i) {
      clock.advance(milliseconds(100));
      modem->outputQueued();
    }
  };
  pass(10);  // 30 characters leave in a second
  const size_t left = modem->outputQueued();
  EXPECT_GE(left, 25u);
  EXPECT_LE(left, 35u);
  pass(20);
  EXPECT_EQ(modem->outputQueued(), 0u);
  EXPECT_EQ(server.receive(60), std::string(60, 'q'));

  open();  // unpaced
  EXPECT_TRUE(modem->hasOwnFlowControl());
  EXPECT_EQ(modem->sendSpeed(spec.format), 0);
  EXPECT_EQ(modem->outputQueued(), 0u);
}

TEST_F(ModemEndpointTest, EscapeThenHangUp) {
  connect();
  escape();
  EXPECT_EQ(readUntil("OK\r\n"), "\r\nOK\r\n");
  EXPECT_EQ(server.receive(3), "+++");
  modem->write("ATH0\r");
  EXPECT_EQ(readUntil("OK\r\n"), "\r\nOK\r\n");
  EXPECT_TRUE(server.closedByModem());
}

TEST_F(ModemEndpointTest, EscapeKeepsTheCallAndOnLineResumesWithHeldData) {
  connect();
  escape();
  readUntil("OK\r\n");
  server.send("while away");
  modem->write("ATO\r");
  EXPECT_EQ(readUntil("away"), "\r\nCONNECT 2400\r\nwhile away");
  modem->write("back");
  EXPECT_EQ(server.receive(7), "+++back");
}

TEST_F(ModemEndpointTest, RefusedPortIsBusy) {
  open();
  modem->write("ATE0\rATDT127.0.0.1:" + std::to_string(closedPort()) + "\r");
  EXPECT_EQ(readUntil("BUSY"), "ATE0\r\r\nOK\r\n\r\nBUSY\r\n");
}

TEST_F(ModemEndpointTest, RemoteCloseIsNoCarrier) {
  connect();
  modem->write("+++AT&C1");  // no escape: just data; CD follows the call only after AT&C1
  server.send("bye");
  server.closePeer();
  EXPECT_EQ(readUntil("NO CARRIER\r\n"), "bye\r\nNO CARRIER\r\n");
  modem->write("AT&C1\r");
  readUntil("OK");
  EXPECT_FALSE(modem->lines().cd);
}

TEST_F(ModemEndpointTest, ClosingThePortHangsUp) {
  connect();
  modem.reset();
  EXPECT_TRUE(server.closedByModem());
}

TEST_F(ModemEndpointTest, HostNameIsResolved) {
  open();
  modem->write("ATE0\rATDlocalhost:" + std::to_string(server.port) + "\r");
  // localhost may name ::1 first, where nobody listens: the next address is tried.
  EXPECT_NE(readUntil("CONNECT 2400").find("CONNECT 2400"), std::string::npos);
  EXPECT_TRUE(server.accept());
}

TEST_F(ModemEndpointTest, CallThatDoesNotCompleteEndsAfterS7) {
  open();
  // A name that does not resolve fails by itself or by the dial time-out.
  modem->write("ATE0S7=5\rATDTno-such-host.invalid\r");
  readUntil("OK\r\n");
  clock.advance(seconds(6));
  EXPECT_EQ(readUntil("NO CARRIER"), "\r\nNO CARRIER\r\n");
}

TEST_F(ModemEndpointTest, CharacterWhileDialingAborts) {
  open();
  modem->write("ATE0\rATDT555-1212\r");
  readUntil("OK\r\n");
  modem->write("A");
  EXPECT_EQ(readUntil("NO CARRIER"), "\r\nNO CARRIER\r\n");
}

TEST_F(ModemEndpointTest, TelnetServerIsNegotiatedAndIacUndone) {
  using namespace telnet;
  connect();
  const std::string doTtype{char(kIac), char(kDo), char(kTtype)};
  server.send(doTtype);
  const std::string expectReply{char(kIac), char(kWill),   char(kBinary), char(kIac),
                                char(kDo),  char(kBinary), char(kIac),    char(kDo),
                                char(kSga), char(kIac),    char(kWill),   char(kTtype)};
  readUntil([&](const std::string&) { return readable(server.peer); });  // the modem reads and answers
  EXPECT_EQ(server.receive(expectReply.size()), expectReply);
  server.send(std::string{char(kIac), char(kSb), char(kTtype), 1, char(kIac), char(kSe)} + "x" +
              std::string{char(kIac), char(kIac)});
  EXPECT_EQ(readBytes(2), "x\xff");
  const std::string ttypeIs = std::string{char(kIac), char(kSb), char(kTtype), 0} + "ANSI" + "\xff\xf0";
  EXPECT_EQ(server.receive(10), ttypeIs);
  modem->write("\xff");
  EXPECT_EQ(server.receive(2), "\xff\xff");
}

TEST_F(ModemEndpointTest, AnswerModeRingsAndConnects) {
  const int port = closedPort();
  open(ModemConfig{"127.0.0.1:" + std::to_string(port), false});
  modem->write("ATE0\r");
  readUntil("OK\r\n");

  const int caller = platform::testing::connectToLoopback(port);
  ASSERT_GE(caller, 0);
  ASSERT_EQ(::send(caller, "early", 5, 0), 5);

  EXPECT_EQ(readUntil("RING\r\n"), "\r\nRING\r\n");
  WaitHints ringing;
  modem->waitHints(ringing);
  EXPECT_EQ(ringing.fds.size(), 1u);  // the listener only: the caller's early data wakes nothing
  EXPECT_EQ(ringing.deadline, clock.now() + seconds(6));
  clock.advance(seconds(6));
  EXPECT_EQ(readUntil("RING\r\n"), "\r\nRING\r\n");
  modem->write("ATA\r");
  EXPECT_EQ(readUntil("early"), "\r\nCONNECT 2400\r\nearly");
  modem->write("hello");
  char buf[16];
  pollfd p{caller, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 3000), 1);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(recv(caller, buf, sizeof buf, 0))), "hello");

  // The listener stays for the next port opening; a second caller while busy is hung up on.
  const int second = platform::testing::connectToLoopback(port);
  ASSERT_GE(second, 0);
  readUntil([&](const std::string&) { return readable(second); });
  ASSERT_TRUE(readable(second));
  EXPECT_EQ(recv(second, buf, sizeof buf, 0), 0);
  close(second);
  close(caller);
}

TEST_F(ModemEndpointTest, AutoAnswer) {
  const int port = closedPort();
  open(ModemConfig{std::to_string(port), false});
  modem->write("ATE0S0=1\r");
  readUntil("OK\r\n");
  const int caller = platform::testing::connectToLoopback(port);
  ASSERT_GE(caller, 0);
  EXPECT_EQ(readUntil("CONNECT 2400\r\n"), "\r\nRING\r\n\r\nCONNECT 2400\r\n");
  close(caller);
  EXPECT_EQ(readUntil("NO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
}

// A clock that really waits a little in waitUntil, for the connect loop of the telnet endpoint.
class SlowClock : public platform::testing::FakeClock {
 public:
  void waitUntil(Micros when) override {
    poll(nullptr, 0, 1);
    FakeClock::waitUntil(when);
  }
};

TEST(TelnetEndpoint, ConnectsSpeaksTelnetAndReportsCarrier) {
  using namespace telnet;
  SlowClock clock;
  Server server;
  auto endpoint = makeTelnetEndpoint(clock, "127.0.0.1", server.port);
  ASSERT_TRUE(server.accept());
  const std::string requests{char(kIac),    char(kWill), char(kBinary), char(kIac), char(kDo),
                             char(kBinary), char(kIac),  char(kDo),     char(kSga)};
  EXPECT_EQ(server.receive(9), requests);
  EXPECT_TRUE(endpoint->lines().cd);
  endpoint->write("a\xff");
  EXPECT_EQ(server.receive(3), "a\xff\xff");
  server.send("b\xff\xff");
  server.closePeer();
  std::string got;
  for (int i = 0; i < 300 && endpoint->lines().cd; ++i) {
    endpoint->read(got, 100);
    poll(nullptr, 0, 10);
  }
  endpoint->read(got, 100);
  EXPECT_EQ(got, "b\xff");
  EXPECT_FALSE(endpoint->lines().cd);
  EXPECT_FALSE(endpoint->lines().dsr);
}

// A break or synch from the server arrives as urgent data (its IAC sent with
// MSG_OOB): it must stay in the stream, so the command is undone and no 0xF2
// reaches the screen.
TEST(TelnetEndpoint, UrgentIacStaysInTheStream) {
  using namespace telnet;
  SlowClock clock;
  Server server;
  auto endpoint = makeTelnetEndpoint(clock, "127.0.0.1", server.port);
  ASSERT_TRUE(server.accept());
  server.receive(9);
  server.send("a");
  const char iac = char(kIac);
  ASSERT_EQ(::send(server.peer, &iac, 1, MSG_OOB), 1);
  server.send(std::string{char(0xF2)} + "b");
  const std::string got = platform::testing::readEndpoint(*endpoint, 2);
  EXPECT_EQ(got, "ab");
}

TEST(TelnetEndpoint, UnreachableHostIsUnavailable) {
  SlowClock clock;
  try {
    makeTelnetEndpoint(clock, "127.0.0.1", closedPort());
    FAIL() << "no error";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.code(), err::kDeviceUnavailable);
  }
}

}  // namespace
}  // namespace platform::modem
