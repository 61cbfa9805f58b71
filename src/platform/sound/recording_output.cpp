// The recording sound output.
#include "platform/sound/recording_output.h"

namespace platform {

// Without a clock, every sound given this way is recorded at time 0.
void RecordingOutput::tone(int hz, Micros length) { toneAt(clock_ ? clock_->now() : Micros{0}, hz, length); }

void RecordingOutput::toneAt(Micros start, int hz, Micros length) { sounds_.push_back({start, hz, length}); }

void RecordingOutput::cancelFrom(Micros when) {
  // Removing the later sounds first leaves only sounds that start before `when`, so every cut
  // length below stays positive.
  std::erase_if(sounds_, [&](const PlayedSound& s) { return s.start >= when; });
  // For example, a sound starting at 100 µs lasting 50 µs, cut from 120 µs, keeps a length of 20
  // µs.
  for (PlayedSound& s : sounds_)
    if (s.end() > when) s.length = when - s.start;
}

std::vector<PlayedSound> RecordingOutput::audible() const {
  std::vector<PlayedSound> out;
  for (const PlayedSound& s : sounds_)
    if (s.audible()) out.push_back(s);
  return out;
}

}  // namespace platform
