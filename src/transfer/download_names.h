// Names of files a remote sends (ZMODEM, YMODEM): what the sender offers is
// untrusted, so only a safe last component is used, nothing existing is ever
// overwritten, and a crash-recovery offer may go on with a shorter file of
// the same name.
//
// `safeDownloadName` is pure; `chooseDownloadTarget` asks the file system
// what is there (in the current directory of the download drive) and never
// changes anything; `openDownloadTarget` creates or reopens the file, trying
// the next free name when another program took the chosen one meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class FileSystem;
class OutputFile;
}  // namespace platform

namespace transfer {

// The longest name kept (bytes); a longer one is cut, its extension kept.
inline constexpr size_t kMaxDownloadName = 100;
// The name used when nothing usable is left of the offer.
inline constexpr std::string_view kFallbackDownloadName = "DOWNLOAD";

struct SafeName {
  std::string name;    // one plain component, never empty, ".", ".." or hidden
  std::string reason;  // why the offer was changed ("" when taken as it was)
  bool operator==(const SafeName&) const = default;
};

// The last path component of `offered` ('/' and '\' both separate); control
// characters, DEL and the characters shells and other systems treat specially
// (`:*?"<>|`) become '_'; leading dots and blanks and trailing dots and
// blanks are dropped; an empty remainder becomes DOWNLOAD.
SafeName safeDownloadName(std::string_view offered);

struct DownloadTarget {
  enum class Kind { fresh, resume };
  Kind kind = Kind::fresh;
  std::string name;       // the host name in the download directory
  uint64_t resumeAt = 0;  // resume: the bytes already there
  std::string notice;     // what the user is told ("" when nothing to say)
  bool operator==(const DownloadTarget&) const = default;
};

// Where the file offered as `offered` goes.  With `recoveryOffered` and a
// regular file of the safe name shorter than `offeredLength` (when known),
// the download resumes it; otherwise the first free name of NAME, NAME.1,
// NAME.2, ... (up to NAME.999; 58 when every one is taken).  The notice says
// when the name was changed and why.
DownloadTarget chooseDownloadTarget(platform::FileSystem& fs, char drive, std::string_view offered,
                                    std::optional<uint64_t> offeredLength, bool recoveryOffered);

// Opens the target: a fresh one is created (when its name was taken between
// the choice and now, the next free name is chosen and `target` updated), a
// resumed one reopened at its end.  Throws PlatformError as the file system does.
std::unique_ptr<platform::OutputFile> openDownloadTarget(platform::FileSystem& fs, char drive,
                                                         DownloadTarget& target);

}  // namespace transfer
