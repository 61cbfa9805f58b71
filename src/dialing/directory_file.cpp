// The directory file's records and its image.
#include "dialing/directory_file.h"

#include <algorithm>
#include <cstdint>

#include "core/state.h"
#include "platform/error.h"
#include "platform/files/file_system.h"

namespace dialing {

namespace {

// Field offsets and widths of the record layout.
struct Field {
  size_t at;
  size_t width;
};
// Fields lie end to end: name 0+24 = 24 starts phone, phone 24+36 = 60 starts phoneLength, and so
// on up to pacingLength 102+2 = 104 = kUsedBytes. Bytes 104-127 belong to no field.
constexpr Field kName{0, 24}, kPhone{24, 36}, kPhoneLength{60, 2}, kBaud{62, 4}, kParity{66, 1},
    kDataBits{67, 1}, kStopBits{68, 1}, kEcho{69, 1}, kMessages{70, 1}, kStripCount{71, 2},
    kStripString{73, 26}, kPacing{99, 3}, kPacingLength{102, 2};
constexpr size_t kUsedBytes = 104;

// The bytes are copied as stored, padding included. The record must reach at + width, which
// entryFromRecord ensures by padding to 128 first.
std::string textAt(std::string_view r, Field f) { return std::string(r.substr(f.at, f.width)); }

// Little-endian, read as signed through int16_t. For example, bytes 0x0E,0x00 give 14 and bytes
// 0xFF,0xFF give -1.
int int16At(std::string_view r, Field f) {
  const auto lo = static_cast<unsigned char>(r[f.at]);
  const auto hi = static_cast<unsigned char>(r[f.at + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

// The text is cut or padded to exactly the field width, so the record stays 128 bytes.
void putText(std::string& r, Field f, std::string_view text, char pad = ' ') {
  r.replace(f.at, f.width, leftIn(text, f.width, pad));
}

// The value is clamped to the int16 range before it is split. For example, 40000 becomes 32767 and
// is stored as 0xFF,0x7F.
void putInt16(std::string& r, Field f, int v) {
  const auto u = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -32768, 32767)));
  r[f.at] = static_cast<char>(u & 0xFF);
  r[f.at + 1] = static_cast<char>(u >> 8);
}

}  // namespace

// For example, "ab" in 4 gives "ab  ", and "abcdef" in 4 gives "abcd".
std::string leftIn(std::string_view text, size_t width, char pad) {
  std::string out(text.substr(0, std::min(width, text.size())));
  out.resize(width, pad);
  return out;
}

// For example, "7" in 3 gives "  7", and "12345" in 3 keeps the tail, "345".
std::string rightIn(std::string_view text, size_t width, char pad) {
  if (text.size() >= width) return std::string(text.substr(text.size() - width));
  return std::string(width - text.size(), pad) + std::string(text);
}

std::string DirectoryEntry::number() const {
  // The clamp keeps a negative or oversized phoneLength from a damaged record inside 0-36. A phone
  // shorter than n is returned whole.
  const size_t n = static_cast<size_t>(std::clamp(phoneLength, 0, static_cast<int>(kPhone.width)));
  return phone.size() >= n ? phone.substr(phone.size() - n) : phone;
}

// For example, "555-1234" gives 28 blanks and then the number, with phoneLength 8. A 40-character
// text keeps its last 36 characters, and phoneLength becomes 36.
void DirectoryEntry::setNumber(std::string_view text) {
  phone = rightIn(text, kPhone.width);
  phoneLength = static_cast<int>(std::min(text.size(), kPhone.width));
}

DirectoryEntry entryFromRecord(std::string_view record) {
  // A short record is padded with NULs to 128 bytes, so every field read below stays in range.
  std::string r(record.substr(0, std::min<size_t>(record.size(), kRecordLength)));
  r.resize(kRecordLength, '\0');
  DirectoryEntry e;
  e.name = textAt(r, kName);
  e.phone = textAt(r, kPhone);
  e.phoneLength = int16At(r, kPhoneLength);
  e.baud = textAt(r, kBaud);
  e.parity = textAt(r, kParity);
  e.dataBits = textAt(r, kDataBits);
  e.stopBits = textAt(r, kStopBits);
  e.echo = textAt(r, kEcho);
  e.messages = textAt(r, kMessages);
  e.stripPairCount = int16At(r, kStripCount);
  e.stripString = textAt(r, kStripString);
  e.pacing = textAt(r, kPacing);
  e.pacingLength = int16At(r, kPacingLength);
  return e;
}

std::string recordOf(const DirectoryEntry& e) {
  // The record starts as 128 blanks, so the unused bytes 104-127 are written as blanks. Phone and
  // baud are right-justified, and the strip string is padded with '/'.
  std::string r(kRecordLength, ' ');
  putText(r, kName, e.name);
  r.replace(kPhone.at, kPhone.width, rightIn(e.phone, kPhone.width));
  putInt16(r, kPhoneLength, e.phoneLength);
  r.replace(kBaud.at, kBaud.width, rightIn(e.baud, kBaud.width));
  putText(r, kParity, e.parity);
  putText(r, kDataBits, e.dataBits);
  putText(r, kStopBits, e.stopBits);
  putText(r, kEcho, e.echo);
  putText(r, kMessages, e.messages);
  putInt16(r, kStripCount, e.stripPairCount);
  putText(r, kStripString, e.stripString, '/');
  putText(r, kPacing, e.pacing);
  putInt16(r, kPacingLength, e.pacingLength);
  static_assert(kPacingLength.at + kPacingLength.width == kUsedBytes);
  return r;
}

DirectoryEntry emptyEntry() {
  DirectoryEntry e;
  e.name = std::string(24, '-');
  // phoneLength becomes 14, the length of the dash placeholder.
  e.setNumber("- --- --- ----");
  e.baud = " 300";
  e.parity = "E";
  e.dataBits = "7";
  e.stopBits = "1";
  e.echo = "N";
  e.messages = "N";
  e.stripPairCount = 0;
  e.stripString = std::string(26, '/');
  e.pacing = "   ";
  e.pacingLength = 0;
  return e;
}

DirectoryEntry markerEntry() {
  DirectoryEntry e;
  e.name = leftIn(core::kMarker, 24);
  e.phone = std::string(36, ' ');
  e.baud = "    ";
  e.parity = e.dataBits = e.stopBits = e.echo = e.messages = " ";
  e.stripString = std::string(26, ' ');
  e.pacing = "   ";
  return e;
}

DirectoryEntry headerEntry(std::string_view text) {
  DirectoryEntry e = markerEntry();
  e.setNumber(text);
  return e;
}

void DirectoryFile::load(platform::FileSystem& files) {
  // The image and the note are reset first, so a second load keeps nothing from the first.
  records_.fill(std::string());
  unusable_.clear();
  const platform::PathKind kind = files.kind(core::kDirectoryFileName);
  existed_ = kind == platform::PathKind::regular;
  if (kind == platform::PathKind::directory || kind == platform::PathKind::other) {
    unusable_ = "*** quendix.dir is not a regular file; the directory is not saved.";
    return;
  }
  if (!existed_) return;
  std::string all;
  try {
    std::unique_ptr<platform::InputFile> in = files.openInput(core::kDirectoryFileName);
    // Reading goes on until 8192 bytes or an empty read. Records past the end read as NULs, so a
    // short or missing file fails valid().
    while (all.size() < static_cast<size_t>(kRecordLength * kRecordCount)) {
      std::string chunk = in->readBytes(static_cast<size_t>(kRecordLength * kRecordCount) - all.size());
      if (chunk.empty()) break;
      all += chunk;
    }
    in->close();
  } catch (const platform::PlatformError& e) {
    // Never written over: what it holds may still be someone's directory.
    unusable_ = "*** quendix.dir could not be read (" + std::string(platform::errorText(e.code())) +
                "); the directory is not saved.";
    // An unreadable file is never renamed by keepDamaged, and the note stops trySave from writing
    // it.
    existed_ = false;
    return;
  }
  // An empty regular file counts as missing, so there is nothing to keep.
  existed_ = !all.empty();
  for (size_t i = 0; i < records_.size(); ++i) {
    const size_t at = i * kRecordLength;
    std::string r = at < all.size() ? all.substr(at, kRecordLength) : std::string();
    r.resize(kRecordLength, '\0');
    records_[i] = r;
  }
}

// rfind from position 0 is a starts-with test.
bool DirectoryFile::valid() const { return records_[0].rfind(core::kMarker, 0) == 0; }

bool DirectoryFile::keepDamaged(platform::FileSystem& files) {
  // Only a file that existed, lacks the marker and may be written gets renamed.
  if (!existed_ || valid() || !unusable_.empty()) return false;
  try {
    // An older backup is removed first, so the rename finds the name free.
    if (files.exists(kDirectoryBackupName)) files.remove(kDirectoryBackupName);
    files.rename(core::kDirectoryFileName, kDirectoryBackupName);
  } catch (const platform::PlatformError& e) {
    // Not kept, so not replaced either.
    unusable_ = "*** quendix.dir could not be kept as quendix.dbk (" +
                std::string(platform::errorText(e.code())) + "); the directory is not saved.";
    return false;
  }
  // The name is now free, so a later keepDamaged call does nothing.
  existed_ = false;
  return true;
}

void DirectoryFile::initialise(std::string_view dialCommand, std::string_view plus, std::string_view minus,
                               int first, int last) {
  setRecord(1, markerEntry());
  setRecord(kDialCommandRecord, headerEntry(dialCommand));
  setRecord(kPlusRecord, headerEntry(plus));
  setRecord(kMinusRecord, headerEntry(minus));
  // The range is held within 1-60, and first > last writes no entries. For example, clearEntries
  // turns a "from" below 1 into 61, so only records 1-4 are rewritten.
  for (int n = std::max(first, 1); n <= std::min(last, kEntryCount); ++n)
    setRecord(n + kHeaderRecords, emptyEntry());
}

std::string DirectoryFile::bytes() const {
  std::string all;
  // Each record is padded with NULs to 128 bytes, so the image is always 64 × 128 = 8192 bytes.
  for (const std::string& r : records_) all += leftIn(r, kRecordLength, '\0');
  return all;
}

void DirectoryFile::save(platform::FileSystem& files) const {
  files.replaceFile(core::kDirectoryFileName, bytes());
}

std::string DirectoryFile::trySave(platform::FileSystem& files) const {
  // A file marked unusable is never touched. Only disk-full errors propagate; any other platform
  // error becomes the returned note.
  if (!unusable_.empty()) return unusable_;
  try {
    save(files);
  } catch (const platform::PlatformError& e) {
    if (e.code() == platform::err::kDiskFull) throw;
    return "*** quendix.dir could not be written (" + std::string(platform::errorText(e.code())) +
           "); not saved.";
  }
  return {};
}

}  // namespace dialing
