// The item, line and byte reader of sequential text files.
#include "platform/files/text_reader.h"

#include <memory>

#include "platform/error.h"

namespace platform::files {

namespace {
constexpr size_t kChunk = 64 * 1024;

[[noreturn]] void pastEnd() { throw PlatformError(err::kInputPastEnd, "input past end"); }
}  // namespace

// The text and the read position sit in shared pointers so every copy of the fill function shares
// one cursor. Each call hands out what is left, up to n, and 0 once it is used up.
TextReader TextReader::fromString(std::string text) {
  auto data = std::make_shared<std::string>(std::move(text));
  auto pos = std::make_shared<size_t>(0);
  return TextReader([data, pos](char* buf, size_t n) {
    size_t count = std::min(n, data->size() - *pos);
    data->copy(buf, count, *pos);
    *pos += count;
    return count;
  });
}

// The buffer is refilled only when it is used up; after one empty fill, drained_ keeps fill_ from
// being called again.
int TextReader::peek() {
  if (pos_ >= buf_.size()) {
    if (drained_) return -1;
    buf_.resize(kChunk);
    size_t got = fill_(buf_.data(), buf_.size());
    buf_.resize(got);
    pos_ = 0;
    if (got == 0) {
      drained_ = true;
      return -1;
    }
  }
  return static_cast<unsigned char>(buf_[pos_]);
}

bool TextReader::eof() {
  // A cut item still has text waiting, so eof stays false until that text is read.
  if (continue_ != Continue::None) return false;
  return atTextEnd();
}

void TextReader::consumeLineEnd() {
  if (peek() == '\n') skip();
}

std::string TextReader::readItem() {
  Continue cont = continue_;
  continue_ = Continue::None;
  if (cont == Continue::Quoted) return readQuoted({});
  // The first quote of the pair was taken before the cut; skipping the second starts the next item
  // with one quote.
  if (cont == Continue::QuotedQuote) {
    skip();
    return readQuoted("\"");
  }
  if (cont == Continue::Unquoted) return readUnquoted({});

  for (int c = peek(); c == ' ' || c == 0; c = peek()) skip();
  if (atTextEnd()) pastEnd();
  if (peek() == '"') {
    skip();
    return readQuoted({});
  }
  return readUnquoted({});
}

// The inside of a quoted item up to its closing quote, then what follows it.
std::string TextReader::readQuoted(std::string item) {
  for (;;) {
    if (atTextEnd()) return item;  // the closing quote is missing: the text ends the item
    int c = peek();
    if (c == '"') {
      skip();
      // Without doubled quotes, every quote closes the item, even one followed by another quote.
      if (!doubledQuotes_ || peek() != '"') break;
      if (item.size() == kMaxItem) {
        continue_ = Continue::QuotedQuote;
        return item;
      }
      skip();
      item += '"';
      continue;
    }
    if (c == 0) {
      skip();
      continue;
    }
    // The limit is checked before a character is taken, so that character stays in the buffer: a
    // 300-character item comes back as 255, then 45.
    if (item.size() == kMaxItem) {
      continue_ = Continue::Quoted;
      return item;
    }
    item += static_cast<char>(c);
    skip();
  }
  while (peek() == ' ') skip();
  int c = peek();
  // Any other character is left in place to begin the next item.
  if (c == ',') {
    skip();
  } else if (c == '\r') {
    skip();
    consumeLineEnd();
  } else if (c == '\n') {
    skip();
  }
  return item;
}

// An item without quotes: up to a comma or a line end, both consumed.
std::string TextReader::readUnquoted(std::string item) {
  for (;;) {
    if (atTextEnd()) return item;
    int c = peek();
    if (c == ',') {
      skip();
      return item;
    }
    if (c == '\r') {
      skip();
      consumeLineEnd();
      return item;
    }
    if (c == '\n') {
      skip();
      return item;
    }
    if (c == 0) {
      skip();
      continue;
    }
    if (item.size() == kMaxItem) {
      continue_ = Continue::Unquoted;
      return item;
    }
    item += static_cast<char>(c);
    skip();
  }
}

std::string TextReader::readLine() {
  if (continue_ != Continue::None) {
    // A line read after a cut item starts where the item stopped.
    continue_ = Continue::None;
  } else if (atTextEnd()) {
    pastEnd();
  }
  std::string line;
  for (;;) {
    if (atTextEnd()) return line;
    int c = peek();
    if (c == '\r') {
      skip();
      consumeLineEnd();
      return line;
    }
    if (c == '\n') {
      skip();
      return line;
    }
    // Ctrl-Z also ends a line, through atTextEnd; a 256th byte stays unread and begins the next
    // line.
    if (line.size() == kMaxItem) return line;
    line += static_cast<char>(c);
    skip();
  }
}

std::string TextReader::readBytes(size_t max) {
  continue_ = Continue::None;
  std::string out;
  // peek refills the buffer, then whole runs are copied from it; Ctrl-Z counts as data here, since
  // only the end of the data stops the loop.
  while (out.size() < max && peek() >= 0) {
    size_t take = std::min(max - out.size(), buf_.size() - pos_);
    out.append(buf_, pos_, take);
    pos_ += take;
  }
  return out;
}

}  // namespace platform::files
