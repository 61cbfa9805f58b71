// The 3101 key table.
#include "emulation/ibm3101_keys.h"

#include <array>

#include "platform/keyboard/scan_codes.h"

namespace emulation {

namespace {

using namespace std::string_view_literals;
using namespace platform::scan;

// ESC (code 27) is written \033; single control codes by their value.
constexpr std::array<Ibm3101Key, 15> kKeys{{
    {kShiftTab, "\x07"sv},
    {kHome, "\033H"sv},
    {kUp, "\033A"sv},
    {kPgUp, "\033K"sv},
    {kLeft, "\033D"sv},
    {kRight, "\033C"sv},
    {kEnd, "\033I"sv},
    {kDown, "\033B"sv},
    {kPgDn, "\x17"sv},  // code 23
    {kIns, "\x16"sv},   // code 22
    {kDel, "\x7f"sv},   // code 127
    {kAltF7, "\x06"sv},
    {kAltF8, "\x04"sv},
    {kAltF9, "\033K"sv},
    {kAltF10, "\033S"sv},
}};

}  // namespace

std::optional<std::string_view> ibm3101KeyText(int code) {
  for (const Ibm3101Key& k : kKeys)
    if (k.code == code) return k.text;
  return std::nullopt;
}

}  // namespace emulation
