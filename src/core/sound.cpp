// beep, tone and pause over the platform's speaker.
#include "core/sound.h"

#include "core/session.h"

namespace core {

void beep(platform::Speaker& speaker, bool silentOn) {
  if (!silentOn) speaker.beep();
}

void beep(Session& s) { beep(s.platform.speaker(), s.state.silentOn); }

void tone(Session& s) {
  int hz = s.state.silentOn ? kSilentFrequency : s.state.toneFreq;
  if (s.state.toneTicks <= 0) return;
  s.platform.speaker().sound(hz, platform::Ticks(s.state.toneTicks));
}

void pause(Session& s, int ticks) {
  if (ticks <= 0) return;
  s.platform.speaker().sound(kSilentFrequency, platform::Ticks(ticks));
}

}  // namespace core
