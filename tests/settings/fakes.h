// Small in-memory stand-ins for the file system and the printer, enough for
// the settings tests: files are byte strings in a map; reading follows the
// quoted-item rules of the settings format; closing an output file adds one
// Ctrl-Z and stores the file.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/files/file_system.h"
#include "platform/files/printer.h"

namespace settings_test {

using platform::PlatformError;

// Reads a file's bytes one item at a time. An item is either quoted text up to the closing quote
// or unquoted text up to a comma or CR, at most 255 characters, with zero bytes dropped.
// failAfter, -1 for never, makes the read of that item number fail.
class MemoryInput : public platform::InputFile {
 public:
  MemoryInput(std::string bytes, int failAfter) : bytes_(std::move(bytes)), failAfter_(failAfter) {
    // Everything from the first 0x1A on is ignored, so the end byte written at close is never read
    // as data.
    auto z = bytes_.find('\x1a');
    if (z != std::string::npos) bytes_.resize(z);
  }
  bool eof() override { return pos_ >= bytes_.size(); }
  std::string readItem() override {
    // items_ counts reads only when a failure is set. With failAfter 5 the sixth read throws, and
    // later reads go on normally.
    if (failAfter_ >= 0 && items_++ == failAfter_) throw PlatformError(platform::err::kDiskNotReady);
    while (pos_ < bytes_.size() && bytes_[pos_] == ' ') ++pos_;
    // Nothing but spaces left counts as the end of data.
    if (eof()) throw PlatformError(platform::err::kInputPastEnd);
    std::string item;
    auto add = [&](char c) {
      if (c != '\0') item += c;
    };
    if (bytes_[pos_] == '"') {
      ++pos_;
      while (pos_ < bytes_.size() && bytes_[pos_] != '"' && item.size() < 255) add(bytes_[pos_++]);
      if (pos_ < bytes_.size() && bytes_[pos_] == '"') ++pos_;
      while (pos_ < bytes_.size() && bytes_[pos_] == ' ') ++pos_;
      skipSeparator();
      return item;
    }
    // Leading spaces were skipped, but trailing spaces before the comma stay in the item.
    while (pos_ < bytes_.size() && bytes_[pos_] != ',' && bytes_[pos_] != '\r' && item.size() < 255)
      add(bytes_[pos_++]);
    skipSeparator();
    return item;
  }
  // Settings reading uses only readItem; these throw logic_error so any other use fails the test
  // loudly.
  std::string readLine() override { throw std::logic_error("not used"); }
  std::string readBytes(size_t) override { throw std::logic_error("not used"); }
  void close() override {}

 private:
  // Consumes one comma, or a CR with an optional LF after it. Any other character stays for the
  // next item, which is how "\"CON\"NECT\"" reads as "CON" followed by an item NECT" that ends at
  // the CR.
  void skipSeparator() {
    if (pos_ < bytes_.size() && bytes_[pos_] == ',') {
      ++pos_;
    } else if (pos_ < bytes_.size() && bytes_[pos_] == '\r') {
      ++pos_;
      if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
    }
  }
  std::string bytes_;
  size_t pos_ = 0;
  int failAfter_;
  int items_ = 0;
};

class MemoryFileSystem;

// Collects written bytes in memory and stores them only on close, so a failing write leaves the
// file system's map as it was. files_ refers to the map of the file system that opened it, which
// must outlive this object.
class MemoryOutput : public platform::OutputFile {
 public:
  MemoryOutput(std::map<std::string, std::string>& files, std::string name, int failWrite)
      : files_(files), name_(std::move(name)), failWrite_(failWrite) {}
  void write(std::string_view bytes) override {
    // failWrite_, taken when the file was opened, makes every write fail with that code.
    if (failWrite_) throw PlatformError(failWrite_);
    data_ += bytes;
  }
  // Overwrites any file of that name with the data plus one 0x1A, which is why written settings
  // files end with that byte.
  void close() override { files_[name_] = data_ + '\x1a'; }

 private:
  std::map<std::string, std::string>& files_;
  std::string name_;
  std::string data_;
  int failWrite_;
};

class MemoryFileSystem : public platform::FileSystem {
 public:
  std::map<std::string, std::string> files;
  int failOpenInput = 0;   // code thrown by openInput even when the file is there
  int failOpenOutput = 0;  // code thrown by openOutput
  int failWrite = 0;       // code thrown by every write
  int failItemAfter = -1;  // reading item number n (from 0) fails with 71
  std::vector<std::pair<std::string, bool>> outputsOpened;  // name, atomic

  // failItemAfter is copied into the reader when the file is opened, so it must be set before
  // loading starts.
  std::unique_ptr<platform::InputFile> openInput(std::string_view name) override {
    if (failOpenInput) throw PlatformError(failOpenInput);
    auto it = files.find(std::string(name));
    if (it == files.end()) throw PlatformError(platform::err::kFileNotFound);
    return std::make_unique<MemoryInput>(it->second, failItemAfter);
  }
  // Each open is logged with its atomic flag before any data exists, so tests see the attempt even
  // when the write then fails.
  std::unique_ptr<platform::OutputFile> openOutput(std::string_view name, bool atomic) override {
    if (failOpenOutput) throw PlatformError(failOpenOutput);
    outputsOpened.emplace_back(std::string(name), atomic);
    return std::make_unique<MemoryOutput>(files, std::string(name), failWrite);
  }
  std::unique_ptr<platform::OutputFile> openAppend(std::string_view) override {
    throw std::logic_error("not used");
  }
  std::unique_ptr<platform::RandomFile> openRandom(std::string_view, int) override {
    throw std::logic_error("not used");
  }
  bool exists(std::string_view name) override { return files.count(std::string(name)) != 0; }
  // Names taken by a directory, a FIFO or a device.
  std::map<std::string, platform::PathKind> notFiles;
  // Names in notFiles take precedence over the files map.
  platform::PathKind kind(std::string_view name) override {
    auto it = notFiles.find(std::string(name));
    if (it != notFiles.end()) return it->second;
    return exists(name) ? platform::PathKind::regular : platform::PathKind::missing;
  }
  // Throws std::out_of_range for a name not in the map.
  uint64_t size(std::string_view name) override { return files.at(std::string(name)).size(); }
  void remove(std::string_view name) override {
    if (!files.erase(std::string(name))) throw PlatformError(platform::err::kFileNotFound);
  }
  // Like DOS: renaming onto an existing name fails.
  void rename(std::string_view from, std::string_view to) override {
    // The file keeps its bytes under the new name, and a failure leaves both names untouched.
    auto it = files.find(std::string(from));
    if (it == files.end()) throw PlatformError(platform::err::kFileNotFound);
    if (files.count(std::string(to))) throw PlatformError(platform::err::kFileAlreadyExists);
    files[std::string(to)] = it->second;
    files.erase(it);
  }
  std::vector<platform::DirEntry> list(std::string_view) override { return {}; }
  int changeDirectory(std::string_view) override { return 0; }
  int currentDirectory(char, std::string& path) override {
    path.clear();
    return 0;
  }
  // A fixed 1 MiB, ample for any settings file.
  uint64_t freeBytes(char) override { return 1 << 20; }
  bool driveExists(char) override { return true; }
};

// A printer that records the widths it is given and can refuse them.
class RecordingPrinter : public platform::Printer {
 public:
  std::vector<std::pair<std::string, int>> widths;
  int failWidth = 0;
  void open(std::string_view) override {}
  bool isOpen() const override { return false; }
  void write(std::string_view) override {}
  void close() override {}
  // The width is recorded before the refusal is thrown, so a refused call still shows in widths.
  void setWidth(std::string_view device, int width) override {
    widths.emplace_back(std::string(device), width);
    if (failWidth) throw PlatformError(failWidth);
  }
};

}  // namespace settings_test
