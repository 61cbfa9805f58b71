// The function-key file's records and its atomic rewrite.
#include "keys/key_file.h"

#include <cstdint>

#include "core/state.h"
#include "platform/error.h"
#include "platform/files/file_system.h"

namespace keys {

namespace {

constexpr size_t kTextBytes = kMaxKeyLength;  // bytes 0-125 of a key record
constexpr size_t kMarkerLength = 10;

}  // namespace

std::string headerRecord() {
  std::string rec(core::kMarker);
  rec.resize(kRecordLength, ' ');
  return rec;
}

std::string keyRecord(std::string_view text) {
  std::string rec(text.substr(0, kTextBytes));
  const auto length = static_cast<unsigned>(rec.size());
  rec.resize(kTextBytes, ' ');
  rec.push_back(static_cast<char>(length & 0xFF));
  rec.push_back(static_cast<char>((length >> 8) & 0xFF));
  return rec;
}

bool validHeader(std::string_view record) { return record.substr(0, kMarkerLength) == core::kMarker; }

std::string keyOfRecord(std::string_view record) {
  if (record.size() < static_cast<size_t>(kRecordLength)) return {};
  const auto lo = static_cast<unsigned char>(record[kTextBytes]);
  const auto hi = static_cast<unsigned char>(record[kTextBytes + 1]);
  const auto length = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
  if (length < 1 || length > kMaxKeyLength) return {};
  return std::string(record.substr(0, static_cast<size_t>(length)));
}

std::string blankKeyFile() {
  std::string image = headerRecord();
  for (int n = 1; n <= kKeyCount; ++n) image += keyRecord({});
  return image;
}

std::string_view recordOf(std::string_view image, int n) {
  return image.substr(static_cast<size_t>(n - 1) * kRecordLength, kRecordLength);
}

std::string withKey(std::string image, int index, std::string_view text) {
  image.replace(static_cast<size_t>(index) * kRecordLength, kRecordLength, keyRecord(text));
  return image;
}

std::optional<std::string> readKeyFile(platform::FileSystem& fs) {
  if (!fs.exists(core::kKeyFileName)) return std::nullopt;
  // Read only: a file the user made read-only is still a good key file.
  auto file = fs.openInput(core::kKeyFileName);
  std::string bytes;
  while (bytes.size() < static_cast<size_t>(kKeyFileSize)) {
    std::string chunk = file->readBytes(static_cast<size_t>(kKeyFileSize) - bytes.size());
    if (chunk.empty()) break;
    bytes += chunk;
  }
  file->close();
  std::string image;
  image.reserve(kKeyFileSize);
  for (int n = 1; n <= kRecordCount; ++n) {
    const size_t at = static_cast<size_t>(n - 1) * kRecordLength;
    if (at < bytes.size()) {
      // A record the file holds only part of reads as if padded with NULs.
      std::string rec = bytes.substr(at, kRecordLength);
      rec.resize(kRecordLength, '\0');
      image += rec;
    } else {
      // A record the file does not reach is an empty key (blanks, length 0).
      image += n == 1 ? std::string(kRecordLength, '\0') : keyRecord({});
    }
  }
  return image;
}

void writeKeyFile(platform::FileSystem& fs, std::string_view image) {
  auto out = fs.openOutput(core::kKeyFileName, true);
  for (int n = 1; n <= kRecordCount; ++n) out->write(recordOf(image, n));
  out->closeWithoutMark();
}

KeyFileState openKeyFile(platform::FileSystem& fs) {
  KeyFileState out;
  std::optional<std::string> image = readKeyFile(fs);
  if (image && validHeader(recordOf(*image, 1))) {
    out.image = std::move(*image);
    return out;
  }
  out.image = blankKeyFile();
  try {
    if (image && fs.size(core::kKeyFileName) > 0) {
      // A foreign or damaged file may still hold someone's strings: keep it
      // (and when it cannot be kept, it is not replaced either).
      if (fs.exists(kKeyBackupName)) fs.remove(kKeyBackupName);
      fs.rename(core::kKeyFileName, kKeyBackupName);
      out.keptDamaged = true;
    }
    writeKeyFile(fs, out.image);
  } catch (const platform::PlatformError& e) {
    out.notWritten = e.code();
  }
  return out;
}

}  // namespace keys
