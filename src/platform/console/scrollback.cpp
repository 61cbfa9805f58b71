// The scrollback's ring (see scrollback.h).
#include "platform/console/scrollback.h"

namespace platform {

void Scrollback::setCapacity(int lines) {
  lines = std::clamp(lines, 0, kMaxLines);
  if (lines == capacity_) return;
  std::vector<Row> fresh;
  fresh.reserve(static_cast<size_t>(lines));  // the one allocation: push never grows it
  rows_.swap(fresh);
  oldest_ = 0;
  capacity_ = lines;
  total_ = 0;
}

}  // namespace platform
