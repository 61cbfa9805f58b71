// The PC speaker: tones with the queueing rule, the beep and the music player.
//
// Queueing rule: starting a sound first waits (through the clock) until the
// sound started before it has ended, then starts the new one and returns at
// once.  A pause is a sound of the inaudible frequency 32767, so "wait n
// ticks" is written as a pause of n followed by a pause of 1.
#pragma once

#include <memory>
#include <string_view>

#include "platform/sound/clock.h"
#include "platform/types.h"

namespace platform {

inline constexpr int kSilentFrequency = 32767;

// Where sounds finally go: an audio device, the terminal bell, a WAV file, or
// a recorder in tests.  Called when a sound starts, with its real length.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // A tone of `hz` starting now for `length`; hz == kSilentFrequency or 0 is silence.
  virtual void tone(int hz, Micros length) = 0;
};

class Speaker {
 public:
  Speaker(Clock& clock, SoundOutput& output) : clock_(clock), out_(output) {}

  // Starts a sound of `hz` for `ticks` clock ticks, after the previous one has ended.
  void sound(int hz, Ticks ticks);
  // The standard beep: 800 Hz for 4 ticks.
  void beep() { sound(800, Ticks(4)); }
  // Plays a music string in the PC music language; false (and nothing played)
  // when the string is invalid.  In foreground mode (MF, the default) it
  // returns when the music has ended; in background mode (MB) the notes are
  // queued and it returns at once.
  bool playMusic(std::string_view music);
  // The time at which the last sound started ends.
  Micros busyUntil() const { return busyUntil_; }

 private:
  Clock& clock_;
  SoundOutput& out_;
  Micros busyUntil_{0};
  // Music state persists between strings like the PC's player: octave, length, tempo, style, MF/MB.
  int octave_ = 4;
  int length_ = 4;
  int tempo_ = 120;
  int style_ = 7;  // eighths of the note length that sound: 7 normal, 8 legato, 6 staccato
  bool background_ = false;
};

}  // namespace platform
