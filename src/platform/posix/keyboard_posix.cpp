// PosixKeyboard: reading the terminal's input descriptor without waiting.
//
// The descriptor's flags are left alone (setting O_NONBLOCK on a terminal
// would change it for the shell that started us too): a poll(2) with no
// timeout says whether one read(2) can return at once.
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/keyboard/posix_keyboard.h"

namespace platform {

Micros PosixKeyboard::monotonicNow() {
  return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now().time_since_epoch());
}

PosixKeyboard::PosixKeyboard(int fd, std::string_view term, std::function<Micros()> clock)
    : fd_(fd), decoder_(terminalFamily(term)), clock_(clock ? std::move(clock) : monotonicNow) {}

std::string PosixKeyboard::poll() {
  // After the end of input nothing more can complete a sequence: resolve at once.
  Micros now = clock_();
  if (auto key = decoder_.next(ended_ ? kForever : now)) return *key;
  if (ended_) return {};
  readReady(now);
  if (auto key = decoder_.next(ended_ ? kForever : now)) return *key;
  return {};
}

void PosixKeyboard::readReady(Micros now) {
  pollfd p{fd_, POLLIN, 0};
  int r = ::poll(&p, 1, 0);
  if (r <= 0) return;  // nothing ready, or interrupted: try again next poll
  if (p.revents & POLLNVAL) {
    ended_ = true;
    return;
  }
  char bytes[256];
  std::size_t room = std::min(sizeof bytes, KeyDecoder::kMaxBuffered - decoder_.buffered());
  if (room == 0) return;
  ssize_t n = ::read(fd_, bytes, room);
  if (n > 0) {
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)), now);
    explicit_bzero(bytes, static_cast<std::size_t>(n));  // typed text (a password) is not left on the stack
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    ended_ = true;  // end of file, or EIO from a terminal that hung up
  }
}

}  // namespace platform
