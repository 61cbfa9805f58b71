// The session log: everything the terminal receives, written to a text file
// with the time of day at the start of each line ("[14:05:09.123] "), beside
// the capture and independent of it (both may run at once).
//
// What goes in: the bytes of each received block as the remote sent them
// (after the telnet layer, before the strip filter and the reading), never
// what the user types nor what the program shows on its own.  A line ends at
// CR, at LF, or at a CR LF / LF CR pair (one line end, even when the pair is
// split between blocks); a line of more than kMaxLineBytes bytes goes on
// under a new stamp.  TAB and BS are written as they are, NUL (padding) is
// left out, every other control character is written as ^ and a letter (ESC
// as ^[, DEL as ^?), so escape sequences stay readable; bytes 128-255 are
// written as received.  A line's stamp is the time the terminal read its
// first byte (what waits while a command runs is stamped when read): the
// time of day when the log started, advanced by the platform's monotonic
// clock (virtual time on the simulated platform).
//
// The file is appended to, never truncated ("--- log started YYYY-MM-DD
// HH:MM:SS ---" first, "--- log ended ... ---" when it is closed), through
// the platform's file layer, which writes through at once: each received
// block is in the file before the next is read, so a crash loses nothing
// already received.  A failed write stops the log with one row-25 notice;
// the terminal goes on.  The full edition only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"
#include "platform/types.h"

namespace core {
struct Session;
}

namespace core::sessionlog {

// The longest line written under one stamp.
inline constexpr size_t kMaxLineBytes = 1024;

// The name the extras menu offers before any log was named.
inline constexpr std::string_view kDefaultName = "SESSION.LOG";

// "[HH:MM:SS.mmm] " for a time of day given in milliseconds since midnight.
std::string formatStamp(long long millisOfDay);

// Turns received bytes into stamped lines (pure: bytes and a time in, text out).
class LineStamper {
 public:
  // The text of `bytes`, received at `millisOfDay`.
  std::string feed(std::string_view bytes, long long millisOfDay);
  // The line end of a line begun and not ended ("" when none).
  std::string finish();

 private:
  bool lineBegun_ = false;
  char pairWith_ = 0;  // CR or LF just ended a line: the other one is its pair
  size_t lineBytes_ = 0;
};

// The log while it runs, and the name it last had.
struct LogState {
  std::unique_ptr<platform::OutputFile> file;
  std::string name;  // the file's name (kept after the log stops: the next default)
  LineStamper stamper;
  long long anchorMillis = 0;     // the time of day when the log started
  platform::Micros anchorAt{0};   // the monotonic time then
  bool commandLineTried = false;  // the name the command line gave was opened (or refused)
};

}  // namespace core::sessionlog

namespace core {

// True while the session log runs.
bool sessionLogOn(const Session& s);
// Opens `name` for appending and starts the log; on failure returns the
// reason (a file error's text) and the log stays off.
std::string startSessionLog(Session& s, std::string_view name);
// Ends the log: the last line's end and the closing line, then the file is
// closed (failures passed over).
void stopSessionLog(Session& s);
// Writes a received block to the log when it runs; a failed write stops the
// log and says so on row 25.
void logReceived(Session& s, std::string_view bytes);

}  // namespace core
