// beep, tone and pause over the platform's speaker, and the remote's music.
#include "core/sound.h"

#include <utility>

#include "core/session.h"
#include "editions/edition.h"

namespace core {

// The variant edition has no silent mode: every beep and tone sounds.
void beep(platform::Speaker& speaker, bool silentOn) {
  if (editions::kVariant || !silentOn) speaker.beep();
}

void beep(Session& s) { beep(s.platform.speaker(), s.switches.silentOn); }

void tone(Session& s, int hz, int ticks) {
  if (ticks <= 0) return;
  const int sounded = !editions::kVariant && s.switches.silentOn ? kSilentFrequency : hz;
  s.platform.speaker().sound(sounded, platform::Ticks(ticks));
}

void pause(Session& s, int ticks) {
  if (ticks <= 0) return;
  s.platform.speaker().sound(kSilentFrequency, platform::Ticks(ticks));
}

void playReceivedMusic(Session& s, std::string_view music, bool audible) {
  if (!s.keyAfterMusic.empty()) return;  // a key that ended music is not handled yet
  platform::Speaker& speaker = s.platform.speaker();
  if (!speaker.queueMusic(music, audible) || speaker.musicState().background) return;
  platform::Clock& clock = s.platform.clock();
  while (clock.now() < speaker.busyUntil()) {
    std::string key = s.platform.keyboard().poll();
    if (!key.empty()) {
      speaker.stopMusic();
      s.keyAfterMusic = std::move(key);
      return;
    }
    s.platform.idle(speaker.busyUntil() - clock.now());
  }
}

std::string pollKey(Session& s) {
  if (!s.keyAfterMusic.empty()) return std::exchange(s.keyAfterMusic, {});
  return s.platform.keyboard().poll();
}

}  // namespace core
