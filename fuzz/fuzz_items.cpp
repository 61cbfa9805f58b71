// Fuzz target: the readers of the program's text files (quoted items as in
// the settings file, lines as the viewer reads them) on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/files/text_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int mode = 0; mode < 3; ++mode) {
    auto reader = platform::files::TextReader::fromString(text);
    try {
      for (int i = 0; i < 10000 && !reader.eof(); ++i) {
        std::string piece = mode == 0   ? reader.readItem()
                            : mode == 1 ? reader.readLine()
                                        : reader.readBytes(7);
        if (piece.size() > platform::files::TextReader::kMaxItem && mode != 2) __builtin_trap();
      }
    } catch (const platform::PlatformError&) {
    }
  }
  return 0;
}
