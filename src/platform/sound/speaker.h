// The PC speaker: tones with the queueing rule, the beep and the music player.
//
// Queueing rule: starting a sound first waits (through the clock) until the
// sound started before it has ended, then starts the new one and returns at
// once.  A pause is a sound of the inaudible frequency 32767, so "wait n
// ticks" is written as a pause of n followed by a pause of 1.
//
// The speaker keeps one number, `busyUntil`, the clock time at which the last
// sound handed to the output ends.  Music is translated to notes up front and
// every note is handed to the output with its start time at once; in the
// foreground mode the player then waits for the end, in the background mode
// it returns and the next sound queues behind the music.
//
// Background music never runs far ahead: notes that would start more than
// kMusicAhead after now are dropped, so a remote that keeps sending music
// cannot build up a queue that holds later sounds (or the memory) for long.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/sound/clock.h"
#include "platform/sound/music.h"
#include "platform/types.h"

namespace platform {

inline constexpr int kSilentFrequency = 32767;

// The longest single sound: 65535 ticks (one hour), the PC's limit; longer requests are cut to it.
inline constexpr double kLongestSoundTicks = 65535;

// How far ahead of now background music may be queued; notes that would start later are dropped.
inline constexpr Micros kMusicAhead{5'000'000};

// True for a frequency that makes a sound; 0 and 32767 (and anything beyond) are silence.
inline bool isAudible(int hz) { return hz > 0 && hz < kSilentFrequency; }

// Where sounds finally go: an audio device, the terminal bell, a WAV file, or
// a recorder in tests.  Called when a sound starts, with its real length.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // A tone of `hz` starting now for `length`; hz == kSilentFrequency or 0 is silence.
  virtual void tone(int hz, Micros length) = 0;
  // A tone of `hz` starting at clock time `start` (now, or later for queued
  // music) for `length`.  The speaker always calls this one; an output that
  // cannot schedule ahead keeps the default, which plays at once.
  virtual void toneAt(Micros start, int hz, Micros length) {
    (void)start;
    tone(hz, length);
  }
  // Ends the sounds handed over so far at clock time `when`: a sound playing
  // then is cut there, sounds queued to start later are dropped.  An output
  // that has already let its sounds go (the bell) keeps the default, which
  // does nothing.
  virtual void cancelFrom(Micros when) { (void)when; }
};

class Speaker {
 public:
  Speaker(Clock& clock, SoundOutput& output) : clock_(clock), out_(output) {}

  // Starts a sound of `hz` for `ticks` clock ticks, after the previous one has ended.
  void sound(int hz, Ticks ticks);
  // The standard beep: 800 Hz for 4 ticks.  A beep asked for while the last
  // sound started is a beep still sounding (or queued) is dropped, not
  // queued: a flood of BELs costs one beep's length, not one each.  A beep
  // asked for while music plays or waits is dropped too: it would sound
  // only after the music.  Tones and pauses keep the queueing rule, and a
  // beep after them queues.
  void beep();
  // Plays a music string in the PC music language; false (and nothing played)
  // when the string is invalid.  In foreground mode (MF, the default) it
  // returns when the music has ended; in background mode (MB) the notes are
  // queued and it returns at once.
  bool playMusic(std::string_view music);
  // Translates a music string and queues its notes behind the sound playing,
  // returning at once in either mode; false (and nothing queued) when the
  // string is invalid.  Background notes that would start more than
  // kMusicAhead from now are dropped.  With `audible` false the notes keep their lengths but
  // sound at the inaudible frequency.  The caller that wants the foreground
  // wait reads musicState().background and waits for busyUntil() itself.
  bool queueMusic(std::string_view music, bool audible = true);
  // Ends every sound now: the one playing is cut, queued ones are dropped.
  void silence();
  // True while music handed to the speaker still plays or waits to.
  bool musicPlaying() const { return musicUntil_ > clock_.now(); }
  // Ends the music now, with everything queued behind it; nothing when no music plays.
  void stopMusic() {
    if (musicPlaying()) silence();
  }
  // The same, but foreground music can be stopped: the notes are handed to
  // the output one ahead of the note playing, and `stopRequested` is asked
  // before each; when it answers true the notes not yet handed over are
  // dropped (what was handed over, at most two notes, still plays).
  // Background music is queued whole as above.
  bool playMusic(std::string_view music, const std::function<bool()>& stopRequested);
  // The time at which the last sound started ends.
  Micros busyUntil() const { return busyUntil_; }
  // The music player's state (octave, length, tempo, style, MF/MB) as the last valid string left it.
  const MusicState& musicState() const { return music_; }

 private:
  Clock& clock_;
  SoundOutput& out_;
  // Hands one note (its sounding and its silent part) to the output at `at`,
  // at the inaudible frequency unless `audible`; returns its end.
  Micros queueNote(const Note& n, Micros at, bool audible = true);

  Micros busyUntil_{0};
  // The end of the last music queued (sounds started later wait for it).
  Micros musicUntil_{0};
  // True while the last sound started is a beep.
  bool lastWasBeep_ = false;
  // Music state persists between strings like the PC's player.
  MusicState music_;
};

}  // namespace platform
