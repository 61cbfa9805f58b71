// A sound output that records every sound it is given, for the simulated
// platform and tests: a list of {start, hz, length} in the order received.
#pragma once

#include <vector>

#include "platform/sound/clock.h"
#include "platform/sound/speaker.h"

namespace platform {

// One sound as the output received it.
struct PlayedSound {
  Micros start{0};
  int hz = 0;
  Micros length{0};
  bool audible() const { return isAudible(hz); }
  Micros end() const { return start + length; }
  bool operator==(const PlayedSound&) const = default;
};

class RecordingOutput : public SoundOutput {
 public:
  // Without a clock, sounds given without a start time are recorded at time 0.
  RecordingOutput() = default;
  // With a clock, sounds given without a start time are recorded at its `now()`.
  explicit RecordingOutput(const Clock& clock) : clock_(&clock) {}

  void tone(int hz, Micros length) override;
  void toneAt(Micros start, int hz, Micros length) override;
  // Drops the sounds that start at or after `when` and cuts the one playing then.
  void cancelFrom(Micros when) override;

  // Every sound received, silences included.
  const std::vector<PlayedSound>& sounds() const { return sounds_; }
  // Only the sounds that can be heard.
  std::vector<PlayedSound> audible() const;
  void clear() { sounds_.clear(); }

 private:
  const Clock* clock_ = nullptr;
  std::vector<PlayedSound> sounds_;
};

}  // namespace platform
