// Tests of the real keyboard over a pipe, with a clock the test moves.
#include "platform/keyboard/posix_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace platform {
namespace {

using namespace std::chrono_literals;

// The keyboard reads the pipe's read end, and its clock returns now_, which each test moves by
// hand; members are built in declaration order, so fds_ and now_ must come before keyboard_.
class PosixKeyboardTest : public ::testing::Test {
 protected:
  // The pipe must exist before the keyboard member is built.
  static int readEnd(int (&fds)[2]) {
    // Throws rather than using ASSERT, since gtest's ASSERT needs a void function and this runs
    // while the fixture is constructed.
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    return fds[0];
  }
  void TearDown() override {
    ::close(fds_[0]);
    // hangUp may already have closed the write end and left -1 here.
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void hangUp() {
    ::close(fds_[1]);
    fds_[1] = -1;
  }

  int fds_[2] = {-1, -1};
  Micros now_{5s};
  PosixKeyboard keyboard_{readEnd(fds_), "xterm-256color", [this] { return now_; }};
};

TEST_F(PosixKeyboardTest, GivesOneKeyPerPoll) {
  EXPECT_EQ(keyboard_.fd(), fds_[0]);
  // An empty string means no key is ready.
  EXPECT_EQ(keyboard_.poll(), "");
  type("a\x1b[A\x7f");
  EXPECT_EQ(keyboard_.poll(), "a");
  EXPECT_EQ(keyboard_.poll(), extendedKey(72));
  EXPECT_EQ(keyboard_.poll(), "\b");
  EXPECT_EQ(keyboard_.poll(), "");
  EXPECT_EQ(keyboard_.deadline(), kForever);
  EXPECT_FALSE(keyboard_.closed());
}

TEST_F(PosixKeyboardTest, LoneEscComesAtItsDeadline) {
  type("\x1b");
  EXPECT_EQ(keyboard_.poll(), "");
  EXPECT_EQ(keyboard_.deadline(), now_ + KeyDecoder::kEscapeTime);
  // Reaching the deadline exactly is enough to release the ESC.
  now_ += KeyDecoder::kEscapeTime;
  EXPECT_EQ(keyboard_.poll(), "\x1b");
  EXPECT_EQ(keyboard_.deadline(), kForever);
}

TEST_F(PosixKeyboardTest, SequenceSplitAcrossReadsIsOneKey) {
  type("\x1b[1");
  EXPECT_EQ(keyboard_.poll(), "");
  // 5ms is well inside the escape time, so the two writes join into one F5 sequence.
  now_ += 5ms;
  type("5~");
  EXPECT_EQ(keyboard_.poll(), extendedKey(63));
}

TEST_F(PosixKeyboardTest, HangUpIsReportedAfterTheLastKeys) {
  type("x\x1b");
  hangUp();
  EXPECT_EQ(keyboard_.poll(), "x");
  EXPECT_FALSE(keyboard_.closed());
  // Once input has ended, the pending ESC is released at once without waiting for its deadline.
  EXPECT_EQ(keyboard_.poll(), "\x1b");  // the input ended: the ESC cannot grow into a sequence
  EXPECT_EQ(keyboard_.poll(), "");
  EXPECT_TRUE(keyboard_.closed());
  EXPECT_EQ(keyboard_.poll(), "");
}

// A terminal that goes away (the pty's other side closes) ends the input.
TEST(PosixKeyboardPty, TerminalHangUpEndsTheInput) {
  // A pseudo-terminal pair stands in for a real terminal; closing the master side hangs up the
  // slave the keyboard reads.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  PosixKeyboard keyboard(slave, "linux");
  EXPECT_EQ(keyboard.poll(), "");
  EXPECT_FALSE(keyboard.closed());
  ::close(master);
  EXPECT_EQ(keyboard.poll(), "");
  EXPECT_TRUE(keyboard.closed());
  ::close(slave);
}

}  // namespace
}  // namespace platform
