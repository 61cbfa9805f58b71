// The 3101 key table.
#include "emulation/ibm3101_keys.h"

#include <array>

namespace emulation {

namespace {

using namespace std::string_view_literals;

// ESC is code 27; single control codes are written by their value.
constexpr std::array<Ibm3101Key, 15> kKeys{{
    {15, "\x07"sv},   // Shift-Tab
    {71, "\x1bH"sv},  // Home
    {72,
     "\x1b"
     "A"sv},          // Up
    {73, "\x1bK"sv},  // PgUp
    {75,
     "\x1b"
     "D"sv},  // Left
    {77,
     "\x1b"
     "C"sv},          // Right
    {79, "\x1bI"sv},  // End
    {80,
     "\x1b"
     "B"sv},           // Down
    {81, "\x17"sv},    // PgDn: code 23
    {82, "\x16"sv},    // Ins: code 22
    {83, "\x7f"sv},    // Del: code 127
    {110, "\x06"sv},   // Alt-F7
    {111, "\x04"sv},   // Alt-F8
    {112, "\x1bK"sv},  // Alt-F9
    {113, "\x1bS"sv},  // Alt-F10
}};

}  // namespace

std::optional<std::string_view> ibm3101KeyText(int code) {
  for (const Ibm3101Key& k : kKeys)
    if (k.code == code) return k.text;
  return std::nullopt;
}

}  // namespace emulation
