// The function-key file quendix.key: 41 records of 128 bytes, 5248 bytes in
// all.  Record 1 is the header: the marker "INITIALIII" padded with blanks to
// 128 bytes.  Record n + 1 holds key n (1-40): its string left-justified and
// padded with blanks to 126 bytes, then the string's length as a signed
// 16-bit little-endian integer (0-126).  A length of 0, or one outside 0-126
// (a damaged record), is an empty key.
//
// The file is handled as a whole image in memory: it is read record by
// record, and every change rewrites all 5248 bytes atomically (a temporary
// file, flushed, renamed over the old one), so a crash or a full disk leaves
// either the old file or the new one.  A file whose header is not the marker
// (foreign or damaged) is kept as quendix.kbk before a fresh file replaces it.
// The file is opened for reading only to be read, so a read-only file works.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {
class FileSystem;
}

namespace keys {

inline constexpr int kKeyCount = 40;
inline constexpr int kRecordLength = 128;
inline constexpr int kRecordCount = kKeyCount + 1;
inline constexpr int kKeyFileSize = kRecordLength * kRecordCount;  // 5248
inline constexpr int kMaxKeyLength = 126;
inline constexpr const char* kKeyBackupName = "quendix.kbk";

// ---- pure pieces: records and images ----

// Record 1: the marker padded with blanks to 128 bytes.
std::string headerRecord();
// A key's record: the string padded with blanks to 126 bytes and its length (cut to 126).
std::string keyRecord(std::string_view text);
// True when the first 10 bytes of a header record are the marker.
bool validHeader(std::string_view record);
// The key a record holds: its first L bytes for a length L of 1-126, otherwise empty.
std::string keyOfRecord(std::string_view record);
// A freshly initialised file: the header and 40 empty keys.
std::string blankKeyFile();
// Record n (1-41) of an image of the whole file.
std::string_view recordOf(std::string_view image, int n);
// The image with key `index` (1-40) set to `text`.
std::string withKey(std::string image, int index, std::string_view text);

// ---- the file ----

// The file's image, or nothing when the file does not exist.  Records past
// the end of a short file read as empty keys.  Throws PlatformError.
std::optional<std::string> readKeyFile(platform::FileSystem& fs);
// Replaces the whole file atomically by `image`.  Throws PlatformError; the
// old file is then left as it was.
void writeKeyFile(platform::FileSystem& fs, std::string_view image);
// What opening the key file gave: the image to use and what was done on disk.
struct KeyFileState {
  std::string image;         // the forty keys (a fresh image when the file was missing or foreign)
  bool keptDamaged = false;  // a file with another header was kept as quendix.kbk
  int notWritten = 0;        // the error code when the fresh file could not be written, else 0
};
// The file's image once it is valid: a missing file is created with 40 empty
// keys; a file with another header is first kept as quendix.kbk (replacing
// an older copy) and then initialised.  A file that is valid is only read
// (it may be read-only).  When the fresh file cannot be written (or the
// foreign one cannot be kept, in which case it is left as it is), the fresh
// image comes back with the failure's code: the keys are usable, only not
// saved.  Throws PlatformError when an existing file cannot be read.
KeyFileState openKeyFile(platform::FileSystem& fs);

}  // namespace keys
