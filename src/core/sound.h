// The program's sounds: the beep, a tone and a pause, with silent mode.
//
// Every sound goes to the speaker, which first waits for the sound before it
// to end and then returns at once; so a pause of n ticks delays the next
// sound, and "wait n ticks" is a pause of n followed by a pause of 1.  Silent
// mode makes beeps vanish and tones inaudible, keeping their length.
//
// Music the remote sends gives way to the keyboard: a key pressed while it
// plays or waits to play ends it, with everything queued behind it, and the
// key then does what it always does (a command key runs its command, a typed
// key goes to the line).  Music arriving before that key has been handled is
// dropped, and background music queues only a few seconds ahead (the
// speaker's limit), so however much music keeps coming, every key answers.
#pragma once

#include <string>
#include <string_view>

#include "core/state.h"
#include "platform/sound/speaker.h"

namespace core {

struct Session;

// The standard beep (800 Hz, 4 ticks); nothing at all in silent mode.
void beep(platform::Speaker& speaker, bool silentOn);
void beep(Session& s);

// A tone of `hz` Hz for `ticks` clock ticks; inaudible (same length) in silent mode.
void tone(Session& s, int hz, int ticks);

// An inaudible sound of `ticks` clock ticks.
void pause(Session& s, int ticks);

// Plays a music string the remote sent, inaudible (keeping its length) when
// `audible` is false; an invalid string plays nothing.  Foreground music
// holds the caller until it ends or a key is pressed; that key ends the
// music and is kept for pollKey.
void playReceivedMusic(Session& s, std::string_view music, bool audible);

// The next key without waiting: the key that ended received music, if one
// waits, else the keyboard's.
std::string pollKey(Session& s);

}  // namespace core
