// Capitals and the integer-reading rule (see text.h).
#include "settings/text.h"

#include <climits>
#include <cmath>

namespace settings {

std::string toCapitals(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Clearing bit 0x20 turns a lower-case ASCII letter into its capital: 'q' (113) AND 95 gives
    // 81, 'Q'.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c & 95);
  }
  return out;
}

double readNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  double value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    // Each fraction digit is worth a tenth of the one before: "1.25" adds 0.2 and then 0.05 to 1.
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
      value += (text[i] - '0') * scale;
    }
  }
  return negative ? -value : value;
}

int readInteger(std::string_view text) {
  double v = std::round(readNumber(text));
  // The limits are checked on the double, before the cast, because converting an out-of-range
  // double to int is undefined; "1e99"-sized digit runs give INT_MAX.
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

int clampToInt16(int value) {
  // For example 40000 becomes 32767 and -40000 becomes -32768.
  if (value > 32767) return 32767;
  if (value < -32768) return -32768;
  return value;
}

}  // namespace settings
