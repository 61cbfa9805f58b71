// The scrollback: the lines that left the top of the screen's scrolling
// window, with their colours, kept for the user to review.
//
// Data model: a ring of whole rows (80 cells, a character and its attribute
// each, as the screen model holds them) of a fixed capacity.  Its storage is
// reserved once when the capacity is set and never grows: a line takes
// kBytesPerLine bytes (160), so the default 10,000 lines take 1.6 MB and the
// most, kMaxLines, 160 MB.  Past the capacity the oldest line gives way to
// the newest.  A capacity of 0 keeps nothing (the screen then pays one test
// per scrolled line).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/console/cell.h"

namespace platform {

class Scrollback {
 public:
  using Row = std::array<Cell, kCols>;

  static constexpr int kDefaultLines = 10000;
  static constexpr int kMaxLines = 1000000;
  static constexpr size_t kBytesPerLine = sizeof(Row);

  // Sets how many lines are kept (0-kMaxLines, clamped); a new capacity
  // forgets what was kept, the same one keeps it.
  void setCapacity(int lines);
  int capacity() const { return capacity_; }
  // Lines kept now (at most the capacity).
  int size() const { return static_cast<int>(rows_.size()); }
  // Lines kept since the capacity was set, the ones given way included.
  uint64_t total() const { return total_; }

  // Keeps one row of 80 cells as the newest line; nothing when the capacity is 0.
  void push(const Cell* row) {
    if (capacity_ == 0) return;
    ++total_;
    if (rows_.size() < static_cast<size_t>(capacity_)) {
      rows_.emplace_back();
      std::copy(row, row + kCols, rows_.back().begin());
      return;
    }
    std::copy(row, row + kCols, rows_[oldest_].begin());
    oldest_ = oldest_ + 1 == rows_.size() ? 0 : oldest_ + 1;
  }

  // Line i, 0 the oldest kept, size() - 1 the newest.
  const Row& line(int i) const { return rows_[(oldest_ + static_cast<size_t>(i)) % rows_.size()]; }

  // The memory the lines are stored in: capacity x kBytesPerLine, whatever was kept.
  size_t storageBytes() const { return rows_.capacity() * sizeof(Row); }

 private:
  std::vector<Row> rows_;
  size_t oldest_ = 0;  // where the oldest line is once the ring is full
  int capacity_ = 0;
  uint64_t total_ = 0;
};

// The scrollback's size a QUENDIX_SCROLLBACK value (or --scrollback) names:
// unset or "" the default, otherwise a decimal number of lines 0 to
// Scrollback::kMaxLines (0 keeps none); nullopt for anything else.
inline std::optional<int> parseScrollbackLines(std::string_view value) {
  if (value.empty()) return Scrollback::kDefaultLines;
  if (value.size() > 7) return std::nullopt;
  int n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > Scrollback::kMaxLines) return std::nullopt;
  return n;
}

}  // namespace platform
