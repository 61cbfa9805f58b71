// Reading a sequential text file: quoted items, lines and raw bytes.
//
// The reader pulls bytes through a `Fill` function (the host file, or a
// string in tests) into a buffer and hands them out by the rules of the
// program's text files:
//  - Ctrl-Z (26) ends the text for items, lines and eof(); raw reads
//    (readBytes) see every byte.
//  - An item: blanks before it are skipped; an item that begins with a double
//    quote runs to the next double quote (commas, CR and LF inside belong to
//    it); after the closing quote blanks are skipped and a comma, or CR with
//    its LF, is consumed; any other character begins the next item.  An item
//    without a leading quote runs to the next comma or CR (the comma, or CR
//    and its LF, consumed).  NULs are dropped.  At most 255 characters: the
//    rest of the same item's text (still inside its quotes when it was
//    quoted) is read as the next item.  A lone LF is taken where CR LF may
//    end a line, so files edited on a Unix host still read.  Past the end: 62.
//  - A line: the bytes up to CR, CR LF or LF (the line end consumed, not
//    returned), at most 255 of them (the rest is the next line).  Past the
//    end: 62.
//  - Optionally (setDoubledQuotes), two double quotes in a row inside a
//    quoted item stand for one double quote of the item's text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform::files {

class TextReader {
 public:
  // Reads up to `n` bytes into `buf`, returning the count (0 at the end);
  // throws PlatformError on a failure.
  using Fill = std::function<size_t(char* buf, size_t n)>;

  static constexpr size_t kMaxItem = 255;
  static constexpr char kEndOfFile = 26;

  explicit TextReader(Fill fill) : fill_(std::move(fill)) {}

  // A reader over a fixed text (tests, in-memory files).
  static TextReader fromString(std::string text);

  // True when nothing but (at most) the end-of-file mark is left.
  bool eof();
  std::string readItem();
  std::string readLine();
  // Up to `max` raw bytes, Ctrl-Z included; "" at the end.
  std::string readBytes(size_t max);
  // Takes a doubled quote inside a quoted item as one quote (off by default).
  void setDoubledQuotes(bool on) { doubledQuotes_ = on; }

 private:
  // What the next item continues after a 255-character cut (QuotedQuote: a
  // doubled quote whose second quote has not been taken yet).
  enum class Continue { None, Quoted, QuotedQuote, Unquoted };

  int peek();  // next byte 0-255, or -1 at the end of the data
  void skip() { ++pos_; }
  bool atTextEnd() {
    int c = peek();
    return c < 0 || c == kEndOfFile;
  }
  std::string readQuoted(std::string item);
  std::string readUnquoted(std::string item);
  void consumeLineEnd();  // after CR: its LF

  Fill fill_;
  std::string buf_;
  size_t pos_ = 0;
  bool drained_ = false;
  Continue continue_ = Continue::None;
  bool doubledQuotes_ = false;
};

}  // namespace platform::files
