// The joining points of later features, each doing the least that keeps the
// program whole until its feature lands.
#include "core/hooks.h"

#include <algorithm>

#include "core/loop.h"
#include "core/session.h"
#include "core/text.h"

namespace core {

void ibm3101Receive(Session& s, std::string_view block) {
  std::string shown(block);
  std::erase(shown, LF);
  std::erase(shown, static_cast<char>(127));
  showText(s, shown);
}

LoopStep altKeyEditor(Session& s) {
  s.state.altKeyEditing = false;
  return LoopStep::start;
}

void loadFunctionKeys(Session& s) { (void)s; }

}  // namespace core
