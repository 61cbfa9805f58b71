// The speaker's queueing rule and the music player.
#include "platform/sound/speaker.h"

#include <algorithm>

namespace platform {

void Speaker::sound(int hz, Ticks ticks) {
  if (busyUntil_ > clock_.now()) clock_.waitUntil(busyUntil_);
  const Micros now = clock_.now();
  // A negative or not-a-number length is no length; an enormous one is cut to the PC's limit.
  const double t = ticks.count() > 0 ? std::min(ticks.count(), kLongestSoundTicks) : 0.0;
  const Micros length = toMicros(Ticks(t));
  if (length > Micros{0}) out_.toneAt(now, hz, length);
  busyUntil_ = now + length;
  lastWasBeep_ = false;
}

void Speaker::beep() {
  if ((lastWasBeep_ && busyUntil_ > clock_.now()) || musicPlaying()) return;
  sound(800, Ticks(4));
  lastWasBeep_ = true;
}

bool Speaker::playMusic(std::string_view music) {
  if (!queueMusic(music)) return false;
  if (!music_.background && busyUntil_ > clock_.now()) clock_.waitUntil(busyUntil_);
  return true;
}

bool Speaker::queueMusic(std::string_view music, bool audible) {
  MusicState next = music_;
  auto notes = parseMusic(music, next);
  if (!notes) return false;
  music_ = next;
  // The music queues behind the sound still playing; every note goes to the output now.
  const Micros now = clock_.now();
  Micros at = std::max(now, busyUntil_);
  for (const Note& n : *notes) {
    if (next.background && at > now + kMusicAhead) break;
    at = queueNote(n, at, audible);
  }
  busyUntil_ = at;
  musicUntil_ = at;
  lastWasBeep_ = false;
  return true;
}

void Speaker::silence() {
  const Micros now = clock_.now();
  if (busyUntil_ <= now) return;
  out_.cancelFrom(now);
  busyUntil_ = now;
  musicUntil_ = std::min(musicUntil_, now);
}

bool Speaker::playMusic(std::string_view music, const std::function<bool()>& stopRequested) {
  MusicState next = music_;
  auto notes = parseMusic(music, next);
  if (!notes) return false;
  if (next.background) return playMusic(music);
  music_ = next;
  Micros at = std::max(clock_.now(), busyUntil_);
  Micros previousStart = at;
  for (const Note& n : *notes) {
    // Wait until the note before this one starts, so one note is always queued ahead.
    if (previousStart > clock_.now()) clock_.waitUntil(previousStart);
    if (stopRequested()) break;
    previousStart = at;
    at = queueNote(n, at);
    busyUntil_ = at;
    musicUntil_ = at;
  }
  if (busyUntil_ > clock_.now()) clock_.waitUntil(busyUntil_);
  return true;
}

Micros Speaker::queueNote(const Note& n, Micros at, bool audible) {
  if (n.sounding > Micros{0}) {
    out_.toneAt(at, audible ? n.hz : kSilentFrequency, n.sounding);
    at += n.sounding;
  }
  if (n.silent > Micros{0}) {
    out_.toneAt(at, kSilentFrequency, n.silent);
    at += n.silent;
  }
  return at;
}

}  // namespace platform
