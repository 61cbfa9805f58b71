// The 3101 key table.
#include "emulation/ibm3101_keys.h"

#include <array>

namespace emulation {

namespace {

using namespace std::string_view_literals;

// ESC (code 27) is written \033; single control codes by their value.
constexpr std::array<Ibm3101Key, 15> kKeys{{
    {15, "\x07"sv},    // Shift-Tab
    {71, "\033H"sv},   // Home
    {72, "\033A"sv},   // Up
    {73, "\033K"sv},   // PgUp
    {75, "\033D"sv},   // Left
    {77, "\033C"sv},   // Right
    {79, "\033I"sv},   // End
    {80, "\033B"sv},   // Down
    {81, "\x17"sv},    // PgDn: code 23
    {82, "\x16"sv},    // Ins: code 22
    {83, "\x7f"sv},    // Del: code 127
    {110, "\x06"sv},   // Alt-F7
    {111, "\x04"sv},   // Alt-F8
    {112, "\033K"sv},  // Alt-F9
    {113, "\033S"sv},  // Alt-F10
}};

}  // namespace

std::optional<std::string_view> ibm3101KeyText(int code) {
  for (const Ibm3101Key& k : kKeys)
    if (k.code == code) return k.text;
  return std::nullopt;
}

}  // namespace emulation
