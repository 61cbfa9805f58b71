// DOS file names on a host tree: taking a name apart, checking it, folding
// "." and "..", matching existing host names without regard to case, and
// the wild cards of a directory listing.  Pure logic: the one thing it needs
// from the host, the names in a directory, is handed in as a `DirLister`.
//
// Data model: a `DosPath` is the drive letter (0 when none), whether the name
// starts at the drive's root, and its components.  A name is resolved against
// a drive's current directory into components below the drive's root, never
// above it: a ".." that would climb over the root is refused (code 64), so no
// name can reach outside the host directory its drive is mapped to.
//
// Accepted names: an optional drive letter and colon; components separated
// by "\" (or "/"); no control characters and none of " < > | (nor * ? except
// in a listing pattern) and no other colon.  Components may be longer than
// 8.3 (host names are), up to 255 bytes; trailing dots and blanks of a
// component are dropped as DOS does ("FOO." is "FOO"); repeated separators
// count as one.  Bytes 128-255 are kept as they are.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::files {

// A DOS name taken apart.
struct DosPath {
  char drive = 0;                  // 'A'-'Z', or 0 when the name has no drive
  bool rooted = false;             // the path began with a backslash
  bool endsWithSeparator = false;  // "B:\DIR\": no final name
  std::vector<std::string> parts;  // components in order; "." and ".." kept for normalize()
  bool operator==(const DosPath&) const = default;
};

// Longest component accepted, in bytes (the host's NAME_MAX).
inline constexpr size_t kMaxComponent = 255;

// Takes a DOS name apart; throws PlatformError 64 when it is malformed.
// `allowWildcards` lets * and ? stand in the last component (listing patterns).
DosPath parseDosPath(std::string_view name, bool allowWildcards = false);

// True when the name ends in a file name (not a bare drive, root or "dir\").
bool hasFileName(const DosPath& path);

// The components below the drive's root that `path` names, starting from the
// drive's current directory `currentDir` unless the path is rooted; throws
// PlatformError 64 when a ".." would climb above the root.
std::vector<std::string> normalize(const std::vector<std::string>& currentDir, const DosPath& path);

// ASCII letters compared without regard to case; other bytes exactly.
bool equalsNoCase(std::string_view a, std::string_view b);

// True when the text holds * or ?.
bool hasWildcards(std::string_view text);

// True when `name` matches the DOS wild-card `pattern`, without regard to case:
// * matches any run of characters, ? any one character (or none when only
// ?s are left up to the next "." or the end, so "FILE????.TXT" matches
// "FILE.TXT"), and a pattern ending in ".*" also matches a name without an
// extension ("*.*" matches every name).
bool wildcardMatch(std::string_view pattern, std::string_view name);

// Lists the names in a host directory ("." and ".." left out); nullopt when
// it cannot be read.
using DirLister = std::function<std::optional<std::vector<std::string>>(const std::string& hostDir)>;

// A name found on the host.
struct Resolved {
  std::string hostPath;            // root + "/" + the components as spelled on disk
  std::vector<std::string> parts;  // the components as spelled on disk (as given where missing)
  bool exists = false;             // every component was found
  bool operator==(const Resolved&) const = default;
};

// Spells each component as an existing host name that equals it without
// regard to case (an exact match first, else the first in byte order);
// components from the first missing one on keep the spelling given.
Resolved resolveCase(const std::string& root, const std::vector<std::string>& parts, const DirLister& lister);

// root + "/" + parts joined with "/" (the root alone for no parts).
std::string joinHostPath(const std::string& root, const std::vector<std::string>& parts);

}  // namespace platform::files
