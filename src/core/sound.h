// The program's sounds: the beep, a tone and a pause, with silent mode.
//
// Every sound goes to the speaker, which first waits for the sound before it
// to end and then returns at once; so a pause of n ticks delays the next
// sound, and "wait n ticks" is a pause of n followed by a pause of 1.  Silent
// mode makes beeps vanish and tones inaudible, keeping their length.
#pragma once

#include "core/state.h"
#include "platform/sound/speaker.h"

namespace core {

struct Session;

// The standard beep (800 Hz, 4 ticks); nothing at all in silent mode.
void beep(platform::Speaker& speaker, bool silentOn);
void beep(Session& s);

// A tone of state.toneFreq Hz for state.toneTicks ticks; inaudible (same length) in silent mode.
void tone(Session& s);

// An inaudible sound of `ticks` clock ticks.
void pause(Session& s, int ticks);

}  // namespace core
