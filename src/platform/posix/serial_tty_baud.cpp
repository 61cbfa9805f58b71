// Speeds of a tty that have no termios constant (the 450 baud of the divisor
// latch), set through the kernel's termios2 with BOTHER.  Kept in its own
// translation unit because the kernel's termios definitions clash with libc's.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace platform::posix {

// Sets input and output speed to `baud`; false when the driver refuses it.
bool setTtyCustomBaud(int fd, int baud) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = static_cast<speed_t>(baud);
  t.c_ospeed = static_cast<speed_t>(baud);
  return ioctl(fd, TCSETS2, &t) == 0;
}

// The output speed the driver reports (for tests and diagnostics); -1 on failure.
int ttyOutputBaud(int fd) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return -1;
  return static_cast<int>(t.c_ospeed);
}

}  // namespace platform::posix
