// libFuzzer target for the YMODEM / XMODEM-CRC protocol core.  The input is
// a script: its first byte chooses the receiver (batch or one file); then
// each step is an operation byte and its arguments: raw bytes from the
// sender, a time-out, or a well-formed block (block 0 with a fuzzed header,
// or a data block with a fuzzed number, size and check kind) that may be
// damaged in one byte.  The same script also drives the sender as its
// receiver's answers.  Checks that nothing crashes and that:
//  - a file's data never goes past the length its block 0 gave;
//  - data and a file's end come only inside a file, nothing after the end;
//  - what either machine sends for one input stays bounded (no answer storms).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "transfer/ymodem_protocol.h"

using namespace transfer::ymodem;
using transfer::CheckKind;

namespace {

class Script {
 public:
  Script(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool done() const { return p_ >= end_; }
  uint8_t byte() { return done() ? 0 : *p_++; }
  std::string bytes(size_t n) {
    const size_t k = std::min(n, static_cast<size_t>(end_ - p_));
    std::string out(reinterpret_cast<const char*>(p_), k);
    p_ += k;
    return out;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// The longest answer one character of input may bring: a block and the cancel.
constexpr size_t kMaxAnswer = 1029 + 32;

void checkReceiver(Receiver& r, size_t inputSize, bool batch, bool& inFile, bool& ended,
                   std::optional<uint64_t>& left) {
  // At most two answers (ACK and C) for a character that came, and the cancel.
  if (r.takeOutput().size() > 2 * inputSize + 2 + kCancel.size()) std::abort();
  for (const Event& e : r.takeEvents()) {
    if (ended) std::abort();
    switch (e.kind) {
      case Event::Kind::fileStart:
        if (inFile) std::abort();
        inFile = true;
        left = e.header.length;
        break;
      case Event::Kind::data:
        if (!inFile) std::abort();
        if (left) {
          if (e.text.size() > *left) std::abort();
          *left -= e.text.size();
        }
        break;
      case Event::Kind::fileEnd:
        if (!inFile) std::abort();
        inFile = false;
        break;
      case Event::Kind::batchEnd:
      case Event::Kind::failed:
        if (!batch && e.kind == Event::Kind::batchEnd && inFile) std::abort();
        ended = true;
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Script script(data, size);
  const uint8_t mode = script.byte();
  const bool batch = mode & 1;
  Receiver r(batch);
  r.start();
  // The sender reads a file of fuzzed length filled with a pattern.
  const uint64_t fileLength = (mode >> 1) * 97u;
  uint64_t offset = 0;
  int filesLeft = batch ? 2 : 1;
  auto nextFile = [&]() -> std::optional<SendFile> {
    if (filesLeft-- <= 0) return std::nullopt;
    offset = 0;
    return SendFile{"F", fileLength};
  };
  auto read = [&](size_t n) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(n, fileLength - offset));
    offset += k;
    return std::string(k, 'x');
  };
  if (!batch) nextFile();
  Sender s(batch, nextFile, read);

  bool inFile = false, ended = false;
  std::optional<uint64_t> left;
  long blockNumber = 0;
  for (int steps = 0; steps < 512 && !script.done(); ++steps) {
    const uint8_t op = script.byte();
    std::string input;
    switch (op % 6) {
      case 0:
        input = script.bytes(script.byte());
        break;
      case 1:
        r.onTimeout();
        s.onTimeout();
        break;
      case 2: {  // block 0 with a fuzzed header
        const std::string header = script.bytes(script.byte() * 5u);
        input = frameData(0, header, header.size() > 128 ? 1024 : 128, CheckKind::crc16, '\0');
        break;
      }
      default: {  // a data block, in sequence or not
        const uint8_t how = script.byte();
        if (how & 1) ++blockNumber;
        const size_t blockSize = how & 2 ? kLongData : kShortData;
        const CheckKind kind = how & 4 ? CheckKind::checksum : CheckKind::crc16;
        input = frameData(how & 8 ? blockNumber : how, script.bytes(blockSize), blockSize, kind);
        if (how & 16) {
          const uint8_t at = script.byte();
          input[at % input.size()] = static_cast<char>(input[at % input.size()] ^ script.byte());
        }
        break;
      }
    }
    const std::string answers = input.substr(0, 8);
    if (!input.empty()) {
      r.onBytes(input);
      // The same bytes as the receiver's answers to the sender.
      s.onBytes(answers);
    }
    checkReceiver(r, input.size(), batch, inFile, ended, left);
    if (s.takeOutput().size() > kMaxAnswer * std::max<size_t>(1, answers.size())) std::abort();
    s.takeEvents();
    if (r.timeoutMs() <= 0 || s.timeoutMs() <= 0) std::abort();
  }
  // Block 0 read alone, on whatever is left.
  const std::string rest = script.bytes(1024);
  if (const std::optional<FileHeader> h = parseBlockZero(rest); h && h->name.size() > rest.size())
    std::abort();
  return 0;
}
