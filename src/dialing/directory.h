// The dialing directory (Alt-D): its pages of 15 entries, the prompt for an
// entry to dial, manual dialing, paging, and the revise dialogue with its
// sub-commands (edit an entry, the dialing command and the long-distance
// strings; clear entries).
//
// The directory borrows file slot 2: the capture file is closed while it
// runs and given back (transfer::reopenCaptureFile) on every way out.  The
// file's image lives only while the command runs; the page shown
// (Session::directoryPage) and the three header strings
// (AppliedSettings::dialCommand, longDistancePlus, longDistanceMinus) stay
// for the rest of the run.
#pragma once

namespace core {
struct Session;
}

namespace dialing {

// Alt-D.  Returns to the terminal loop after "X", after manual dialing and
// after an entry has been dialed.
void showDirectory(core::Session& s);

}  // namespace dialing
