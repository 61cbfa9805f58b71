// The ANSI-BBS screen over the session's platform.
#include "emulation/bbs_receive.h"

#include "core/session.h"
#include "core/sound.h"

namespace emulation {

void bbsReceive(core::Session& s, std::string_view block) {
  platform::BbsHooks hooks;
  hooks.bell = [&s] { core::beep(s); };
  hooks.music = [&s](std::string_view music) {
    if (s.switches.silentOn) return;          // silent mode plays no music at all
    core::playReceivedMusic(s, music, true);  // a key pressed meanwhile ends it
  };
  hooks.reply = [&s](std::string_view bytes) { s.serial().write(bytes); };
  hooks.displaySpeed = [&s](int bps) { s.platform.setDisplaySpeed(bps); };
  s.bbs.setDefaultColours(s.applied.fgColour, s.applied.bgColour);
  s.bbs.receive(s.console(), block, hooks);
}

}  // namespace emulation
