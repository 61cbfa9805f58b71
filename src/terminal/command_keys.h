// The toggles and small commands of the command keys (the larger commands
// live with their features: transfers, dialing, keys, menus, disk).
//
// Each command runs to its end and returns; the dispatcher then restarts the
// terminal loop.  The switches they flip live in SessionSwitches (echoOn,
// messagesOn, printoutOn, silentOn; Alt-O, ibm3101On, is
// emulation::toggleIbm3101); Alt-L and Alt-W change loggedDrive and
// marginWidth for this run only (the settings file keeps its own values).
#pragma once

namespace core {
struct Session;
}

namespace terminal {

using core::Session;

// Alt-E: local echo on or off.
void toggleEcho(Session& s);
// Alt-M: messages to the remote on or off (used by the transfers).
void toggleMessages(Session& s);
// Ctrl-PrtSc, Ctrl-PgUp: copy of the screen text to the printer on or off.
// Switching on opens printPort and writes printInit; a printer that cannot
// be opened leaves printout off with "CHECK PRINTER" (or "TIMEOUT").
void togglePrintout(Session& s);
// Alt-B: silent mode on or off.
void toggleSilent(Session& s);
// Alt-C: clears the screen and redraws row 25.
void clearScreenCommand(Session& s);
// Alt-Q: redials the last number ("(nothing to redial)" when none was dialed).
void redialCommand(Session& s);
// Alt-L: asks for the logged drive.
void loggedDriveCommand(Session& s);
// Alt-W: asks for the margin-width alarm column (0 turns the alarm off).
void marginWidthCommand(Session& s);
// Alt-A and the like: nothing.
void noCommand(Session& s);

}  // namespace terminal
