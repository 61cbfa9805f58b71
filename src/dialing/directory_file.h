// The dialing directory file quendix.dir: its records, its first-use
// content and its whole-file, atomic rewriting.
//
// Data model: 64 records of 128 bytes, numbered from 1 (8192 bytes).
// Record 1 is the marker ("INITIALIII" in `name`), records 2-4 hold the
// dialing command and the "+#" and "-#" strings (right-justified in `phone`,
// their length in `phoneLength`), and entry n (1-60) is record n + 4.  Every
// record has the DirectoryEntry layout:
//   0 name (24, left-justified, blank-padded)      24 phone (36, right-justified)
//  60 phoneLength (int16)    62 baud (4, right-justified)   66 parity   67 dataBits
//  68 stopBits   69 echo ("Y"/"N")   70 messages ("Y"/"N")   71 stripPairCount (int16)
//  73 stripString (26, padded with "/")   99 pacing (3, blank-padded)
// 102 pacingLength (int16)   104-127 not used (written as blanks)
// Integers are signed 16-bit little-endian.
//
// The file is held as a whole image while the directory is open; every
// confirmed change rewrites the whole file through a temporary file that is
// flushed and renamed over it, so a crash or a full disk leaves either the
// old or the new file, never a torn one.  A file whose first record lacks
// the marker is kept as quendix.dbk before it is initialised again.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace platform {
class FileSystem;
}

namespace dialing {

inline constexpr int kRecordLength = 128;
inline constexpr int kRecordCount = 64;
inline constexpr int kEntryCount = 60;
inline constexpr int kHeaderRecords = 4;
inline constexpr const char* kDirectoryBackupName = "quendix.dbk";
// Records 2-4: the dialing command and the two long-distance strings.
inline constexpr int kDialCommandRecord = 2;
inline constexpr int kPlusRecord = 3;
inline constexpr int kMinusRecord = 4;
inline constexpr const char* kDefaultDialCommand = "ATDT";

// One 128-byte record, its fields as stored (texts keep their padding).
struct DirectoryEntry {
  std::string name;         // 24
  std::string phone;        // 36
  int phoneLength = 0;      // 0-36
  std::string baud;         // 4
  std::string parity;       // 1
  std::string dataBits;     // 1
  std::string stopBits;     // 1
  std::string echo;         // 1
  std::string messages;     // 1
  int stripPairCount = 0;   // 0-3
  std::string stripString;  // 26
  std::string pacing;       // 3
  int pacingLength = 0;     // 0-3
  bool operator==(const DirectoryEntry&) const = default;

  // The number: the last phoneLength characters of phone (held within 0-36).
  std::string number() const;
  // Sets phone (right-justified, the last 36 characters kept) and phoneLength.
  void setNumber(std::string_view text);
};

// Reads a record (shorter ones read as if padded with NULs).
DirectoryEntry entryFromRecord(std::string_view record);
// The 128 bytes of an entry, padded to the layout's widths.
std::string recordOf(const DirectoryEntry& e);

// The empty entry of a new file and of "clear".
DirectoryEntry emptyEntry();
// Record 1: the marker in name, other texts blank, integers 0.
DirectoryEntry markerEntry();
// Records 2-4: the marker record with `text` as its number.
DirectoryEntry headerEntry(std::string_view text);

// Left-justifies (or cuts) text to `width` with `pad`.
std::string leftIn(std::string_view text, size_t width, char pad = ' ');
// Right-justifies text in `width` columns; only its last `width` characters when longer.
std::string rightIn(std::string_view text, size_t width, char pad = ' ');

// The directory file's image.
class DirectoryFile {
 public:
  // Reads quendix.dir (a missing file reads as all NULs); nothing is written.
  // A name taken by a directory, a FIFO or a device, and a file that cannot
  // be read, read as missing and are never written (see trySave).
  void load(platform::FileSystem& files);
  // True when record 1 starts with the marker.
  bool valid() const;
  // Keeps a file that exists but lacks the marker as quendix.dbk (replacing
  // an older backup); true when it did.  Nothing happens for a missing or
  // empty file.  A file that cannot be kept is left as it is and not saved over.
  bool keepDamaged(platform::FileSystem& files);

  DirectoryEntry record(int n) const { return entryFromRecord(records_.at(static_cast<size_t>(n - 1))); }
  // Entry 1-60.
  DirectoryEntry entry(int n) const { return record(n + kHeaderRecords); }
  // The text held in record 2, 3 or 4.
  std::string headerText(int n) const { return record(n).number(); }

  // Changes the image; save() writes it.
  void setRecord(int n, const DirectoryEntry& e) { records_.at(static_cast<size_t>(n - 1)) = recordOf(e); }
  // Marker, the three header strings and empty entries first..last (none when first > last).
  void initialise(std::string_view dialCommand, std::string_view plus, std::string_view minus, int first,
                  int last);

  // The whole file, 8192 bytes.
  std::string bytes() const;
  // Rewrites quendix.dir whole and atomically.  Throws PlatformError.
  void save(platform::FileSystem& files) const;
  // Saves unless the file must not be written; "" when saved, else the note
  // that says why not (the file on disk is left as it was).  A full disk
  // still throws (it has its own rule).
  std::string trySave(platform::FileSystem& files) const;

 private:
  std::array<std::string, kRecordCount> records_{};
  bool existed_ = false;
  std::string unusable_;  // why the file is never written (empty: it may be)
};

}  // namespace dialing
