// libFuzzer target for the ZMODEM core: the input is a script of steps that
// put raw bytes, well-formed or damaged headers and data subpackets, and
// silences into a receiver (answering every offer) and a sender (with a file
// offered).  Checks that nothing crashes, that the receiver never delivers
// more data than it was fed nor lets its position drift from what it
// delivered, and that answers stay proportionate to the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transfer/zmodem_protocol.h"

using namespace transfer::zmodem;

namespace {

class Script {
 public:
  Script(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool done() const { return p_ >= end_; }
  uint8_t byte() { return done() ? 0 : *p_++; }
  uint32_t word() { return byte() | uint32_t(byte()) << 8 | uint32_t(byte()) << 16 | uint32_t(byte()) << 24; }
  std::string bytes(size_t n) {
    const size_t take = std::min(n, static_cast<size_t>(end_ - p_));
    std::string out(reinterpret_cast<const char*>(p_), take);
    p_ += take;
    return out;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// One step's bytes for the line.
std::string step(Script& in, Escaper& esc, bool& silence) {
  const uint8_t op = in.byte();
  const Type type = static_cast<Type>(in.byte() % (kLastType + 2));  // now and then a type past the last
  switch (op % 8) {
    case 0:
      return in.bytes(in.byte());
    case 1:
      return hexHeader(Header::withPosition(type, in.word()));
    case 2:
      return binaryHeader(Header::withPosition(type, in.word()), false, esc);
    case 3:
      return binaryHeader(Header::withPosition(type, in.word()), true, esc);
    case 4: {
      const FrameEnd end = static_cast<FrameEnd>('h' + in.byte() % 4);
      const bool crc32 = in.byte() & 1;
      return dataSubpacket(in.bytes(in.byte() * 8u), end, crc32, esc);
    }
    case 5: {
      // A well-formed frame with one byte changed.
      std::string frame = binaryHeader(Header::withPosition(type, in.word()), true, esc) +
                          dataSubpacket(in.bytes(in.byte()), FrameEnd::crcg, true, esc);
      const size_t at = in.byte() % frame.size();
      frame[at] = static_cast<char>(frame[at] ^ (in.byte() | 1));
      return frame;
    }
    case 6:
      return std::string(in.byte() % 8, kCan);
    default:
      silence = true;
      return {};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Script in(data, size);
  Escaper esc;
  ZmodemReceiver rx;
  ZmodemSender tx(true);
  const std::string file(5000, 'z');
  tx.feed(hexHeader(Header::withFlags(Type::zrinit, kCanFc32)));
  tx.offerFile(FileInfo{"f", file.size(), 0, 0644, 1, file.size()}, [&file](uint64_t pos, size_t n) {
    return pos < file.size() ? file.substr(pos, n) : std::string();
  });
  size_t fed = 0;
  size_t answered = 0;
  uint64_t delivered = 0;
  uint64_t offset = 0;
  while (!in.done()) {
    bool silence = false;
    const std::string bytes = step(in, esc, silence);
    fed += bytes.size();
    if (silence) {
      rx.timeout();
      tx.timeout();
    } else {
      rx.feed(bytes);
      tx.feed(bytes);
    }
    while (const auto e = rx.nextEvent()) {
      if (*e == ZmodemReceiver::Event::fileOffered) {
        offset = in.byte() % 3 == 0 ? in.byte() * 100u : 0;
        delivered = 0;
        rx.acceptFile(offset);
      } else if (*e == ZmodemReceiver::Event::data) {
        delivered += rx.takeData().size();
      }
    }
    if (rx.position() != offset + delivered) std::abort();
    if (delivered > fed) std::abort();
    answered += rx.takeOutput().size();
    if (answered > 64 * (fed + 1) + 1024) std::abort();
    tx.pump();
    tx.takeOutput();
    while (tx.nextEvent()) {
    }
  }
  return 0;
}
