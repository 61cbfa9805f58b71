// The ANSI-BBS key table.
#include "emulation/bbs_keys.h"

#include <array>

namespace emulation {

namespace {

using namespace std::string_view_literals;

constexpr std::array<BbsKey, 5> kKeys{{
    {72, "\033[A"sv},  // Up
    {80, "\033[B"sv},  // Down
    {77, "\033[C"sv},  // Right
    {75, "\033[D"sv},  // Left
    {82, "\033[L"sv},  // Ins
}};

}  // namespace

}  // namespace emulation

std::optional<std::string_view> emulation::bbsKeyText(int code) {
  for (const emulation::BbsKey& k : emulation::kKeys)
    if (k.code == code) return k.text;
  return std::nullopt;
}
