// Whether the host terminal can show the program: it must move the cursor.
//
// The terminal's type comes from TERM; its description from the compiled
// terminfo database (the directories ncurses searches), read directly: the
// one capability that matters is cursor_address ("cup").  A type that says
// it has none (dumb, a printing terminal) or no type at all makes the
// program explain itself on stderr instead of drawing garbage.  A type
// whose description cannot be found is given the benefit of the doubt (the
// drawing uses only ANSI sequences, which nearly every terminal follows).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/console/host_terminal.h"

namespace platform {

namespace {

constexpr int kCursorAddress = 10;  // index of "cup" among terminfo's string capabilities

// The compiled description of `term`, or empty when none is found.
std::string readTerminfo(const std::string& term) {
  std::vector<std::string> dirs;
  if (const char* t = std::getenv("TERMINFO"); t && *t) dirs.push_back(t);
  if (const char* h = std::getenv("HOME"); h && *h) dirs.push_back(std::string(h) + "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
    std::string all(list);
    size_t from = 0;
    for (;;) {
      const size_t colon = all.find(':', from);
      const std::string d = all.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
      dirs.push_back(d.empty() ? "/usr/share/terminfo" : d);
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
  }
  for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"})
    dirs.push_back(d);
  for (const std::string& d : dirs) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
      std::ifstream in(d + "/" + sub + "/" + term, std::ios::binary);
      if (!in) continue;
      return std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return {};
}

int shortAt(const std::string& data, size_t at) {
  if (at + 2 > data.size()) return -2;
  const auto lo = static_cast<uint8_t>(data[at]), hi = static_cast<uint8_t>(data[at + 1]);
  const int v = lo | (hi << 8);
  return v >= 0x8000 ? v - 0x10000 : v;
}

// True, false, or -1 when the description cannot be read.
int hasCursorAddress(const std::string& data) {
  const int magic = shortAt(data, 0);
  if (magic != 0432 && magic != 01036) return -1;
  const int numberSize = magic == 01036 ? 4 : 2;
  const int names = shortAt(data, 2), bools = shortAt(data, 4), numbers = shortAt(data, 6),
            strings = shortAt(data, 8);
  if (names < 0 || bools < 0 || numbers < 0 || strings < 0) return -1;
  size_t at = 12 + static_cast<size_t>(names) + static_cast<size_t>(bools);
  if (at % 2) ++at;
  at += static_cast<size_t>(numbers) * numberSize;
  if (strings <= kCursorAddress) return 0;
  const int offset = shortAt(data, at + 2 * kCursorAddress);
  if (offset == -2) return -1;
  return offset >= 0 ? 1 : 0;
}

}  // namespace

std::string terminalUnfitReason(const char* term) {
  const std::string type = term ? term : "";
  if (type.empty()) return "TERM is not set, so the terminal cannot be drawn on";
  if (type == "dumb" || type == "unknown") return "this terminal (TERM=" + type + ") cannot move the cursor";
  if (type.find('/') != std::string::npos) return {};
  const std::string data = readTerminfo(type);
  if (!data.empty() && hasCursorAddress(data) == 0)
    return "this terminal (TERM=" + type + ") cannot move the cursor";
  return {};
}

}  // namespace platform
