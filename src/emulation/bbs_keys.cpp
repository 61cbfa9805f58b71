// The ANSI-BBS key table.
#include "emulation/bbs_keys.h"

#include <array>

#include "platform/keyboard/scan_codes.h"

namespace emulation {

namespace {

using namespace std::string_view_literals;
using namespace platform::scan;

// Each entry pairs an extended key code with the text sent for it; codes must stay unique, since
// the lookup returns the first match.
constexpr std::array<BbsKey, 5> kKeys{{
    {kUp, "\033[A"sv},
    {kDown, "\033[B"sv},
    {kRight, "\033[C"sv},
    {kLeft, "\033[D"sv},
    {kIns, "\033[L"sv},
}};

}  // namespace

}  // namespace emulation

std::optional<std::string_view> emulation::bbsKeyText(int code) {
  for (const emulation::BbsKey& k : emulation::kKeys)
    if (k.code == code) return k.text;
  // Any other code keeps the meaning the general key table gives it.
  return std::nullopt;
}
