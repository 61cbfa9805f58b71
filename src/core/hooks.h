// The points where the features join the session core: plain functions
// called by the terminal loop, the text rules or start-up, each defined in
// its feature's folder (noted on each).
#pragma once

#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace core {

struct Session;
enum class LoopStep;

// Writes a received block to the capture file (filter applied, LFs kept).
// Defined in transfer/capture.cpp.
void captureBlock(Session& s, std::string_view block);

// Sends records of a running text, binary or paced transmission until it
// ends or a key's command runs.  Defined in transfer/transmit.cpp.
void transmitPass(Session& s);

// The split-screen line editor for typedKeys; answers send or keyHandled.
// Defined in split_screen.cpp.
LoopStep splitLineEditor(Session& s);

// The Alt-key editor; answers receive (characters arrived) or start (the
// key was stored).  Defined in keys/alt_keys.cpp.
LoopStep altKeyEditor(Session& s);

// Loads the 40 function-key strings from quendix.key (creating the file when
// missing).  Defined in keys/function_keys.cpp.
void loadFunctionKeys(Session& s);

// Closes file slot 2 and reopens the capture file for appending when a
// capture runs; in the variant edition the remote held for the borrowing is
// then let go on.  Defined in transfer/capture.cpp.
void reopenCaptureFile(Session& s);

// Called before a command borrows file slot 2 for its own file (the
// function-key file, the dialing directory, the screendump) and before a new
// receive opens its file; the caller then closes the slot.  In the variant
// edition a running capture's buffers are written out first, with the remote
// held and the line quiet; nothing happens in the full edition.  Defined in
// transfer/capture.cpp.
void writeOutCapture(Session& s);

// Ends a running capture as Alt-R does: the continuation of a full disk
// while a capture runs, whatever was being written.  Defined in
// transfer/capture.cpp.
void endCapture(Session& s);

// Lends file slot 2 to a command's own file (the function-key file, the
// dialing directory, the screendump) for as long as it lives: when the loan
// begins a running capture's file is written out (writeOutCapture) and
// closed; when it ends, on every way out of the command, the capture file is
// reopened for appending where its text ended.  giveBack() ends the loan at
// once and lets a failure of the reopening go to the caller; the destructor
// passes such a failure over, and the capture then reopens its file at its
// next block.  Defined in transfer/capture.cpp.
class CaptureSlotLoan {
 public:
  explicit CaptureSlotLoan(Session& s);
  ~CaptureSlotLoan();
  CaptureSlotLoan(const CaptureSlotLoan&) = delete;
  CaptureSlotLoan& operator=(const CaptureSlotLoan&) = delete;
  void giveBack();

 private:
  Session& s_;
  bool lent_ = true;
};

// The variant edition's flow control of the terminal loop (defined in
// transfer/capture.cpp): stopping the remote sends XOFF only when none is
// outstanding; letting it go on sends XON only when nothing waits and no
// capture buffers are held, writing them out first when the line is quiet.
void stopRemote(Session& s);
void letRemoteGoOn(Session& s);

// The text a key sends while the ANSI-BBS reading is in force (the cursor
// keys as an ANSI terminal sends them), or nothing when the key keeps its
// meaning of the key table.  Defined in emulation/bbs_keys.cpp.
std::optional<std::string_view> bbsKeyText(int code);

// The extended code of the key that opens the extras menu: F12, a key the
// original keyboard did not have (the enhanced keyboard's code for it).
inline constexpr int kExtrasKey = 134;

// The extras menu: shows it and runs the entry chosen.  Defined in
// menus/extras_menu.cpp.
void showExtrasMenu(Session& s);

// Tells the telnet layer the terminal type of the reading in force.
// Defined in emulation/reading.cpp.
void announceReading(Session& s);

// Puts a reading of received text in force: both readers start afresh (no
// escape sequence half collected, the ANSI-BBS screen's pen and saved cursor
// at their defaults, no iCE colours), the program's colours are the current
// ones, and telnet announces the reading's terminal type from now on.
// Defined in emulation/reading.cpp.
void setReading(Session& s, platform::AnsiMode mode);

// The reading's name as the program shows it ("ANSI-BBS", "classic").
// Defined in emulation/reading.cpp.
std::string_view readingName(platform::AnsiMode mode);

// Closes the work slot and gives it back to a running transmission.
// Defined in transfer/transmit.cpp.
void restoreWorkFile(Session& s);

}  // namespace core
