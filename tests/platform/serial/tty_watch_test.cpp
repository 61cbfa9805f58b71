// A tty with a locked speed, and a tty whose device vanishes and comes back,
// against real pseudo-terminal pairs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/posix/endpoints.h"
#include "platform/serial/pty_pair.h"
#include "platform/serial/serial_port.h"
#include "platform/sound/fake_clock.h"

namespace platform {
namespace {

using testing::FakeClock;
using testing::Pty;

// Whatever speed the program sets (open string, divisor latch), the device
// runs at the locked one; the word format still follows the program.
struct LockedCase {
  const char* name;
  int locked;
};

class LockedSpeed : public ::testing::TestWithParam<LockedCase> {};

TEST_P(LockedSpeed, HoldsWhateverTheProgramSets) {
  Pty pty;
  const int locked = GetParam().locked;
  auto e = posix::openTtyEndpoint(pty.path, {300, 'O', 7, 2}, {}, locked);
  EXPECT_EQ(pty.slaveBaud(), locked);
  termios t = pty.slaveTermios();
  EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(PARODD));
  EXPECT_TRUE(t.c_cflag & CSTOPB);

  for (const int programs : {1200, 9600, 450, 75}) {
    e->setFormat({programs, 'S', 7, 1});
    EXPECT_EQ(pty.slaveBaud(), locked) << programs;
  }
  t = pty.slaveTermios();
  EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(CMSPAR));
  EXPECT_FALSE(t.c_cflag & CSTOPB);
}

INSTANTIATE_TEST_SUITE_P(Speeds, LockedSpeed,
                         ::testing::Values(LockedCase{"Standard115200", 115200},
                                           LockedCase{"Standard57600", 57600},
                                           LockedCase{"NonStandard250000", 250000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads through the endpoint until `n` bytes came or time is up.
std::string readSome(SerialEndpoint& e, size_t n) {
  std::string got;
  for (int i = 0; i < 50 && got.size() < n; ++i) {
    WaitHints hints;
    e.waitHints(hints);
    if (!hints.fds.empty()) {
      pollfd p{hints.fds[0], POLLIN, 0};
      poll(&p, 1, 100);
    }
    e.read(got, 1024);
  }
  return got;
}

// The device is reached through a link, the way socat's link= or a by-id
// name reaches it; unplugging is the pty's master closing and the link
// disappearing, plugging back a new pty behind the same link.
class WatchedTty : public ::testing::Test {
 protected:
  WatchedTty() {
    link = std::filesystem::temp_directory_path() / ("quendix-watch-" + std::to_string(getpid()));
    std::filesystem::remove(link);
    std::filesystem::create_symlink(first.path, link);
  }
  ~WatchedTty() override { std::filesystem::remove(link); }

  FakeClock clock;
  Pty first;
  std::filesystem::path link;
};

TEST_F(WatchedTty, LosesTheLineQuietlyAndReopensItWithTheSameSettings) {
  auto e = posix::openWatchedTtyEndpoint(clock, link.string(), {1200, 'O', 7, 2}, {}, 57600);
  e->setFormat({2400, 'M', 7, 1});
  e->write("one");
  EXPECT_EQ(first.readMaster(3), "one");
  EXPECT_EQ(e->takeNotice(), "");
  EXPECT_EQ(e->sendSpeed({2400, 'M', 7, 1}), 57600);  // the device's locked speed
  EXPECT_LE(e->outputQueued(), 3u);                   // at most "one", still on its way

  first.hangUp();
  std::filesystem::remove(link);
  std::string got;
  EXPECT_NO_THROW(e->read(got, 100));
  EXPECT_EQ(got, "");
  EXPECT_EQ(e->takeNotice(), "LINE LOST: " + link.string() + " is gone - nothing is sent until it is back");
  EXPECT_EQ(e->takeNotice(), "");  // once

  // Lost: writes go nowhere (and say so again), lines are down, and the wait
  // has no descriptor and a deadline a second away.
  EXPECT_NO_THROW(e->write("dropped"));
  EXPECT_NE(e->takeNotice(), "");
  EXPECT_EQ(e->lines(), (ModemLines{false, false, false}));
  WaitHints hints;
  e->waitHints(hints);
  EXPECT_TRUE(hints.fds.empty());
  EXPECT_EQ(hints.deadline, clock.now() + Micros(1'000'000));

  // Back behind the same name: not looked for before the second is up.
  Pty second;
  std::filesystem::create_symlink(second.path, link);
  clock.advance(Micros(500'000));
  e->read(got, 100);
  EXPECT_EQ(e->takeNotice(), "");
  clock.advance(Micros(500'000));
  e->read(got, 100);
  EXPECT_EQ(e->takeNotice(), "LINE BACK: " + link.string() + " is open again");

  const termios t = second.slaveTermios();
  EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(PARODD | CMSPAR));
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  EXPECT_EQ(second.slaveBaud(), 57600);
  e->write("two");
  EXPECT_EQ(second.readMaster(3), "two");
  ASSERT_EQ(write(second.master, "back", 4), 4);
  EXPECT_EQ(readSome(*e, 4), "back");
}

TEST_F(WatchedTty, KeepsTryingWhileTheDeviceStaysAway) {
  auto e = posix::openWatchedTtyEndpoint(clock, link.string(), {9600, 'N', 8, 1}, {}, 0);
  first.hangUp();
  std::filesystem::remove(link);
  std::string got;
  e->read(got, 100);
  EXPECT_NE(e->takeNotice(), "");
  for (int second = 0; second < 3; ++second) {
    clock.advance(Micros(1'000'000));
    EXPECT_NO_THROW(e->read(got, 100));
    EXPECT_EQ(e->takeNotice(), "");
  }
}

}  // namespace
}  // namespace platform
