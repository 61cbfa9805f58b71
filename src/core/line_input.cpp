// The dialogue line editor.
#include "core/line_input.h"

#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/text.h"
#include "platform/keyboard/scan_codes.h"

namespace core {

std::string lineInput(Session& s, int maxLength, std::string_view initial, std::string_view refused) {
  const size_t limit = static_cast<size_t>(maxLength <= 0 ? kMaxText : maxLength);
  std::string answer(initial);
  for (;;) {
    const std::string key = s.platform.waitKey();
    if (key.size() == 1 && key[0] == CR) return answer;
    if (key.size() == 1 && key[0] == BS) {
      if (answer.empty()) {
        beep(s);
      } else {
        eraseLeft(s);
        answer.pop_back();
      }
      continue;
    }
    // A refused character that is also the CR substitute is still taken, since it is stored as CR.
    const bool isRefused = key.size() == 1 && refused.find(key[0]) != std::string_view::npos &&
                           !s.applied.isCrSubstitute(key[0]);
    // At the limit, any key but Enter or Backspace just beeps.
    if (answer.size() >= limit || isRefused) {
      beep(s);
      continue;
    }
    char c = key[0];
    if (key.size() > 1) {
      // Of multi-byte keys only a two-byte one ending in the Ctrl-@ scan code is taken, as
      // character 0; every other one beeps.
      if (key.size() != 2 || static_cast<unsigned char>(key[1]) != platform::scan::kCtrlAt) {
        beep(s);
        continue;
      }
      c = 0;
    }
    const auto code = static_cast<unsigned char>(c);
    // Control characters other than ESC are echoed as code + 64 in the highlight colour, so code 1
    // shows as 'A'.
    if (code > 31 || c == ESC) {
      s.console().put(code);
    } else {
      setHighlightColours(s);
      s.console().put(static_cast<uint8_t>(code + 64));
      setNormalColours(s);
    }
    answer.push_back(s.applied.isCrSubstitute(c) ? CR : c);
  }
}

}  // namespace core
