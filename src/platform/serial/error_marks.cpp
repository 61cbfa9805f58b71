// The decoder of PARMRK error marks (see error_marks.h).
#include "platform/serial/error_marks.h"

namespace platform::serial {

int ErrorMarkDecoder::decode(std::string_view in, std::string& out) {
  int errors = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    if (state_ == State::kData) {
      // Plain data up to the next 0xFF goes over in one piece.
      const size_t mark = in.find('\xFF', i);
      const size_t end = mark == std::string_view::npos ? in.size() : mark;
      out.append(in.data() + i, end - i);
      if (end == in.size()) break;
      i = end;
    }
    const char c = in[i];
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::kData:
        if (byte == 0xFF)
          state_ = State::kAfterFF;
        else
          out += c;
        break;
      case State::kAfterFF:
        if (byte == 0xFF) {
          out += c;  // an escaped 0xFF data byte
          state_ = State::kData;
        } else if (byte == 0x00) {
          state_ = State::kAfterFF00;
        } else {
          // Not a mark the tty produces; keep both bytes rather than lose data.
          out += '\xFF';
          out += c;
          state_ = State::kData;
        }
        break;
      case State::kAfterFF00:
        ++errors;  // the marked character (or the 0 of a break) is dropped
        state_ = State::kData;
        break;
    }
  }
  return errors;
}

}  // namespace platform::serial
