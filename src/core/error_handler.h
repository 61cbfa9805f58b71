// The one error handler: carries out the rule that the table picks for a
// failure, shows its messages, tidies up and tells the catch site where the
// program goes on.
//
// Platform operations throw platform::PlatformError; a catch site takes the
// failure's place (takeFailurePlace) and calls handleError, most sites
// through handleCaught, which also goes on where the site does not.  Rules
// that end the program (no serial port; non-recoverable) throw
// core::ProgramExit from here.  Rules whose continuation is the common ending of file commands run
// that ending here and answer terminalLoop.  A failure raised while a rule's
// messages are being shown is not handled again: the program ends with its
// report.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "errors/places.h"
#include "errors/rules.h"

namespace platform {
class PlatformError;
}

namespace core {

struct Session;

// Facts of the failed operation that some rules show.
struct ErrorDetails {
  std::string entryNumber;  // the directory entry number as the user typed it (the invalid-entry notices)
  std::string reason;       // the platform's own account of the failure, reported when the program ends
};
// Details that carry only the platform's account of a failure.
inline ErrorDetails withReason(std::string_view reason) { return {{}, std::string(reason)}; }

// Handles a failure of `code` at `place`; returns where the program goes on.
errors::Continuation handleError(Session& s, int code, errors::Place place, const ErrorDetails& details = {});

// Goes on at a continuation every catch site shares: the terminal loop
// (throws core::RestartLoop) or a start-up restart (throws
// core::RestartStartUp).  A continuation the catch site does not know goes
// to the terminal loop as well.
[[noreturn]] void goOn(errors::Continuation c);

// The usual catch site of a platform failure: hands the failure to the rules
// at its place (takeFailurePlace: the innermost guard it left, else
// `fallback`) and returns the continuation when it is one that the site goes
// on at itself (one of `here`); at any other the program goes on there (goOn).
errors::Continuation handleCaught(Session& s, const platform::PlatformError& e, errors::Place fallback,
                                  std::initializer_list<errors::Continuation> here,
                                  const ErrorDetails& details = {});

// The switches the rules look at, read from the session.
errors::Switches switchesOf(const Session& s);

// "<<" text ">>" at the cursor in the highlight colour, without ending the line.
void showInlineNotice(Session& s, std::string_view text);

// The common ending of file commands: a 660 Hz tone, a beep, the capture
// file reopened when a capture runs, row 25 redrawn, cursor back.
void fileCommandEnding(Session& s);

// The non-recoverable notice: " Sorry, NON-RECOVERABLE ERROR ", the code, " at line" and
// the place number, each number with a blank before it and none after it.
std::string nonRecoverableText(int code, errors::Place place);

// Ends the program as non-recoverable: beep, the notice on row 25, files
// closed (unless the code is 5), ProgramExit with the failure's report (the
// code, its text and the place, then `reason` on a line of its own).
[[noreturn]] void endNonRecoverable(Session& s, int code, errors::Place place, std::string_view reason = {});

}  // namespace core
