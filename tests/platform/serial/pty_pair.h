// A real pseudo-terminal pair for the tests of tty endpoints: the test holds
// the master side, the endpoint opens the slave by its path.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace platform::posix {
int ttyOutputBaud(int fd);  // serial_tty_baud.cpp
}

namespace platform::testing {

class Pty {
 public:
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    path = ptsname(master);
  }
  ~Pty() { hangUp(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Closes the master side: the slave's device is gone (unplugged).
  void hangUp() {
    if (master >= 0) close(master);
    master = -1;
  }
  // The termios of the slave side, read through a second descriptor.
  termios slaveTermios() const {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    EXPECT_EQ(tcgetattr(fd, &t), 0);
    close(fd);
    return t;
  }
  // The output speed the slave side is set to.
  int slaveBaud() const {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const int baud = posix::ttyOutputBaud(fd);
    close(fd);
    return baud;
  }
  // Reads from the master side until `n` bytes came or nothing more arrives.
  std::string readMaster(size_t n) {
    std::string got;
    for (int i = 0; i < 50 && got.size() < n; ++i) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t r = read(master, buf, sizeof buf);
      if (r > 0) got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }

  int master = -1;
  std::string path;
};

}  // namespace platform::testing
