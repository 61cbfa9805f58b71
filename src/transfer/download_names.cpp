// Safe names for downloads (see download_names.h).
#include "transfer/download_names.h"

#include "platform/error.h"
#include "platform/files/file_system.h"

namespace transfer {

namespace {

// The highest suffix tried: taken names get ".1" to ".999", and openDownloadTarget makes at most
// 1000 attempts to create a file.
constexpr int kMaxSuffix = 999;

// Control characters, DEL and the listed punctuation are unsafe; bytes 0x80 and above pass
// unchanged.
bool unsafeChar(unsigned char c) {
  return c < 0x20 || c == 0x7F ||
         std::string_view(":*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

// Cuts a name to the longest kept, keeping a short extension.
std::string cut(std::string name) {
  if (name.size() <= kMaxDownloadName) return name;
  const size_t dot = name.rfind('.');
  // An extension is kept only if the dot is not the first character and the extension, dot
  // included, is at most 16 characters long; the stem is then shortened to make room for it.
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= 16) {
    const std::string ext = name.substr(dot);
    return name.substr(0, kMaxDownloadName - ext.size()) + ext;
  }
  return name.substr(0, kMaxDownloadName);
}

std::string quoted(std::string_view offered) {
  std::string out = "\"";
  // This is for display only: at most 60 characters are shown, unsafe ones as '?', though ':'
  // still shows as itself.
  for (unsigned char c : offered.substr(0, 60)) out += unsafeChar(c) && c != ':' ? '?' : static_cast<char>(c);
  if (offered.size() > 60) out += "...";
  return out + "\"";
}

}  // namespace

SafeName safeDownloadName(std::string_view offered) {
  std::string_view last = offered;
  // Only the part after the last '/' or '\' is kept, so "a/b\c.txt" becomes "c.txt".
  if (const size_t sep = last.find_last_of("/\\"); sep != std::string_view::npos) last = last.substr(sep + 1);
  std::string name;
  for (unsigned char c : last) name += unsafeChar(c) ? '_' : static_cast<char>(c);
  // Leading and then trailing dots and spaces are dropped, so a name made only of them ends up
  // empty and takes the fallback name.
  const size_t first = name.find_first_not_of(". ");
  name = first == std::string::npos ? std::string() : name.substr(first);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.empty()) name = std::string(kFallbackDownloadName);
  name = cut(std::move(name));
  SafeName out{name, ""};
  // A reason is given whenever the result differs from the offer, even if only the length cut
  // changed it.
  if (name != offered) out.reason = offered.empty() ? "no name offered" : "unsafe name " + quoted(offered);
  return out;
}

DownloadTarget chooseDownloadTarget(platform::FileSystem& fs, char drive, std::string_view offered,
                                    std::optional<uint64_t> offeredLength, bool recoveryOffered) {
  const SafeName safe = safeDownloadName(offered);
  DownloadTarget t;
  uint64_t size = 0;
  const platform::PathKind kind = fs.downloadKind(drive, safe.name, &size);
  if (kind == platform::PathKind::missing) {
    t.name = safe.name;
    if (!safe.reason.empty()) t.notice = safe.reason + ": saved as " + t.name;
    return t;
  }
  // A download resumes only into an existing regular file, with recovery offered, and only if the
  // offered length is unknown or larger than the file; for example, 1000 bytes on disk with 4000
  // offered resumes at 1000.
  if (kind == platform::PathKind::regular && recoveryOffered && (!offeredLength || size < *offeredLength)) {
    t.kind = DownloadTarget::Kind::resume;
    t.name = safe.name;
    t.resumeAt = size;
    t.notice = t.name + " exists: resuming at " + std::to_string(size) + " bytes";
    return t;
  }
  for (int n = 1; n <= kMaxSuffix; ++n) {
    // The ".n" suffix survives the cut as a short extension.
    std::string candidate = cut(safe.name + "." + std::to_string(n));
    if (fs.downloadKind(drive, candidate, nullptr) == platform::PathKind::missing) {
      t.name = std::move(candidate);
      t.notice = (safe.reason.empty() ? safe.name + " exists" : safe.reason) + ": saved as " + t.name;
      return t;
    }
  }
  throw platform::PlatformError(platform::err::kFileAlreadyExists,
                                "every name for " + safe.name + " is taken");
}

std::unique_ptr<platform::OutputFile> openDownloadTarget(platform::FileSystem& fs, char drive,
                                                         DownloadTarget& target) {
  if (target.kind == DownloadTarget::Kind::resume) return fs.resumeDownload(drive, target.name);
  for (int tries = 0; tries <= kMaxSuffix; ++tries) {
    try {
      return fs.createDownload(drive, target.name);
    } catch (const platform::PlatformError& e) {
      if (e.code() != platform::err::kFileAlreadyExists) throw;
      // Taken meanwhile: the next free name.
      const DownloadTarget again = chooseDownloadTarget(fs, drive, target.name, std::nullopt, false);
      target.name = again.name;
      target.notice = again.notice;
    }
  }
  throw platform::PlatformError(platform::err::kFileAlreadyExists,
                                "every name for " + target.name + " is taken");
}

}  // namespace transfer
