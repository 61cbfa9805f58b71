// The failure every platform operation reports: a numeric code of the
// program's error table.  Program code catches it and hands the code to the
// error handler together with the place of the failure.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Error codes raised by platform operations (the numbers of the PC's error table).
namespace err {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kStringTooLong = 15;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadRecordNumber = 63;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kBufferOverflow = 69;
inline constexpr int kWriteProtected = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
}  // namespace err

// Thrown by a platform operation that failed; `code` is one of `err::`.
class PlatformError : public std::runtime_error {
 public:
  explicit PlatformError(int code, const std::string& detail = {})
      : std::runtime_error(detail.empty() ? "platform error " + std::to_string(code) : detail), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// The text of an error code ("Unprintable error" for codes without one).
const char* errorText(int code);

}  // namespace platform
