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
}

bool Speaker::playMusic(std::string_view music) {
  MusicState next = music_;
  auto notes = parseMusic(music, next);
  if (!notes) return false;
  music_ = next;
  // The music queues behind the sound still playing; every note goes to the output now.
  Micros at = std::max(clock_.now(), busyUntil_);
  for (const Note& n : *notes) at = queueNote(n, at);
  busyUntil_ = at;
  if (!music_.background && busyUntil_ > clock_.now()) clock_.waitUntil(busyUntil_);
  return true;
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
  }
  if (busyUntil_ > clock_.now()) clock_.waitUntil(busyUntil_);
  return true;
}

Micros Speaker::queueNote(const Note& n, Micros at) {
  if (n.sounding > Micros{0}) {
    out_.toneAt(at, n.hz, n.sounding);
    at += n.sounding;
  }
  if (n.silent > Micros{0}) {
    out_.toneAt(at, kSilentFrequency, n.silent);
    at += n.silent;
  }
  return at;
}

}  // namespace platform
