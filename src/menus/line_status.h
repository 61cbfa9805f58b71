// The status block of the communications parameters menu: the line's
// parameters in force and the switches echo, messages, strip/convert and
// pacing, with one line per strip pair.
#pragma once

#include <string>

#include "core/state.h"

namespace core {
struct Session;
}

namespace menus {

// "Echo-Y Mesg-N Strip-2 Pace-=P5" for the switches given.
std::string switchesLine(bool echoOn, bool messagesOn, int stripCount, const std::string& pacingOption);

// "Strip #1 - / 13/ 10/" for pair `number` (1-3); "000" stands for an empty replacement.
std::string stripPairLine(int number, const settings::StripPair& pair);

// The parameters in force as the status shows them: the ten characters of
// the open string from its sixth ("300,E,7,1,"), or, while the variant's
// adapter runs at 450 baud (baud450Active), "450," and the parity, data bits
// and stop bits ("450,E,7,1").
std::string lineParamsText(core::Session& s);

// Shows the status block from the cursor on: the parameter part of the open
// string in reverse colours and the line end, an empty line, the switches
// line, one line per strip pair in force, and an empty line.
void showLineStatus(core::Session& s);

}  // namespace menus
