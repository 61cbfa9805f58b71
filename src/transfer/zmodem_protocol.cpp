// The ZMODEM core (see zmodem_protocol.h).
#include "transfer/zmodem_protocol.h"

#include <algorithm>
#include <charconv>

namespace transfer::zmodem {

namespace {

// Flow-control bytes are recognised with or without their high bit, both when escaping and when
// reading.
constexpr unsigned char kXon = 0x11;
constexpr unsigned char kXoff = 0x13;
constexpr unsigned char kDleChar = 0x10;
// Consecutive CAN bytes that the reader takes as a cancel from the peer.
constexpr int kCansToCancel = 5;

// MSB-first table: entry i is the 16-bit CRC register after shifting the byte i in from the top,
// so crc16 can advance one whole byte per lookup.
constexpr std::array<uint16_t, 256> makeCrc16Table() {
  std::array<uint16_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i << 8);
    for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    t[static_cast<size_t>(i)] = crc;
  }
  return t;
}
// LSB-first (reflected) table for the 32-bit CRC: entry i is the register after shifting the byte
// i out from the bottom eight times.
constexpr std::array<uint32_t, 256> makeCrc32Table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int b = 0; b < 8; ++b) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    t[i] = crc;
  }
  return t;
}
// Both tables are built at compile time, so no lookup ever sees an empty table.
constexpr std::array<uint16_t, 256> kCrc16 = makeCrc16Table();
constexpr std::array<uint32_t, 256> kCrc32 = makeCrc32Table();

// Bytes dropped wherever they come unescaped: flow control.
bool isFlowControl(unsigned char c) {
  return c == kXon || c == kXoff || c == (kXon | 0x80) || c == (kXoff | 0x80);
}

int hexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The five bytes a header's CRC covers: the type, then its four bytes in stored order.
std::string headerBytes(const Header& h) {
  std::string b(1, static_cast<char>(h.type));
  for (uint8_t x : h.bytes) b += static_cast<char>(x);
  return b;
}

void appendHex(std::string& out, uint8_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += kDigits[v >> 4];
  out += kDigits[v & 0x0F];
}

// The 32-bit CRC goes low byte first and the 16-bit one high byte first, as both header and
// subpacket formats expect; `raw` and `covered` must not be the same string, because `raw` grows
// while `covered` is read.
void appendCrc(std::string& raw, std::string_view covered, bool crc32) {
  if (crc32) {
    const uint32_t c = zmodem::crc32(covered);
    for (int i = 0; i < 4; ++i) raw += static_cast<char>((c >> (8 * i)) & 0xFF);
  } else {
    const uint16_t c = crc16(covered);
    raw += static_cast<char>(c >> 8);
    raw += static_cast<char>(c & 0xFF);
  }
}

// Builds the expected bytes the same way as the sender and compares them raw, so a check field of
// the wrong length never matches.
bool crcMatches(std::string_view covered, std::string_view crc, bool crc32) {
  std::string expected;
  appendCrc(expected, covered, crc32);
  return expected == crc;
}

// Reads an unsigned number in `base` from the front of `text`, moving past it
// and the blanks after it.
template <typename T>
std::optional<T> takeNumber(std::string_view& text, int base) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // A parse failure empties `text`, so every later takeNumber on the same view also fails: one
  // unreadable field ends the reading of all that follow.
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end == text.data()) {
    text = {};
    return std::nullopt;
  }
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  // A number followed by anything but a blank counts, but drops the rest: "12x 7" gives 12, and
  // the 7 is never read.
  if (!text.empty() && text.front() != ' ') text = {};
  return value;
}

}  // namespace

// Ten CANs, more than the five a reader needs to see a cancel, then as many backspaces.
std::string cancelSequence() { return std::string(10, kCan) + std::string(10, '\b'); }

// Starts from `crc` (its default comes from the declaration), so a value can be carried over
// several calls, as dataSubpacket does for the data and then the end byte.
uint16_t crc16(std::string_view bytes, uint16_t crc) {
  for (unsigned char c : bytes) crc = static_cast<uint16_t>((crc << 8) ^ kCrc16[((crc >> 8) ^ c) & 0xFF]);
  return crc;
}

// The caller starts from all ones and inverts the result itself, so a long input such as a whole
// file can be fed in pieces.
uint32_t crc32Update(uint32_t crc, std::string_view bytes) {
  for (unsigned char c : bytes) crc = kCrc32[(crc ^ c) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t crc32(std::string_view bytes) { return ~crc32Update(0xFFFFFFFFu, bytes); }

// The position is little-endian over the four bytes: bytes {0x10, 0x27, 0, 0} give 10000.
uint32_t Header::position() const {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

Header Header::withPosition(Type t, uint32_t pos) {
  return Header{t,
                {static_cast<uint8_t>(pos), static_cast<uint8_t>(pos >> 8), static_cast<uint8_t>(pos >> 16),
                 static_cast<uint8_t>(pos >> 24)}};
}

// The flags are stored in reverse order: zf0 lands in the last byte and zf3 in the first.
Header Header::withFlags(Type t, uint8_t zf0, uint8_t zf1, uint8_t zf2, uint8_t zf3) {
  return Header{t, {zf3, zf2, zf1, zf0}};
}

namespace {

// What a byte needs on the line: nothing, always an escape, an escape after
// '@' (CR), or one when every control character is escaped.
enum class EscapeRule : uint8_t { none, always, afterAt, control };

// Classifies each of the 256 values by its low seven bits, so 0x8D shares CR's rule. Apart from
// the four special bytes and CR, the control rule covers 0x00–0x1F and 0x80–0x9F, which are the
// values with both 0x20 and 0x40 clear.
constexpr std::array<EscapeRule, 256> makeEscapeRules() {
  std::array<EscapeRule, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const int low = c & 0x7F;
    EscapeRule r = EscapeRule::none;
    if (low == kCan || low == kDleChar || low == kXon || low == kXoff)
      r = EscapeRule::always;
    else if (low == '\r')
      r = EscapeRule::afterAt;
    else if ((c & 0x60) == 0)
      r = EscapeRule::control;
    t[static_cast<size_t>(c)] = r;
  }
  return t;
}
constexpr std::array<EscapeRule, 256> kEscapeRules = makeEscapeRules();

}  // namespace

// Copies runs of bytes that need no escape in one append, then handles one special byte. `last_`
// lives across calls, so the '@' rule also works across subpacket and header boundaries.
void Escaper::append(std::string& out, std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    // The run of bytes that go as they are.
    size_t j = i;
    while (j < bytes.size()) {
      const EscapeRule r = kEscapeRules[static_cast<unsigned char>(bytes[j])];
      // Control bytes stay in the run unless escapeControls is set. The afterAt bytes always break
      // the run, because whether they need an escape depends on the byte before them.
      if (r != EscapeRule::none && (r != EscapeRule::control || escapeControls)) break;
      ++j;
    }
    if (j > i) {
      out.append(bytes.substr(i, j - i));
      last_ = static_cast<unsigned char>(bytes[j - 1]);
      i = j;
      if (i == bytes.size()) break;
    }
    unsigned char c = static_cast<unsigned char>(bytes[i++]);
    const EscapeRule r = kEscapeRules[c];
    // A CR is escaped only after an '@' (high bit ignored) or when all controls are: in "A@\r",
    // the CR goes out as DLE and then 0x4D.
    const bool escape = r != EscapeRule::afterAt || escapeControls || (last_ & 0x7F) == '@';
    if (escape) {
      out += kDle;
      c ^= 0x40;
    }
    out += static_cast<char>(c);
    // `last_` keeps the byte as it went out, so after an escaped byte it holds the xored value.
    last_ = c;
  }
}

// Two pads, DLE, the format, then 14 hex digits for the five header bytes and the 16-bit CRC, then
// CR and a high-bit LF. An XON follows, except after ZFIN and ZACK.
std::string hexHeader(const Header& h) {
  std::string out{kPad, kPad, kDle, kHexFormat};
  const std::string raw = headerBytes(h);
  for (unsigned char c : raw) appendHex(out, c);
  const uint16_t crc = crc16(raw);
  appendHex(out, static_cast<uint8_t>(crc >> 8));
  appendHex(out, static_cast<uint8_t>(crc & 0xFF));
  out += '\r';
  out += static_cast<char>(0x8A);
  if (h.type != Type::zfin && h.type != Type::zack) out += static_cast<char>(kXon);
  return out;
}

// The header and its CRC are escaped together, so CRC bytes that happen to be special also get a
// DLE.
std::string binaryHeader(const Header& h, bool crc32, Escaper& esc) {
  std::string out{kPad, kDle, crc32 ? kBin32Format : kBin16Format};
  std::string raw = headerBytes(h);
  // A copy, because appendCrc appends to `raw` while it reads the covered bytes.
  const std::string covered = raw;
  appendCrc(raw, covered, crc32);
  esc.append(out, raw);
  return out;
}

// The data is escaped, then DLE and the end byte go out unescaped as the marker. The CRC covers
// the data and then that end byte, matching what byteInData checks.
std::string dataSubpacket(std::string_view data, FrameEnd end, bool crc32, Escaper& esc) {
  std::string out;
  // Room for about one escape per 16 bytes plus the marker and CRC, so most subpackets need no
  // reallocation.
  out.reserve(data.size() + data.size() / 16 + 16);
  esc.append(out, data);
  out += kDle;
  out += static_cast<char>(end);
  const char endByte = static_cast<char>(end);
  std::string crc;
  if (crc32) {
    const uint32_t c = ~crc32Update(crc32Update(0xFFFFFFFFu, data), std::string_view(&endByte, 1));
    for (int i = 0; i < 4; ++i) crc += static_cast<char>((c >> (8 * i)) & 0xFF);
  } else {
    const uint16_t c = crc16(std::string_view(&endByte, 1), crc16(data));
    crc += static_cast<char>(c >> 8);
    crc += static_cast<char>(c & 0xFF);
  }
  esc.append(out, crc);
  // A subpacket that waits for an answer is followed by an XON, in case the peer's flow control
  // was left stopped.
  if (end == FrameEnd::crcw) out += static_cast<char>(kXon);
  return out;
}

// ---- FrameReader ----

void FrameReader::expectData(bool crc32) {
  // A new subpacket begins: the collected data and CRC are dropped, and any pending escape is
  // forgotten.
  mode_ = Mode::data;
  dataCrc32_ = crc32;
  data_.clear();
  crc_.clear();
  inCrc_ = false;
  escaped_ = false;
}

// Sends the reader back to hunting for pads; half-read header bytes are dropped when the next
// format byte is seen.
void FrameReader::expectHeaders() {
  mode_ = Mode::headers;
  h_ = HState::seek;
  escaped_ = false;
  data_.clear();
}

// An escaped byte is one of three things. It may be a frame end, which is kept as its own value.
// It may be 'l' or 'm', which stand for 0x7F and 0xFF. Or it may be a byte in 0x40–0x5F or
// 0xC0–0xDF, which is xored with 0x40. Any other byte is bad.
FrameReader::Unescaped FrameReader::unescape(unsigned char c, unsigned char& value) {
  switch (c) {
    case static_cast<unsigned char>(FrameEnd::crce):
    case static_cast<unsigned char>(FrameEnd::crcg):
    case static_cast<unsigned char>(FrameEnd::crcq):
    case static_cast<unsigned char>(FrameEnd::crcw):
      value = c;
      return Unescaped::end;
    case 'l':
      value = 0x7F;
      return Unescaped::byte;
    case 'm':
      value = 0xFF;
      return Unescaped::byte;
    default:
      if ((c & 0x60) == 0x40) {
        value = c ^ 0x40;
        return Unescaped::byte;
      }
      return Unescaped::bad;
  }
}

// Stops as soon as one frame has been produced and returns the count of bytes used. The caller can
// then switch the reader between headers and data before the rest is fed: after a ZDATA header,
// for example, the following bytes must be read as data.
size_t FrameReader::feed(std::string_view bytes, std::vector<Frame>& out) {
  const size_t before = out.size();
  size_t i = 0;
  while (i < bytes.size() && out.size() == before) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // A hex header's line end is not part of what follows it.
    if (lineEndLeft_ > 0) {
      --lineEndLeft_;
      if ((c & 0x7F) == '\r' || (c & 0x7F) == '\n') {
        ++i;
        continue;
      }
      lineEndLeft_ = 0;
    }
    if (c == static_cast<unsigned char>(kCan)) {
      // The fifth CAN in a row is a cancel from the peer, wherever the reader is; the counter
      // restarts, so a further five are needed for another.
      if (++cans_ >= kCansToCancel) {
        cans_ = 0;
        expectHeaders();
        out.push_back(Frame{Frame::Kind::cancelled, {}, 0, FrameEnd::crce, {}});
        ++i;
        continue;
      }
      // A CAN after a ZDLE may be the start of a cancel: wait for more.
      if (escaped_) {
        ++i;
        continue;
      }
    } else {
      // Any other byte breaks the CAN run, so scattered CANs in data never add up to a cancel.
      cans_ = 0;
    }
    if (mode_ == Mode::data) {
      // The run of plain bytes up to the next one with a meaning of its own.
      if (!escaped_ && !inCrc_) {
        // Fast path: plain data bytes up to the next escape or flow-control byte are appended in
        // one go; `i` is already past them, which is why the loop continues without stepping.
        size_t j = i;
        while (j < bytes.size()) {
          const unsigned char d = static_cast<unsigned char>(bytes[j]);
          if (d == static_cast<unsigned char>(kDle) || isFlowControl(d)) break;
          ++j;
        }
        if (j > i) {
          data_.append(bytes.substr(i, j - i));
          i = j;
          // A subpacket longer than kMaxSubpacket is judged bad, and the reader goes back to
          // headers.
          if (data_.size() > kMaxSubpacket) {
            out.push_back(Frame{Frame::Kind::badData, {}, 0, FrameEnd::crce, {}});
            expectHeaders();
          }
          continue;
        }
      }
      byteInData(c, out);
    } else {
      byteInHeaders(c, out);
    }
    ++i;
  }
  return i;
}

void FrameReader::byteInHeaders(unsigned char c, std::vector<Frame>& out) {
  switch (h_) {
    case HState::seek:
      // Hunting for a header: only a pad, with or without its high bit, starts one.
      if (c == static_cast<unsigned char>(kPad) || c == (kPad | 0x80)) h_ = HState::pad;
      return;
    case HState::pad:
      if (c == static_cast<unsigned char>(kPad) || c == (kPad | 0x80)) return;
      if (isFlowControl(c)) return;
      // After the pads, anything but DLE or flow control starts the hunt over.
      h_ = c == static_cast<unsigned char>(kDle) ? HState::format : HState::seek;
      return;
    case HState::format:
      if (isFlowControl(c)) return;
      // The format byte is read without its high bit.
      c &= 0x7F;
      if (c == kHexFormat || c == kBin16Format || c == kBin32Format) {
        format_ = static_cast<char>(c);
        body_.clear();
        hexHigh_ = true;
        escaped_ = false;
        h_ = HState::body;
      } else {
        h_ = HState::seek;
      }
      return;
    case HState::body:
      break;
  }
  // The header's body: hex digits, or escaped binary.
  if (format_ == kHexFormat) {
    if (isFlowControl(c)) return;
    const int d = hexDigit(c & 0x7F);
    // A non-hex byte ends a hex header as bad. If that byte is itself a pad, the reader stays
    // ready for the header that may start with it.
    if (d < 0) {
      out.push_back(Frame{Frame::Kind::badHeader, {}, format_, FrameEnd::crce, {}});
      h_ = HState::seek;
      if (c == static_cast<unsigned char>(kPad)) h_ = HState::pad;
      return;
    }
    if (hexHigh_) {
      hexValue_ = static_cast<unsigned char>(d << 4);
    } else {
      body_ += static_cast<char>(hexValue_ | d);
    }
    hexHigh_ = !hexHigh_;
    // Seven bytes complete a hex header: the type, four bytes and the 16-bit CRC.
    if (body_.size() == 7) finishHeader(out);
    return;
  }
  if (escaped_) {
    escaped_ = false;
    unsigned char v = 0;
    if (unescape(c, v) != Unescaped::byte) {
      out.push_back(Frame{Frame::Kind::badHeader, {}, format_, FrameEnd::crce, {}});
      h_ = HState::seek;
      return;
    }
    body_ += static_cast<char>(v);
  } else if (c == static_cast<unsigned char>(kDle)) {
    escaped_ = true;
    return;
  } else if (isFlowControl(c)) {
    return;
  } else {
    body_ += static_cast<char>(c);
  }
  // A binary header needs seven bytes with a 16-bit CRC, or nine with a 32-bit one.
  const size_t need = format_ == kBin32Format ? 9 : 7;
  if (body_.size() == need) finishHeader(out);
}

void FrameReader::finishHeader(std::vector<Frame>& out) {
  h_ = HState::seek;
  const bool crc32 = format_ == kBin32Format;
  const std::string_view body = body_;
  const std::string_view covered = body.substr(0, 5);
  Frame f;
  f.format = format_;
  const unsigned char type = static_cast<unsigned char>(body[0]);
  // The CRC must match the first five bytes, and the type must be a known one, or the header is
  // reported as bad.
  if (!crcMatches(covered, body.substr(5), crc32) || type > kLastType) {
    f.kind = Frame::Kind::badHeader;
    out.push_back(std::move(f));
    return;
  }
  f.kind = Frame::Kind::header;
  // Only a hex header is followed by a line end that feed must skip.
  if (format_ == kHexFormat) lineEndLeft_ = 2;
  f.header.type = static_cast<Type>(type);
  for (size_t k = 0; k < 4; ++k) f.header.bytes[k] = static_cast<uint8_t>(body[k + 1]);
  out.push_back(std::move(f));
}

void FrameReader::byteInData(unsigned char c, std::vector<Frame>& out) {
  auto bad = [&] {
    out.push_back(Frame{Frame::Kind::badData, {}, 0, FrameEnd::crce, {}});
    expectHeaders();
  };
  unsigned char v = c;
  if (escaped_) {
    escaped_ = false;
    switch (unescape(c, v)) {
      case Unescaped::end:
        // A second end marker before the CRC is complete is a broken subpacket.
        if (inCrc_) return bad();
        inCrc_ = true;
        end_ = static_cast<FrameEnd>(v);
        crc_.clear();
        return;
      case Unescaped::bad:
        return bad();
      default:
        break;
    }
  } else if (c == static_cast<unsigned char>(kDle)) {
    escaped_ = true;
    return;
  } else if (isFlowControl(c)) {
    return;
  }
  if (!inCrc_) {
    data_ += static_cast<char>(v);
    // The slow path keeps the same length limit as the fast path in feed.
    if (data_.size() > kMaxSubpacket) bad();
    return;
  }
  crc_ += static_cast<char>(v);
  // Collects two CRC bytes, or four with the 32-bit CRC, before judging.
  if (crc_.size() < (dataCrc32_ ? 4u : 2u)) return;
  inCrc_ = false;
  // The end byte is counted into the CRC after the data, then removed, so the frame carries only
  // the file bytes.
  data_ += static_cast<char>(end_);
  const bool good = crcMatches(data_, crc_, dataCrc32_);
  data_.pop_back();
  if (!good) return bad();
  Frame f{Frame::Kind::data, {}, 0, end_, std::move(data_)};
  data_.clear();
  out.push_back(std::move(f));
  // After ZCRCE or ZCRCW the sender sends a header next. After ZCRCG or ZCRCQ another subpacket
  // follows, so the reader stays in data mode.
  if (end_ == FrameEnd::crce || end_ == FrameEnd::crcw) expectHeaders();
}

// ---- file information ----

std::optional<FileInfo> parseFileInfo(std::string_view data) {
  // An empty subpacket carries no file; nullopt tells the caller so.
  if (data.empty()) return std::nullopt;
  FileInfo f;
  const size_t nul = data.find('\0');
  f.name = std::string(data.substr(0, nul));
  // A name with no NUL after it is all there is: every number stays unset.
  if (nul == std::string_view::npos) return f;
  std::string_view rest = data.substr(nul + 1);
  // The numbers end at the next NUL; padding after it is never read.
  rest = rest.substr(0, rest.find('\0'));
  if (auto v = takeNumber<uint64_t>(rest, 10)) f.length = v;
  if (auto v = takeNumber<uint64_t>(rest, 8)) f.mtime = v;
  if (auto v = takeNumber<uint32_t>(rest, 8)) f.mode = v;
  // A value is read at this place and dropped, so the fields after it still line up.
  takeNumber<uint64_t>(rest, 8);  // the serial number
  if (auto v = takeNumber<int>(rest, 10)) f.filesLeft = *v;
  if (auto v = takeNumber<uint64_t>(rest, 10)) f.bytesLeft = *v;
  return f;
}

// Unknown values go out as 0, with the mode defaulting to octal 100644. For "A.TXT" with length 10
// and nothing else set, the result is "A.TXT", NUL, "10 0 100644 0" followed by the files-left and
// bytes-left figures, then a closing NUL.
std::string fileInfoText(const FileInfo& f) {
  auto octal = [](uint64_t v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, 8);
    return std::string(buf, r.ptr);
  };
  std::string out = f.name;
  out += '\0';
  out += std::to_string(f.length.value_or(0)) + " " + octal(f.mtime.value_or(0)) + " " +
         octal(f.mode.value_or(0100644)) + " 0 " + std::to_string(f.filesLeft) + " " +
         std::to_string(f.bytesLeft);
  out += '\0';
  return out;
}

// ---- the start of a session ----

std::optional<SessionStart> findSessionStart(std::string& tail, std::string_view block) {
  // The literal is split so the hex escape does not swallow the 'B' after it; the length 5 is
  // given explicitly.
  static constexpr std::string_view kStart{
      "**\x18"
      "B0",
      5};
  // `tail` keeps the last bytes of earlier blocks, so a start split across two reads is still
  // found.
  std::string joined = tail;
  joined.append(block);
  for (size_t from = 0;;) {
    const size_t p = joined.find(kStart, from);
    // A match with nothing after it cannot be judged yet; the last five bytes are then kept in
    // `tail`, and the start is found again with the next block.
    if (p == std::string::npos || p + kStart.size() >= joined.size()) break;
    const char which = joined[p + kStart.size()];
    if (which == '0' || which == '1') {
      SessionStart f{which == '0' ? SessionStart::Kind::download : SessionStart::Kind::upload, 0, {}};
      // A start that began in the kept tail is returned as the bytes it has there. One inside this
      // block is returned as an offset into `block`.
      if (p < tail.size())
        f.before = tail.substr(p);
      else
        f.at = p - tail.size();
      tail.clear();
      return f;
    }
    from = p + 1;
  }
  // Keeps five bytes: enough for the whole start sequence when only the byte after it is missing.
  const size_t keep = std::min<size_t>(joined.size(), kStart.size());
  tail = joined.substr(joined.size() - keep);
  return std::nullopt;
}

// ---- ZmodemReceiver ----

ZmodemReceiver::ZmodemReceiver() { sendRinit(); }

// Tells the sender that this receiver handles the 32-bit CRC, full duplex, and receiving while it
// writes to disk.
void ZmodemReceiver::sendRinit() {
  out_ += hexHeader(Header::withFlags(Type::zrinit, kCanFc32 | kCanFdx | kCanOvio));
}

void ZmodemReceiver::sendPosition() {
  out_ += hexHeader(Header::withPosition(Type::zrpos, static_cast<uint32_t>(position_)));
}

void ZmodemReceiver::feed(std::string_view bytes) {
  if (state_ == State::done) return;
  // Input fully used up earlier is dropped before new bytes are added, so the buffer only grows
  // while a file offer holds bytes back.
  if (inputAt_ >= input_.size()) {
    input_.clear();
    inputAt_ = 0;
  }
  input_.append(bytes);
  process();
}

void ZmodemReceiver::process() {
  std::vector<Frame> frames;
  // Stops while a file is offered. The bytes after the offer stay in `input_` until acceptFile or
  // skipFile runs process again, because reading them needs the offset the program picks.
  while (state_ != State::offered && state_ != State::done && inputAt_ < input_.size()) {
    frames.clear();
    inputAt_ += reader_.feed(std::string_view(input_).substr(inputAt_), frames);
    for (const Frame& f : frames) {
      // A frame that ended the session makes the rest of this batch of frames meaningless.
      if (state_ == State::done) break;
      onFrame(f);
    }
  }
  if (inputAt_ >= input_.size()) {
    input_.clear();
    inputAt_ = 0;
  }
}

void ZmodemReceiver::onFrame(const Frame& f) {
  switch (f.kind) {
    case Frame::Kind::cancelled:
      end(Event::cancelled, "cancelled by the sender");
      return;
    case Frame::Kind::badHeader:
      ++errorCount_;
      ++errorsInARow_;
      // During data transfer a damaged header is answered with our position, so the sender resends
      // from there.
      if (state_ == State::data || state_ == State::waitData) sendPosition();
      if (errorsInARow_ >= kErrorLimit) fail("too many errors");
      return;
    case Frame::Kind::badData:
      // A damaged file-information or ZSINIT subpacket is answered with ZNAK, which asks the
      // sender to send the header again.
      if (expectFileInfo_ || expectSinit_) {
        expectFileInfo_ = expectSinit_ = false;
        ++errorCount_;
        ++errorsInARow_;
        out_ += hexHeader(Header::withPosition(Type::znak, 0));
        if (errorsInARow_ >= kErrorLimit) fail("too many errors");
        return;
      }
      badData();
      return;
    case Frame::Kind::data:
      // A good frame resets the silence count; only silences in a row end the session.
      timeouts_ = 0;
      onData(f);
      return;
    case Frame::Kind::header:
      timeouts_ = 0;
      onHeader(f);
      return;
  }
}

void ZmodemReceiver::badData() {
  ++errorCount_;
  ++errorsInARow_;
  if (errorsInARow_ >= kErrorLimit) return fail("too many errors");
  state_ = State::waitData;
  sendPosition();
}

void ZmodemReceiver::onHeader(const Frame& f) {
  const Header& h = f.header;
  const bool crc32 = f.format == kBin32Format;
  switch (h.type) {
    case Type::zrqinit:
      // Answered unless a ZRINIT is still on its way.
      if (state_ == State::waitFile &&
          out_.find(hexHeader(Header::withFlags(Type::zrinit, kCanFc32 | kCanFdx | kCanOvio))) ==
              std::string::npos)
        sendRinit();
      return;
    case Type::zsinit:
      // The sender asks for all controls to be escaped; our own headers and data then do the same.
      escapeControls_ = (h.zf0() & kTEscCtl) != 0;
      esc_.escapeControls = escapeControls_;
      expectSinit_ = true;
      reader_.expectData(crc32);
      return;
    case Type::zfile:
      // Another offer while a file runs: the sender has not heard our ZRPOS
      // yet; the next silence says it again.  Its subpacket is skipped.
      if (state_ != State::waitFile) return;
      resumeOffered_ = h.zf0() == kConvResume;
      expectFileInfo_ = true;
      reader_.expectData(crc32);
      return;
    case Type::zdata:
      if (state_ != State::waitData && state_ != State::data) return;
      // Data that starts anywhere but our position is refused, and ZRPOS is sent again; every such
      // mismatch counts toward kErrorLimit.
      if (h.position() != static_cast<uint32_t>(position_)) {
        ++errorCount_;
        ++errorsInARow_;
        state_ = State::waitData;
        sendPosition();
        if (errorsInARow_ >= kErrorLimit) fail("too many errors");
        return;
      }
      state_ = State::data;
      reader_.expectData(crc32);
      return;
    case Type::zeof:
      if (state_ != State::waitData && state_ != State::data) return;
      // An end at another place went out before our ZRPOS reached the sender: ignored.
      if (h.position() != static_cast<uint32_t>(position_)) return;
      // After the end of a file, ZRINIT asks for the next one, and the program sees fileDone
      // first.
      state_ = State::waitFile;
      events_.push_back(Event::fileDone);
      sendRinit();
      return;
    case Type::zfin:
      // ZFIN between files is the normal close: it is answered with ZFIN. ZFIN at any other time
      // is also answered, but ends the session as cancelled.
      if (state_ == State::waitFile) {
        out_ += hexHeader(Header::withPosition(Type::zfin, 0));
        state_ = State::done;
        events_.push_back(Event::sessionDone);
        return;
      }
      out_ += hexHeader(Header::withPosition(Type::zfin, 0));
      end(Event::cancelled, "the sender ended the batch early");
      return;
    case Type::zcommand:
      // Commands from the remote are never run: refused with a failure status.
      reader_.expectHeaders();
      out_ += hexHeader(Header::withPosition(Type::zcompl, 1));
      return;
    case Type::zfreecnt:
      out_ += hexHeader(Header::withPosition(Type::zack, 0));
      return;
    case Type::zchallenge:
      // The challenge's four bytes are echoed back in a ZACK.
      out_ += hexHeader(Header{Type::zack, h.bytes});
      return;
    case Type::zabort:
    case Type::zferr:
    case Type::zcan:
      end(Event::cancelled, "cancelled by the sender");
      return;
    default:
      return;
  }
}

void ZmodemReceiver::onData(const Frame& f) {
  if (expectSinit_) {
    expectSinit_ = false;
    // The ZSINIT subpacket is acknowledged and otherwise not read.
    out_ += hexHeader(Header::withPosition(Type::zack, 1));
    return;
  }
  if (expectFileInfo_) {
    expectFileInfo_ = false;
    std::optional<FileInfo> info = parseFileInfo(f.data);
    // An empty information subpacket at this point is answered with ZNAK.
    if (!info) {
      out_ += hexHeader(Header::withPosition(Type::znak, 0));
      return;
    }
    errorsInARow_ = 0;
    offered_ = std::move(*info);
    // From here the session waits for acceptFile or skipFile; timeouts are ignored until then.
    state_ = State::offered;
    events_.push_back(Event::fileOffered);
    return;
  }
  if (state_ != State::data) return;
  errorsInARow_ = 0;
  if (!f.data.empty()) {
    // One data event covers everything gathered until takeData empties the buffer, however many
    // subpackets arrive in between.
    if (data_.empty()) events_.push_back(Event::data);
    data_ += f.data;
    position_ += f.data.size();
  }
  // ZCRCQ and ZCRCW ask for an acknowledgement, which reports the position after the subpacket:
  // 1024 bytes from position 0 are acknowledged at 1024.
  if (f.end == FrameEnd::crcq || f.end == FrameEnd::crcw)
    out_ += hexHeader(Header::withPosition(Type::zack, static_cast<uint32_t>(position_)));
  if (f.end == FrameEnd::crce || f.end == FrameEnd::crcw) state_ = State::waitData;
}

void ZmodemReceiver::timeout() {
  if (state_ == State::done || state_ == State::offered) return;
  // kTimeoutLimit silences in a row end the session with the cancel.
  if (++timeouts_ >= kTimeoutLimit) return fail("no answer from the sender");
  // A half-read subpacket is abandoned; the sender's answer begins with a header.
  reader_.expectHeaders();
  if (state_ == State::waitFile) {
    sendRinit();
  } else {
    state_ = State::waitData;
    sendPosition();
  }
}

// `offset` becomes the position in ZRPOS, so a file can be resumed; 0 receives it all.
void ZmodemReceiver::acceptFile(uint64_t offset) {
  if (state_ != State::offered) return;
  position_ = offset;
  data_.clear();
  state_ = State::waitData;
  sendPosition();
  // Reads the bytes that were held back while the offer waited.
  process();
}

void ZmodemReceiver::skipFile() {
  if (state_ != State::offered) return;
  state_ = State::waitFile;
  out_ += hexHeader(Header::withPosition(Type::zskip, 0));
  process();
}

// Sends the cancel at once but pushes no event; the reason is "cancelled".
void ZmodemReceiver::cancel() {
  if (state_ == State::done) return;
  out_ += cancelSequence();
  cancelled_ = true;
  reason_ = "cancelled";
  state_ = State::done;
}

void ZmodemReceiver::fail(const std::string& why) {
  out_ += cancelSequence();
  end(Event::failed, why);
}

// Records whether the session failed or was cancelled, and its reason, before the event is queued.
void ZmodemReceiver::end(Event e, const std::string& why) {
  if (e == Event::failed) failed_ = true;
  if (e == Event::cancelled) cancelled_ = true;
  reason_ = why;
  state_ = State::done;
  events_.push_back(e);
}

std::optional<ZmodemReceiver::Event> ZmodemReceiver::nextEvent() {
  if (events_.empty()) return std::nullopt;
  const Event e = events_.front();
  events_.pop_front();
  return e;
}

// Bytes after the end of the session, such as whatever the sender sends after its ZFIN, are handed
// back to the program. The min guards an index already past the end.
std::string ZmodemReceiver::takeUnread() {
  std::string rest = input_.substr(std::min(inputAt_, input_.size()));
  input_.clear();
  inputAt_ = 0;
  return rest;
}

std::string ZmodemReceiver::takeOutput() { return std::exchange(out_, std::string()); }
std::string ZmodemReceiver::takeData() { return std::exchange(data_, std::string()); }

// ---- ZmodemSender ----

ZmodemSender::ZmodemSender(bool askFirst) {
  // Without `askFirst` the sender waits in silence for the receiver's ZRINIT; the first timeout
  // sends ZRQINIT.
  if (askFirst) out_ += hexHeader(Header::withPosition(Type::zrqinit, 0));
}

void ZmodemSender::feed(std::string_view bytes) {
  std::vector<Frame> frames;
  // Feeds a frame at a time until the input is used up or the session ends.
  while (!bytes.empty() && state_ != State::done) {
    frames.clear();
    const size_t used = reader_.feed(bytes, frames);
    bytes.remove_prefix(used);
    for (const Frame& f : frames) {
      if (f.kind == Frame::Kind::cancelled) {
        end(Event::cancelled, "cancelled by the receiver");
      } else if (f.kind == Frame::Kind::header) {
        timeouts_ = 0;
        onHeader(f.header);
      } else if (f.kind == Frame::Kind::badHeader) {
        ++errorCount_;
        if (++errorsInARow_ >= kErrorLimit) fail("too many errors");
      }
    }
  }
  // Bytes after the end of the session are kept as unread.
  if (state_ == State::done) unread_.append(bytes);
}

void ZmodemSender::onHeader(const Header& h) {
  switch (h.type) {
    case Type::zrinit:
      // One while the offer waits for its answer is an earlier one (a
      // receiver answers the ZRQINIT too): the silence repeats the offer.
      if (state_ == State::init) {
        crc32_ = (h.zf0() & kCanFc32) != 0;
        esc_.escapeControls = (h.zf0() & kEscCtl) != 0;
        // The buffer size is little-endian in the first two position bytes; the flags are in the
        // last one.
        rxBuffer_ = static_cast<uint32_t>(h.bytes[0]) | static_cast<uint32_t>(h.bytes[1]) << 8;
        // A receiver that cannot read while it writes gets its data in
        // windows it acknowledges, as if it had named a buffer.
        if (!(h.zf0() & kCanFdx) && rxBuffer_ == 0) rxBuffer_ = kAckEvery;
        state_ = State::ready;
        events_.push_back(Event::ready);
      } else if (state_ == State::eofSent) {
        state_ = State::ready;
        errorsInARow_ = 0;
        events_.push_back(Event::fileDone);
      }
      return;
    case Type::zchallenge:
      out_ += hexHeader(Header{Type::zack, h.bytes});
      return;
    case Type::znak:
      if (state_ == State::offered) sendFileHeader();
      return;
    case Type::zcrc:
      if (state_ == State::offered && read_) {
        // Answers with the 32-bit CRC of the whole file, read in 64 KiB chunks until a short one.
        // An empty file gives a single empty read.
        uint32_t crc = 0xFFFFFFFFu;
        for (uint64_t at = 0;;) {
          const std::string chunk = read_(at, 65536);
          crc = crc32Update(crc, chunk);
          at += chunk.size();
          if (chunk.size() < 65536) break;
        }
        out_ += hexHeader(Header::withPosition(Type::zcrc, ~crc));
      }
      return;
    case Type::zrpos:
      if (state_ == State::offered) {
        // The start is capped at the file's length: a ZRPOS of 5000 for a 1000-byte file starts at
        // 1000, which sends only the end of file.
        startOffset_ = std::min<uint64_t>(h.position(), info_.length.value_or(h.position()));
        events_.push_back(Event::fileStarted);
        startData(startOffset_);
      } else if (state_ == State::sending || state_ == State::eofSent) {
        ++errorCount_;
        // Errors count in a row while the receiver makes no headway: a
        // ZRPOS further on than the last one shows data got through.
        const uint64_t at = std::min<uint64_t>(h.position(), info_.length.value_or(h.position()));
        // A reposition further on than the previous one shows data got through, so the count in a
        // row starts over.
        if (at > lastRepositionAt_) errorsInARow_ = 0;
        lastRepositionAt_ = at;
        if (++errorsInARow_ >= kErrorLimit) return fail("too many errors");
        // A damaged line: smaller subpackets, each more likely to arrive whole.
        subpacket_ = std::max(kSmallestSubpacket, subpacket_ / 2);
        // Queued bytes not yet taken are dropped. The escaper's memory of the last byte is reset
        // with them, so the next '@' rule starts fresh.
        out_.clear();
        esc_.reset();
        // Anywhere in the file: the receiver may be further on than our last
        // acknowledgement (one lost on the way, and the silence sent us back).
        startData(at);
        cleanFrom_ = at;
      }
      return;
    case Type::zack:
      if (state_ == State::sending) {
        const uint64_t at = h.position();
        // The acknowledged position only moves forward, and never past what was sent.
        if (at <= position_ && at > acked_) acked_ = at;
        errorsInARow_ = 0;
        // A ZCRCW window is reopened only by an acknowledgement of exactly what was sent; a new
        // ZDATA header restarts the data.
        if (waitingForAck_ && at == position_) {
          waitingForAck_ = false;
          out_ +=
              binaryHeader(Header::withPosition(Type::zdata, static_cast<uint32_t>(position_)), crc32_, esc_);
        }
      }
      return;
    case Type::zskip:
      if (state_ == State::offered || state_ == State::sending || state_ == State::eofSent) {
        // Whatever was queued for the skipped file is dropped.
        out_.clear();
        state_ = State::ready;
        events_.push_back(Event::fileSkipped);
      }
      return;
    case Type::zfin:
      if (state_ == State::finSent) {
        // The two letters close the session after the receiver's ZFIN.
        out_ += "OO";
        state_ = State::done;
        events_.push_back(Event::sessionDone);
      }
      return;
    case Type::zabort:
    case Type::zferr:
    case Type::zcan:
      end(Event::cancelled, "cancelled by the receiver");
      return;
    default:
      return;
  }
}

void ZmodemSender::sendFileHeader() {
  out_ += binaryHeader(Header::withFlags(Type::zfile, resume_ ? kConvResume : kConvBinary), crc32_, esc_);
  out_ += dataSubpacket(fileInfoText(info_), FrameEnd::crcw, crc32_, esc_);
}

// Ignored unless the sender is ready, that is, after ZRINIT or after the previous file ended.
void ZmodemSender::offerFile(const FileInfo& info, Reader reader, bool resume) {
  if (state_ != State::ready) return;
  info_ = info;
  read_ = std::move(reader);
  resume_ = resume;
  position_ = 0;
  startOffset_ = 0;
  lastRepositionAt_ = 0;
  cleanFrom_ = 0;
  state_ = State::offered;
  sendFileHeader();
}

// Resets all acknowledgement bookkeeping to `at`, so the window and the ZCRCQ spacing count from
// the new start.
void ZmodemSender::startData(uint64_t at) {
  position_ = at;
  acked_ = at;
  lastAckAsked_ = at;
  waitingForAck_ = false;
  eofQueued_ = false;
  state_ = State::sending;
  out_ += binaryHeader(Header::withPosition(Type::zdata, static_cast<uint32_t>(at)), crc32_, esc_);
}

bool ZmodemSender::pump() {
  if (state_ != State::sending || waitingForAck_) return false;
  bool queued = false;
  // The window is the receiver's buffer when it gave one, else kWindow.
  const uint64_t window = rxBuffer_ != 0 ? rxBuffer_ : kWindow;
  // No more than four full subpackets are queued per call, so the output stays bounded while the
  // line is slow.
  while (state_ == State::sending && !waitingForAck_ && position_ - acked_ < window &&
         out_.size() < 4 * kSubpacket) {
    // After kCleanBeforeGrowing subpackets' worth of bytes without a reposition, the size doubles
    // again, up to kSubpacket.
    if (subpacket_ < kSubpacket && position_ - cleanFrom_ >= kCleanBeforeGrowing * subpacket_) {
      subpacket_ *= 2;
      cleanFrom_ = position_;
    }
    const std::string chunk = read_(position_, subpacket_);
    // A chunk is the last one when it is short or reaches the known length. A file whose length is
    // a whole number of subpackets and not given ends only at the empty read after that.
    const bool last =
        chunk.size() < subpacket_ || (info_.length && position_ + chunk.size() >= *info_.length);
    const uint64_t next = position_ + chunk.size();
    FrameEnd end = FrameEnd::crcg;
    if (last) {
      end = FrameEnd::crce;
    } else if (rxBuffer_ != 0 && next - acked_ >= rxBuffer_) {
      end = FrameEnd::crcw;
      waitingForAck_ = true;
    } else if (next - lastAckAsked_ >= kAckEvery) {
      end = FrameEnd::crcq;
      lastAckAsked_ = next;
    }
    out_ += dataSubpacket(chunk, end, crc32_, esc_);
    position_ = next;
    queued = true;
    if (last) {
      // ZEOF carries the final position, which the receiver checks against its own.
      out_ += binaryHeader(Header::withPosition(Type::zeof, static_cast<uint32_t>(position_)), crc32_, esc_);
      state_ = State::eofSent;
    }
  }
  return queued;
}

// Only between files; ZFIN then waits for the receiver's ZFIN.
void ZmodemSender::finish() {
  if (state_ != State::ready) return;
  state_ = State::finSent;
  out_ += hexHeader(Header::withPosition(Type::zfin, 0));
}

void ZmodemSender::cancel() {
  if (state_ == State::done) return;
  out_ += cancelSequence();
  reason_ = "cancelled";
  state_ = State::done;
}

// True while an answer is due: in the waiting states, or while sending when a ZCRCW is pending or
// the window is full.
bool ZmodemSender::waiting() const {
  switch (state_) {
    case State::init:
    case State::offered:
    case State::eofSent:
    case State::finSent:
      return true;
    case State::sending:
      return waitingForAck_ || position_ - acked_ >= (rxBuffer_ != 0 ? rxBuffer_ : kWindow);
    default:
      return false;
  }
}

void ZmodemSender::timeout() {
  if (state_ == State::done || state_ == State::ready) return;
  if (++timeouts_ >= kTimeoutLimit) return fail("no answer from the receiver");
  switch (state_) {
    case State::init:
      out_ += hexHeader(Header::withPosition(Type::zrqinit, 0));
      break;
    case State::offered:
      sendFileHeader();
      break;
    case State::sending:
    case State::eofSent:
      // Start again from what the receiver acknowledged last.
      out_.clear();
      esc_.reset();
      startData(acked_);
      break;
    case State::finSent:
      // The receiver has every file; its ZFIN is lost.
      if (timeouts_ >= 2) {
        out_ += "OO";
        state_ = State::done;
        events_.push_back(Event::sessionDone);
        return;
      }
      out_ += hexHeader(Header::withPosition(Type::zfin, 0));
      break;
    default:
      break;
  }
}

// Sends the cancel and reports the failure with its reason.
void ZmodemSender::fail(const std::string& why) {
  out_ += cancelSequence();
  end(Event::failed, why);
}

void ZmodemSender::end(Event e, const std::string& why) {
  reason_ = why;
  state_ = State::done;
  events_.push_back(e);
}

// Events come out in the order they were queued.
std::optional<ZmodemSender::Event> ZmodemSender::nextEvent() {
  if (events_.empty()) return std::nullopt;
  const Event e = events_.front();
  events_.pop_front();
  return e;
}

std::string ZmodemSender::takeOutput() { return std::exchange(out_, std::string()); }

}  // namespace transfer::zmodem
