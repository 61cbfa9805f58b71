// The real clock and the choice of the real sound output.  Declarations only:
// the system calls live in src/platform/posix/sound_posix.cpp.
//
// Sound output setting (environment variable QUENDIX_SOUND):
//   unset, "" or "auto"  an audio device through `aplay` when one is present, else the bell
//   "aplay"              `aplay` even when no device was detected (the bell if it cannot run)
//   "bell"               the terminal bell for audible tones, at most one per 100 ms
//   "off"                no sound at all (sounds still take their time)
//   "wav:FILE"           record everything to the WAV file FILE (22050 Hz, 8-bit mono)
//   "wav8k:FILE"         the same at 8000 Hz
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sound/clock.h"
#include "platform/sound/speaker.h"

namespace platform {

// The host's clock: `now()` counts on the monotonic clock from construction;
// the time of day and the date are local time.  `waitUntil` sleeps (the
// platform assembly may wrap it to keep the screen drawn while waiting).
class PosixClock : public Clock {
 public:
  PosixClock();
  Micros now() const override;
  TimeOfDay timeOfDay() const override;
  Date date() const override;
  void waitUntil(Micros when) override;

 private:
  int64_t originNs_;  // CLOCK_MONOTONIC at construction
};

// Builds the sound output named by `setting` (the value of QUENDIX_SOUND).
// The bell is written as "\a" to `bellFd`.  Never fails: a setting that
// cannot be honoured falls back to the bell, and `warning` (when given)
// receives one line saying why.
std::unique_ptr<SoundOutput> makeSoundOutput(const Clock& clock, int bellFd, std::string_view setting,
                                             std::string* warning = nullptr);

// The same with the setting read from the environment variable QUENDIX_SOUND.
std::unique_ptr<SoundOutput> makeSoundOutput(const Clock& clock, int bellFd, std::string* warning = nullptr);

}  // namespace platform
