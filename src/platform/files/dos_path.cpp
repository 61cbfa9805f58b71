// DOS names: parsing, checking, "." and ".." folding, case-insensitive
// resolution against host listings, and wild-card matching.
#include "platform/files/dos_path.h"

#include <algorithm>
#include <string_view>

#include "platform/error.h"

namespace platform::files {

namespace {

// Characters never allowed in a component (besides the control characters).
constexpr std::string_view kForbidden = "\"<>|";
constexpr std::string_view kWildcards = "*?";

[[noreturn]] void badName(std::string_view name, const char* why) {
  throw PlatformError(err::kBadFileName, "bad file name '" + std::string(name) + "': " + why);
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Drops trailing dots and blanks of a component, as DOS does ("FOO." is "FOO").
std::string trimComponent(std::string_view part) {
  if (part == "." || part == "..") return std::string(part);
  size_t end = part.size();
  while (end > 0 && (part[end - 1] == '.' || part[end - 1] == ' ')) --end;
  return std::string(part.substr(0, end));
}

// True when only ?s remain in the pattern's current field (up to "." or the end).
bool onlyQuestionMarksInField(std::string_view p) {
  for (char c : p) {
    if (c == '.') return true;
    if (c != '?') return false;
  }
  return true;
}

// True when the rest of the pattern is "." followed only by * and ? (or just ".").
bool matchesMissingExtension(std::string_view p) {
  if (p.empty() || p[0] != '.') return false;
  return p.substr(1).find_first_not_of("*?") == std::string_view::npos;
}

// Backtracking matcher over pattern and name positions.
bool matchFrom(std::string_view p, std::string_view n) {
  while (!p.empty()) {
    char pc = p[0];
    if (pc == '*') {
      p.remove_prefix(1);
      for (size_t i = 0; i <= n.size(); ++i)
        if (matchFrom(p, n.substr(i))) return true;
      return false;
    }
    if (pc == '?') {
      // A ? may match nothing at the end of a field (DOS fills fields with blanks).
      if ((n.empty() || n[0] == '.') && onlyQuestionMarksInField(p)) {
        p.remove_prefix(1);
        continue;
      }
      if (n.empty()) return false;
      p.remove_prefix(1);
      n.remove_prefix(1);
      continue;
    }
    if (n.empty()) return matchesMissingExtension(p);
    if (upper(pc) != upper(n[0])) return false;
    p.remove_prefix(1);
    n.remove_prefix(1);
  }
  return n.empty();
}

}  // namespace

DosPath parseDosPath(std::string_view name, bool allowWildcards) {
  // Blanks around the whole name and NULs at its end (a DOS service's terminator) are not part of it.
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  if (name.empty()) badName(name, "empty");

  DosPath path;
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    char d = upper(rest[0]);
    if (d < 'A' || d > 'Z') badName(name, "drive is not a letter");
    path.drive = d;
    rest.remove_prefix(2);
  }
  path.rooted = !rest.empty() && isSeparator(rest[0]);
  path.endsWithSeparator = !rest.empty() && isSeparator(rest.back());

  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string_view raw = rest.substr(start, end - start);
    if (!raw.empty()) {
      for (char c : raw) {
        auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || c == ':' || kForbidden.find(c) != std::string_view::npos)
          badName(name, "character not allowed");
        if (kWildcards.find(c) != std::string_view::npos && (!allowWildcards || end != rest.size()))
          badName(name, "wild card not allowed here");
      }
      std::string part = trimComponent(raw);
      if (part.empty()) badName(name, "component of dots or blanks only");
      if (part.size() > kMaxComponent) badName(name, "component too long");
      path.parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  return path;
}

bool hasFileName(const DosPath& path) {
  if (path.parts.empty() || path.endsWithSeparator) return false;
  const std::string& last = path.parts.back();
  return last != "." && last != "..";
}

std::vector<std::string> normalize(const std::vector<std::string>& currentDir, const DosPath& path) {
  std::vector<std::string> out;
  if (!path.rooted) out = currentDir;
  for (const std::string& part : path.parts) {
    if (part == ".") continue;
    if (part == "..") {
      // Refused rather than clamped: a name must never reach outside its drive.
      if (out.empty())
        throw PlatformError(err::kBadFileName, "bad file name: '..' above the root of the drive");
      out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

bool hasWildcards(std::string_view text) { return text.find_first_of(kWildcards) != std::string_view::npos; }

bool wildcardMatch(std::string_view pattern, std::string_view name) { return matchFrom(pattern, name); }

std::string joinHostPath(const std::string& root, const std::vector<std::string>& parts) {
  std::string out = root;
  for (const std::string& part : parts) {
    if (out.empty() || out.back() != '/') out += '/';
    out += part;
  }
  return out;
}

Resolved resolveCase(const std::string& root, const std::vector<std::string>& parts,
                     const DirLister& lister) {
  Resolved r;
  r.exists = true;
  std::string dir = root;
  for (const std::string& part : parts) {
    std::string spelled = part;
    if (r.exists) {
      auto names = lister(dir);
      std::optional<std::string> found;
      if (names) {
        if (std::find(names->begin(), names->end(), part) != names->end()) {
          found = part;
        } else {
          for (const std::string& n : *names)
            if (equalsNoCase(n, part) && (!found || n < *found)) found = n;
        }
      }
      if (found)
        spelled = *found;
      else
        r.exists = false;
    }
    r.parts.push_back(spelled);
    dir = joinHostPath(dir, {spelled});
  }
  r.hostPath = dir;
  return r;
}

}  // namespace platform::files
