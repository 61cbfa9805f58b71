// beep, tone and pause over the platform's speaker.
#include "core/sound.h"

#include "core/session.h"
#include "editions/edition.h"

namespace core {

// The variant edition has no silent mode: every beep and tone sounds.
void beep(platform::Speaker& speaker, bool silentOn) {
  if (editions::kVariant || !silentOn) speaker.beep();
}

void beep(Session& s) { beep(s.platform.speaker(), s.state.silentOn); }

void tone(Session& s) {
  int hz = !editions::kVariant && s.state.silentOn ? kSilentFrequency : s.state.toneFreq;
  if (s.state.toneTicks <= 0) return;
  s.platform.speaker().sound(hz, platform::Ticks(s.state.toneTicks));
}

void pause(Session& s, int ticks) {
  if (ticks <= 0) return;
  s.platform.speaker().sound(kSilentFrequency, platform::Ticks(ticks));
}

}  // namespace core
