// The decoder of PARMRK error marks (see error_marks.h).
#include "platform/serial/error_marks.h"

namespace platform::serial {

int ErrorMarkDecoder::decode(std::string_view in, std::string& out) {
  int errors = 0;
  for (char c : in) {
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
