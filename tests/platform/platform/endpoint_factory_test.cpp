// The real platform's device-name map: COM1:/COM2: through QUENDIX_COM1/2 to
// the built-in modem, a tty, or a TCP connection; anything else unavailable.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/endpoint_test_util.h"
#include "platform/error.h"
#include "platform/error_code.h"
#include "platform/posix/endpoints.h"
#include "platform/sound/fake_clock.h"

namespace platform {
namespace {

using testing::StillClock;

// The factory reads these variables when a device is opened. Clearing them before and after each
// test keeps one test's setenv from reaching the next.
class EndpointFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QUENDIX_COM1");
    unsetenv("QUENDIX_COM2");
    unsetenv("QUENDIX_MODEM_LISTEN");
  }
  // Clearing again on tear-down covers tests that fail partway through, after a setenv.
  void TearDown() override { SetUp(); }

  // Only the device name is set; the rest of the spec keeps its defaults.
  std::unique_ptr<SerialEndpoint> open(const char* device) {
    OpenSpec spec;
    spec.device = device;
    return factory.open(spec);
  }
  // The failure's text, or "" when the device opened.
  std::string failureOf(const char* device) {
    try {
      // The endpoint that opens is discarded at once; only whether an exception was thrown
      // matters.
      open(device);
    } catch (const PlatformError& e) {
      return e.what();
    }
    return "";
  }

  StillClock clock;
  // Members are built in declaration order, so clock exists before factory is given it.
  posix::PosixEndpointFactory factory{clock};
};

TEST_F(EndpointFactoryTest, UnknownDevicesAreUnavailable) {
  // Names other than COM1: and COM2:, even "COM:" and a bare ":", fail with the same code as the
  // malformed targets below.
  for (const char* device : {"LPT1:", "COM3:", "COM:", "AUX:", ":"})
    EXPECT_EQ(testing::codeOf([&] { open(device); }), 68) << device;
}

TEST_F(EndpointFactoryTest, ComPortsDefaultToTheBuiltInModem) {
  EXPECT_NE(open("COM1:"), nullptr);
  // Both the target and the device name are matched without regard to case: "Modem" and "com2:".
  setenv("QUENDIX_COM2", "Modem", 1);
  EXPECT_NE(open("com2:"), nullptr);
}

TEST_F(EndpointFactoryTest, TcpAddressConnects) {
  int port = 0;
  // The helper fills in the port it bound, with a backlog of one.
  const int listener = testing::listenOnLoopback(port, 1);
  const std::string target = "TCP:127.0.0.1:" + std::to_string(port);
  setenv("QUENDIX_COM1", target.c_str(), 1);

  // Surrounding spaces and lower case are accepted in the device name.
  auto e = open(" com1: ");
  // The connection is made during open, so accept finds it already queued.
  const int peer = accept(listener, nullptr, nullptr);
  e->write("hi");
  char buf[8] = {};
  pollfd p{peer, POLLIN, 0};
  // The poll waits up to five seconds for the bytes before the receive, so a slow loopback does
  // not fail the test.
  poll(&p, 1, 5000);
  EXPECT_EQ(recv(peer, buf, sizeof buf, 0), 2);
  EXPECT_EQ(std::string(buf), "hi");
  close(peer);
  close(listener);
}

TEST_F(EndpointFactoryTest, MalformedOrMissingTargetsAreUnavailable) {
  // The targets in turn: no port, an empty host, a port over 65535, a port with a letter, telnet
  // with nothing after it, and a path that does not exist.
  for (const char* target : {"tcp:localhost", "tcp::23", "tcp:host:99999", "tcp:host:2x",
                             "telnet:", "/dev/no-such-serial-device"}) {
    setenv("QUENDIX_COM1", target, 1);
    EXPECT_EQ(testing::codeOf([&] { open("COM1:"); }), 68) << target;
  }
}

// A failure names the device, what it maps to and the system's reason once,
// and says how to map the device.
TEST_F(EndpointFactoryTest, FailuresNameTheDeviceItsTargetAndTheReason) {
  // This is the hint for a device set through the environment; a device given on the command line
  // gets a different wording.
  const std::string hint =
      "; set QUENDIX_COM1 to a serial device, tcp:HOST:PORT, telnet:HOST:PORT, ssh://[USER@]HOST[:PORT] or "
      "modem";
  struct Case {
    const char* target;
    std::string text;
  };
  const Case cases[] = {
      {"/nonexistent", "COM1: (/nonexistent): No such file or directory" + hint},
      {"tcp:127.0.0.1:1", "COM1: (tcp:127.0.0.1:1): Connection refused" + hint},
      {"tcp:localhost", "COM1: (tcp:localhost): bad address, expected HOST:PORT" + hint},
      {"ssh://a b@host", "COM1: (ssh://a b@host): bad address, expected ssh://[USER@]HOST[:PORT]" + hint},
  };
  for (const Case& c : cases) {
    setenv("QUENDIX_COM1", c.target, 1);
    EXPECT_EQ(failureOf("COM1:"), c.text) << c.target;
  }
  // An unknown port name gets its own message and no mapping hint.
  EXPECT_EQ(failureOf("COM3:"), "no serial device COM3:; the serial ports are COM1: and COM2:");
}

// A device the command line gave is named by the option the user wrote, not by
// the variable it sets.
TEST_F(EndpointFactoryTest, AFailureNamesTheOptionTheDeviceWasGivenWith) {
  setenv("QUENDIX_COM2", "/nonexistent", 1);
  // The note stays in effect beyond this call, which is why both notes are cleared before the test
  // ends.
  posix::noteGivenOnCommandLine("QUENDIX_COM2", "--com2");
  EXPECT_EQ(failureOf("COM2:"),
            "COM2: (/nonexistent): No such file or directory; give --com2 a serial device, "
            "tcp:HOST:PORT, telnet:HOST:PORT, ssh://[USER@]HOST[:PORT] or modem");
  setenv("QUENDIX_COM1", "/nonexistent", 1);
  posix::noteGivenOnCommandLine("QUENDIX_COM1", "DEV");
  EXPECT_EQ(failureOf("COM1:"),
            "COM1: (/nonexistent): No such file or directory; give DEV a serial device, "
            "tcp:HOST:PORT, telnet:HOST:PORT, ssh://[USER@]HOST[:PORT] or modem");
  // An empty option name drops the note, and the hint goes back to naming the variable.
  posix::noteGivenOnCommandLine("QUENDIX_COM1", "");
  posix::noteGivenOnCommandLine("QUENDIX_COM2", "");
  EXPECT_EQ(failureOf("COM1:"),
            "COM1: (/nonexistent): No such file or directory; set QUENDIX_COM1 to a serial "
            "device, tcp:HOST:PORT, telnet:HOST:PORT, ssh://[USER@]HOST[:PORT] or modem");
}

TEST_F(EndpointFactoryTest, DevicePathOpensATty) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  grantpt(master);
  // grantpt and unlockpt must come before the slave named by ptsname can be opened.
  unlockpt(master);
  setenv("QUENDIX_COM2", ptsname(master), 1);
  auto e = open("COM2:");
  e->write("AT\r");
  pollfd p{master, POLLIN, 0};
  poll(&p, 1, 5000);
  char buf[8] = {};
  EXPECT_EQ(read(master, buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf), "AT\r");
  // The endpoint is closed before the master side it talks to.
  e.reset();
  close(master);
}

}  // namespace
}  // namespace platform
