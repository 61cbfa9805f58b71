// Flow control of the remote: the one owner of FlowControl.xoffSent.
//
// xoffSent is true from an XOFF the program sent (on a line with flow
// control of its own, a network connection: from the moment the port stopped
// reading) until the XON that lets the remote go on; while it is true an XON
// is owed, and the terminal loop sends it once the receive buffer has
// emptied.  The port carries out each wish (SerialPort::holdRemote,
// releaseRemote); the decisions and the record of them are made here.
#pragma once

namespace core {

struct Session;

// When an XON becomes owed for an XOFF: from the attempt to send it on (a
// send that fails is answered by XON all the same), or once it has gone.
enum class XonOwed { fromTheAttempt, onceSent };

// True when an XON is owed and the port is open to send it.
bool xonOwed(Session& s);

// XOFF, sent again when one is outstanding.
void holdRemote(Session& s, XonOwed owed = XonOwed::onceSent);

// XOFF only when none is outstanding and the port is open.
void holdRemoteOnce(Session& s);

// XON when one is owed and the port is open; afterwards none is owed, even
// when sending it fails.
void releaseRemote(Session& s);

// The remote counts as held again (a release that failed): the loop's XON
// step tries once more.
void keepXonOwed(Session& s);

}  // namespace core
