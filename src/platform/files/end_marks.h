// The end-of-file marks of sequential files still open when the process is
// ended by a signal (SIGTERM, SIGHUP, a crash): the signal handler writes
// their Ctrl-Z, so a capture ended that way keeps the one end mark a
// closed text file has.  Everything written before is on the disk already
// (sequential output is written through at once).
#pragma once

namespace platform {

// Writes one Ctrl-Z to every sequential output file open for writing or
// appending (atomic replacements excepted) and forgets them; a file's text
// held unwritten (OutputFile::holdUnwritten) goes before its Ctrl-Z.
// Async-signal-safe.
void writeEndMarksFromSignal();

// Renames the file being received (FileSystem::markIncompleteOnSignal) to its
// name followed by ".partial" (never over an existing file) and says on
// stderr where the incomplete file is.  Async-signal-safe.
void markIncompleteFromSignal();

}  // namespace platform
