// The terminal-bell sound output: where no audio device can play tones, an
// audible tone that starts now rings the host terminal's bell once.
//
// Bells are rate-limited (at most one per 100 ms of clock time), tones queued
// for later (background music) and very high tones ring nothing: the program
// uses a 12 kHz tick as a near-silent alarm in silent mode, which must not ring.
#pragma once

#include <functional>

#include "platform/sound/clock.h"
#include "platform/sound/speaker.h"

namespace platform {

class BellOutput : public SoundOutput {
 public:
  // The shortest time between two bells.
  static constexpr Micros kMinInterval{100'000};
  // The highest tone that rings the bell.
  static constexpr int kHighestBellHz = 8000;

  // `ring` makes one bell (the real platform writes "\a" to the terminal).
  BellOutput(const Clock& clock, std::function<void()> ring) : clock_(clock), ring_(std::move(ring)) {}

  void tone(int hz, Micros length) override { toneAt(clock_.now(), hz, length); }
  void toneAt(Micros start, int hz, Micros length) override;

 private:
  const Clock& clock_;
  std::function<void()> ring_;
  bool rung_ = false;
  Micros lastRing_{0};
};

}  // namespace platform
