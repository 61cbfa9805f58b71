// The real keyboard: the host terminal's input descriptor, read without
// waiting and decoded into PC keys.
//
// Data model: the descriptor (not owned: the console puts the terminal in
// raw mode and restores it), a KeyDecoder holding bytes not yet decoded, and
// whether the input has ended.  Each `poll` gives at most one key; bytes are
// read only when the decoder has no key ready, so the buffer stays small.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/keyboard/key_decoder.h"
#include "platform/keyboard/keyboard.h"
#include "platform/types.h"

namespace platform {

class PosixKeyboard : public Keyboard {
 public:
  // The clock the deadlines are on: microseconds of std::chrono::steady_clock.
  static Micros monotonicNow();

  // Reads the terminal on `fd`; `term` (the TERM variable) picks the
  // decoder's terminal family.  `clock` replaces monotonicNow (tests).
  explicit PosixKeyboard(int fd, std::string_view term = {}, std::function<Micros()> clock = {});

  // The next key: "" (none now), one character, or NUL and a scan code.
  // Never waits: reads what the descriptor has ready, at most 256 bytes.
  std::string poll() override;

  // When poll() must run again although the descriptor stays quiet (a lone
  // ESC to resolve), on the clock above; kForever when nothing is pending.
  Micros deadline() const { return decoder_.deadline(); }

  // The descriptor to wait on with poll(2) for POLLIN.
  int fd() const { return fd_; }

  // True once the input has ended (end of file, hang-up, read error) and
  // every key read before that has been given: the program should end.
  // The descriptor then stays readable, so the caller must stop waiting on it.
  bool closed() const { return ended_ && decoder_.buffered() == 0; }

 private:
  // Reads what the descriptor has ready into the decoder; notes the end of input.
  void readReady(Micros now);

  int fd_;
  KeyDecoder decoder_;
  std::function<Micros()> clock_;
  bool ended_ = false;
};

}  // namespace platform
