// The tty endpoint against a real pseudo-terminal pair: bytes both ways
// unchanged, the line format reaching termios (also through the emulated
// line-control register and divisor latch), and the device failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/endpoint_test_util.h"
#include "platform/error.h"
#include "platform/error_code.h"
#include "platform/posix/endpoints.h"
#include "platform/serial/pty_pair.h"
#include "platform/serial/serial_port.h"
#include "platform/serial/signal_farewell.h"
#include "platform/sound/fake_clock.h"

namespace platform {
namespace {

using testing::codeOf;
using testing::Pty;
using testing::readEndpoint;
using testing::StillClock;

TEST(TtyEndpoint, PassesBytesUnchangedBothWays) {
  Pty pty;
  auto e = posix::openTtyEndpoint(pty.path, {9600, 'N', 8, 1});
  const std::string out("AT\r\n\x1b[0m\xFF\x00\x7F", 11);
  e->write(out);
  EXPECT_EQ(pty.readMaster(out.size()), out);

  const std::string in("ok\r\xFF\xFF\x00\x13\x11\x03\x1a", 10);
  ASSERT_EQ(write(pty.master, in.data(), in.size()), static_cast<ssize_t>(in.size()));
  EXPECT_EQ(readEndpoint(*e, in.size()), in);
  EXPECT_TRUE(e->outputDrained());
  EXPECT_EQ(e->lines(), ModemLines{});  // a pty has no modem lines: all present
  // A serial line: XON/XOFF are the program's to send.  A pty has no wire,
  // so no speed unless one is named with the device.
  EXPECT_FALSE(e->hasOwnFlowControl());
  EXPECT_EQ(e->sendSpeed({9600, 'N', 8, 1}), 0);
  EXPECT_EQ(e->outputQueued(), 0u);
  e.reset();  // one program at a time on a line
  auto locked = posix::openTtyEndpoint(pty.path, {300, 'N', 8, 1}, {}, 115200);
  EXPECT_EQ(locked->sendSpeed({300, 'N', 8, 1}), 115200);
}

// A pty named with a speed stands for a line of that speed: what is written
// counts as held until such a line would have sent it (ten bits a character).
TEST(TtyEndpoint, APtyNamedWithASpeedHoldsWhatThatLineWouldStillSend) {
  Pty pty;
  auto e = posix::openTtyEndpoint(pty.path, {300, 'N', 8, 1}, {}, 1200);
  e->write(std::string(120, 'x'));  // one second at 1200 baud
  EXPECT_EQ(pty.readMaster(120), std::string(120, 'x'));
  EXPECT_GE(e->outputQueued(), 60u);
  EXPECT_LE(e->outputQueued(), 120u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_LE(e->outputQueued(), 70u);
}

// A pty keeps 8 data bits without parity whatever is asked (it has no wire),
// so the word format shows in the bits it does keep: odd/mark selection, stop
// bits and the speed.
TEST(TtyEndpoint, AppliesTheLineFormatRawAndWithoutFlowControl) {
  Pty pty;
  auto e = posix::openTtyEndpoint(pty.path, {1200, 'O', 7, 2});
  termios t = pty.slaveTermios();
  EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(PARODD));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_TRUE(t.c_cflag & HUPCL);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP | INPCK));
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(t.c_oflag & OPOST);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B1200));

  e->setFormat({4800, 'M', 7, 1});
  t = pty.slaveTermios();
  EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(PARODD | CMSPAR));
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));

  e->setFormat({75, 'S', 7, 2});
  t = pty.slaveTermios();
  EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(CMSPAR));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B75));
}

TEST(TtyEndpoint, ParityCheckingOnlyWithThePeOption) {
  Pty pty;
  auto e = posix::openTtyEndpoint(pty.path, {300, 'E', 7, 1}, PortOptions{.parityErrors = true});
  EXPECT_TRUE(pty.slaveTermios().c_iflag & INPCK);
}

// A port whose only device is the pty.
class PtyFactory : public EndpointFactory {
 public:
  explicit PtyFactory(std::string path) : path_(std::move(path)) {}
  std::unique_ptr<SerialEndpoint> open(const OpenSpec& spec) override {
    return posix::openTtyEndpoint(path_, spec.format, spec.options);
  }

 private:
  std::string path_;
};

TEST(TtyEndpoint, RegistersReprogramTheDevice) {
  Pty pty;
  PtyFactory factory(pty.path);
  StillClock clock;
  SerialPort port(factory, clock);
  port.open("COM1:300,O,7,1,CS,DS");
  EXPECT_EQ(pty.slaveTermios().c_cflag & (PARODD | CMSPAR | CSTOPB), static_cast<tcflag_t>(PARODD));

  port.writeRegister(0x3FB, 0x2A);  // 7 data bits, mark parity
  EXPECT_EQ(pty.slaveTermios().c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(PARODD | CMSPAR));
  port.writeRegister(0x3FB, 0x07);  // 8 data bits, no parity, 2 stop bits
  EXPECT_EQ(pty.slaveTermios().c_cflag & (PARODD | CMSPAR | CSTOPB), static_cast<tcflag_t>(CSTOPB));

  port.writeRegister(0x3FB, 0x83);  // divisor 256: 450 baud
  port.writeRegister(0x3F8, 0);
  port.writeRegister(0x3F9, 1);
  port.writeRegister(0x3FB, 0x03);
  EXPECT_EQ(pty.slaveBaud(), 450);
  port.writeRegister(0x3FB, 0x1A);  // a later format change keeps the speed
  EXPECT_EQ(pty.slaveBaud(), 450);

  port.write("AT\r");
  EXPECT_EQ(pty.readMaster(3), "AT\r");
  ASSERT_EQ(write(pty.master, "OK\r\n", 4), 4);
  std::string got;
  for (int i = 0; i < 50 && got.size() < 4; ++i) {
    WaitHints hints;
    port.waitHints(hints);
    pollfd p{hints.fds.at(0), POLLIN, 0};
    poll(&p, 1, 100);
    got += port.read(port.waiting());
  }
  EXPECT_EQ(got, "OK\r\n");
}

// The ending-signal handler's last words on the line: the bytes a running
// transfer set go out once on the port's device, and nothing once the
// transfer has forgotten them or the port is closed.
TEST(TtyEndpoint, TheSignalFarewellGoesOutOnceAndOnlyWhileSet) {
  Pty pty;
  PtyFactory factory(pty.path);
  StillClock clock;
  SerialPort port(factory, clock);
  port.open("COM1:9600,N,8,1");
  port.setSignalFarewell("\x18\x18");
  sayLineFarewellFromSignal();
  EXPECT_EQ(pty.readMaster(2), "\x18\x18");
  sayLineFarewellFromSignal();
  EXPECT_EQ(pty.readMaster(1), "");

  port.setSignalFarewell("\x18\x18");
  port.setSignalFarewell("");
  sayLineFarewellFromSignal();
  EXPECT_EQ(pty.readMaster(1), "");

  port.setSignalFarewell("\x18\x18");
  port.close();
  sayLineFarewellFromSignal();
  EXPECT_EQ(pty.readMaster(1), "");
}

TEST(TtyEndpoint, VanishedDeviceFailsOnceThenGoesQuiet) {
  Pty pty;
  auto e = posix::openTtyEndpoint(pty.path, {300, 'E', 7, 1});
  pty.hangUp();
  std::string got;
  EXPECT_EQ(codeOf([&] { e->read(got, 100); }), err::kDeviceIoError);
  EXPECT_EQ(codeOf([&] { e->read(got, 100); }), 0);
  EXPECT_EQ(e->lines(), (ModemLines{false, false, false}));
  WaitHints hints;
  e->waitHints(hints);
  EXPECT_TRUE(hints.fds.empty());  // nothing left to wait on: no busy poll
  EXPECT_EQ(codeOf([&] { e->write("x"); }), err::kDeviceIoError);
}

TEST(TtyEndpoint, UnusableDevicesAreUnavailable) {
  Pty pty;
  auto first = posix::openTtyEndpoint(pty.path, {300, 'E', 7, 1});
  EXPECT_EQ(codeOf([&] { posix::openTtyEndpoint(pty.path, {300, 'E', 7, 1}); }), err::kDeviceUnavailable);
  EXPECT_EQ(codeOf([&] {
              posix::openTtyEndpoint("/dev/no-such-serial-device", {300, 'E', 7, 1});
            }),
            err::kDeviceUnavailable);
  char file[] = "/tmp/quendix-not-a-tty-XXXXXX";
  const int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(codeOf([&] { posix::openTtyEndpoint(file, {300, 'E', 7, 1}); }), err::kDeviceUnavailable);
  unlink(file);
}

// Under a flood one read takes what the kernel holds into the staging
// queue; the port's small reads are then served from it, in order, without
// the kernel (which has nothing left).
TEST(TtyEndpoint, ReadsAFloodInLargeChunksAndServesItInOrder) {
  Pty pty;
  auto e = posix::openTtyEndpoint(pty.path, LineFormat{9600, 'N', 8, 1});
  std::string sent;
  for (int i = 0; sent.size() < 3000; ++i) sent += "line " + std::to_string(i) + "\r\n";
  ASSERT_EQ(write(pty.master, sent.data(), sent.size()), ssize_t(sent.size()));
  pollfd p{-1, POLLIN, 0};
  WaitHints hints;
  e->waitHints(hints);
  p.fd = hints.fds.at(0);
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  poll(nullptr, 0, 50);  // let the pty hand over every byte
  std::string got;
  e->read(got, 255);
  EXPECT_EQ(got.size(), 255u);
  // The kernel now holds nothing: the rest comes from the staging queue.
  char probe;
  EXPECT_LE(read(hints.fds[0], &probe, 1), 0);
  for (int i = 0; i < 100 && got.size() < sent.size(); ++i) e->read(got, 255);
  EXPECT_EQ(got, sent);
}

}  // namespace
}  // namespace platform
