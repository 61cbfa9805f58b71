// Small simulated devices: the clock in virtual time, a scripted keyboard,
// and a recorder of sounds.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/keyboard/keyboard.h"
#include "platform/sim/sim_world.h"
#include "platform/sound/clock.h"
#include "platform/sound/speaker.h"

namespace platform::sim {

// The clock of the simulated world; the time of day starts at `startOfDay`.
class SimClock : public Clock {
 public:
  SimClock(SimWorld& world, TimeOfDay startOfDay, Date date)
      : world_(world), start_(startOfDay), date_(date) {}
  Micros now() const override { return world_.now(); }
  TimeOfDay timeOfDay() const override;
  Date date() const override { return date_; }
  // Runs every event due before `when` and moves virtual time there.
  void waitUntil(Micros when) override { world_.runUntil(when); }

 private:
  SimWorld& world_;
  TimeOfDay start_;
  Date date_;
};

// A keyboard fed by a script of keys at virtual times.
class SimKeyboard : public Keyboard {
 public:
  explicit SimKeyboard(SimWorld& world) : world_(world) {}
  std::string poll() override;
  // Presses one PC key (one character, or NUL + scan code) at virtual time `at`.
  void pressAt(Micros at, std::string key);
  // Keys pressed and not yet read.
  size_t waiting() const { return keys_.size(); }

 private:
  SimWorld& world_;
  std::deque<std::string> keys_;
};

// One sound as the speaker started it.
struct PlayedSound {
  Micros at;
  int hz;
  Micros length;
  bool operator==(const PlayedSound&) const = default;
};

// Records the sounds the speaker starts.
class SimSoundOutput : public SoundOutput {
 public:
  explicit SimSoundOutput(SimWorld& world) : world_(world) {}
  void tone(int hz, Micros length) override { toneAt(world_.now(), hz, length); }
  // Background music hands notes over with their future start times.
  void toneAt(Micros start, int hz, Micros length) override {
    played.push_back({start, hz, length});
    if (copy) copy->toneAt(start, hz, length);
  }
  // Drops the sounds that start at or after `when` and cuts the one playing then.
  void cancelFrom(Micros when) override;
  std::vector<PlayedSound> played;
  // A second output that gets every sound too (a test's WAV recording).
  SoundOutput* copy = nullptr;

 private:
  SimWorld& world_;
};

}  // namespace platform::sim
