// The temporary Alt keys: the editor on row 25 and the Alt-key files.
#include "keys/alt_keys.h"

#include <algorithm>
#include <memory>

#include "core/error_handler.h"
#include "core/line_input.h"
#include "core/links.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "errors/place_guard.h"
#include "platform/error.h"
#include "platform/files/text_reader.h"

namespace keys {

namespace {

using core::Session;
using core::TerminalState;

constexpr char kLeftEdge = static_cast<char>(198);
constexpr char kRightEdge = static_cast<char>(181);
constexpr char kTriangle = 16;
constexpr int kTextCol = 15;   // typed text starts here on row 25
constexpr int kDigitCol = 17;  // the cursor while the digit is awaited
constexpr size_t kCutTo = 49;  // an overlong text is cut to this
constexpr char kQuote = '"';

bool editing(const core::AltKeyEditor& e) { return e.altKeyAwaitingNumber || e.altKeyEditing; }

// The cursor's place in the editor: after the prompt, or after the text typed.
void placeEditCursor(Session& s) {
  const int col = s.altKeyEdit.altKeyAwaitingNumber
                      ? kDigitCol
                      : kTextCol + static_cast<int>(s.altKeyEdit.altKeyText.size());
  s.console().locate(25, std::min(col, platform::kCols));
}

// True when characters wait on the line.
bool lineHasData(Session& s) {
  errors::PlaceGuard guard(errors::Place::terminalReceive);
  return s.serial().isOpen() && s.serial().waiting() > 0;
}

// Row 25 after a key was stored: the strip, then the ordinary row when no key holds a string.
void redrawRow25(Session& s) {
  core::showAltKeyStrip(s);
  if (!s.macros.anyAltKey()) core::drawOrdinaryRow(s);
}

void takeDigit(Session& s, const std::string& key) {
  if (key.size() != 1 || key[0] < '0' || key[0] > '9') {
    core::beep(s);
    return;
  }
  s.altKeyEdit.altKeyNumber = key[0] == '0' ? 10 : key[0] - '0';
  s.altKeyEdit.altKeyAwaitingNumber = false;
  s.altKeyEdit.altKeyEditing = true;
  s.altKeyEdit.altKeyText.clear();
  core::setNormalColours(s);
  core::writeAt(s, 25, 1,
                std::string(5, kTriangle) + " Alt-" + core::numberText(s.altKeyEdit.altKeyNumber) +
                    kLeftEdge + "    " + kRightEdge);
}

void storeKey(Session& s) {
  std::string& text = s.altKeyEdit.altKeyText;
  if (!text.empty())
    s.macros.altKeys[static_cast<size_t>(s.altKeyEdit.altKeyNumber - 1)] = text == " " ? std::string() : text;
  text.clear();
  s.altKeyEdit.altKeyEditing = false;
  s.altKeyEdit.altKeyAwaitingNumber = false;
  redrawRow25(s);
}

// One typed key while the text is being typed.  Returns true when Enter stored it.
bool takeTextKey(Session& s, const std::string& key) {
  std::string& text = s.altKeyEdit.altKeyText;
  core::setNormalColours(s);
  if (text.size() > kMaxAltKey) {
    text.resize(kCutTo);
    core::writeAt(s, 25, 64, std::string(" ") + kRightEdge);
    core::beep(s);
    core::writeAt(s, 25, 66, "(max 50 chrs.)");
    return false;
  }
  if (key.size() == 1 && key[0] == core::BS) {
    if (text.empty()) return false;
    const int col = kTextCol + static_cast<int>(text.size()) - 1;
    core::writeAt(s, 25, col, " ");
    s.console().locate(25, col);
    text.pop_back();
    return false;
  }
  if (key.size() == 1 && key[0] == core::CR) {
    storeKey(s);
    return true;
  }
  const auto c = static_cast<unsigned char>(key[0]);
  if (c > 31) {
    s.console().put(c);
  } else {
    core::setHighlightColours(s);
    s.console().put(static_cast<uint8_t>(c + 64));
    core::setNormalColours(s);
  }
  s.console().write(std::string("    ") + kRightEdge);
  if (key.size() == 1 && s.applied.isCrSubstitute(key[0])) {
    text.push_back(core::CR);
  } else {
    text += key;
  }
  return false;
}

// The cancel ending of the Alt-key commands.
void cancelEnding(Session& s) {
  core::beep(s);
  core::showLine(s, "===CANCELLED===");
}

// The refusal while a capture or a transmit holds the files.
bool refusedDuringFileOperations(Session& s, std::string_view text) {
  if (!s.switches.captureOn && !s.switches.transmitOn) return false;
  core::beep(s);
  core::showLine(s, text);
  cancelEnding(s);
  return true;
}

// Asks for a file name after `prompt`; "" when the user gave none.
std::string askFileName(Session& s, std::string_view prompt) {
  core::beep(s);
  core::showLine(s, prompt);
  std::string name = core::lineInput(s, kMaxAltFileName);
  core::newLine(s);
  return name;
}

// Runs `open` with its place set; a failure goes to the error rules.  Returns
// false when the rules ask for the command again (the file was not found).
template <class Open>
bool openHandled(Session& s, errors::Place place, errors::Continuation again, Open open) {
  try {
    errors::PlaceGuard guard(place);
    open();
    return true;
  } catch (const platform::PlatformError& e) {
    core::handleCaught(s, e, place, {again});
    return false;
  }
}

std::string keyLine(int n, std::string_view text) {
  return "Alt-" + core::numberText(n) + " = " + std::string(text);
}

}  // namespace

std::string altKeyShown(std::string_view key, const std::optional<char>& crSubstitute) {
  std::string out(key);
  if (crSubstitute) std::replace(out.begin(), out.end(), core::CR, *crSubstitute);
  return out;
}

std::string altKeyFileLine(std::string_view key, const std::optional<char>& crSubstitute) {
  std::string line(1, kQuote);
  for (char c : altKeyShown(key, crSubstitute)) {
    if (c == kQuote) line.push_back(kQuote);
    line.push_back(c);
  }
  line += "\"\r\n";
  return line;
}

std::string altKeyOfItem(std::string_view item, const std::optional<char>& crSubstitute) {
  std::string key(item);
  if (crSubstitute) std::replace(key.begin(), key.end(), *crSubstitute, core::CR);
  if (key.size() > kMaxAltKey) key.resize(kMaxAltKey);
  return key;
}

AltEdit altKeyEditStep(Session& s, const std::string& key) {
  if (key.empty()) {
    if (!lineHasData(s)) return AltEdit::goOn;
    s.altKeyEdit.altKeyEditing = true;
    core::restoreCursor(s);
    return AltEdit::receive;
  }
  if (s.altKeyEdit.altKeyAwaitingNumber) {
    takeDigit(s, key);
    return AltEdit::goOn;
  }
  return takeTextKey(s, key) ? AltEdit::stored : AltEdit::goOn;
}

void beginAltKeyEdit(Session& s) {
  core::beep(s);
  core::setNormalColours(s);
  core::writeAt(s, 25, 1, std::string("  set Alt-(1-0):  ") + kRightEdge);
  s.altKeyEdit.altKeyAwaitingNumber = true;
  s.altKeyEdit.altKeyEditing = false;
  s.altKeyEdit.altKeyText.clear();
  // The editor and the loop's receive step take turns until the key is
  // stored.  A failure while text is received goes through the error rules
  // here, so that the keys typed afterwards still reach the editor.
  while (editing(s.altKeyEdit)) {
    try {
      if (keys::altKeyEditor(s) == core::LoopStep::receive) s.links.pass(s, core::LoopStep::receive);
    } catch (const core::RestartLoop&) {
    } catch (const platform::PlatformError& e) {
      core::handleCaught(s, e, errors::Place::terminalReceive,
                         {errors::Continuation::terminalLoop, errors::Continuation::returnToCaller});
    }
    if (editing(s.altKeyEdit)) core::rememberCursor(s);
  }
}

void loadAltKeys(Session& s) {
  errors::PlaceGuard guard(errors::Place::command);
  for (;;) {
    if (refusedDuringFileOperations(s, "ALT-1/0 KEYS CANNOT BE LOADED DURING FILE OPERATIONS")) return;
    const std::string name = askFileName(s, "SPECIFY FILENAME TO LOAD FROM === : ");
    if (name.empty()) return cancelEnding(s);
    s.console().clear();
    std::unique_ptr<platform::InputFile> in;
    if (!openHandled(s, errors::Place::altKeyLoadOpen, errors::Continuation::altKeyLoadAgain,
                     [&] { in = s.platform.files().openInput(name); }))
      continue;

    platform::files::TextReader reader([&in](char* buf, size_t n) {
      const std::string bytes = in->readBytes(n);
      bytes.copy(buf, bytes.size());
      return bytes.size();
    });
    reader.setDoubledQuotes(true);
    int count = 0;
    while (count < kAltKeyCount && !reader.eof()) {
      const std::string item = reader.readItem();
      ++count;
      core::showLine(s, keyLine(count, item));
      s.macros.altKeys[static_cast<size_t>(count - 1)] = altKeyOfItem(item, s.applied.crSubstitute);
    }
    in->close();
    // A short file: what it holds is loaded, the other keys are left empty.
    if (count < kAltKeyCount) {
      for (int n = count; n < kAltKeyCount; ++n) s.macros.altKeys[static_cast<size_t>(n)].clear();
      core::showLine(s, "===File holds only" + core::numberText(count) + "of 10 keys; the rest are empty===");
    }
    core::beep(s);
    core::showLine(s, "Alt-1 THRU Alt-0 LOADED FROM:" + name);
    core::drawStatusRow(s);
    return;
  }
}

void saveAltKeys(Session& s) {
  errors::PlaceGuard guard(errors::Place::command);
  for (;;) {
    if (refusedDuringFileOperations(s, "ALT-1/0 KEYS CANNOT BE SAVED  DURING FILE OPERATIONS")) return;
    const std::string name = askFileName(s, "SPECIFY FILENAME TO SAVE INTO === : ");
    if (name.empty()) return cancelEnding(s);
    s.console().clear();
    std::unique_ptr<platform::OutputFile> out;
    // Written to a temporary file and renamed over the old one when complete.
    if (!openHandled(s, errors::Place::altKeySaveOpen, errors::Continuation::altKeySaveAgain,
                     [&] { out = s.platform.files().openOutput(name, true); }))
      continue;
    for (int n = 1; n <= kAltKeyCount; ++n) {
      const std::string& key = s.macros.altKeys[static_cast<size_t>(n - 1)];
      core::showLine(s, keyLine(n, altKeyShown(key, s.applied.crSubstitute)));
      out->write(altKeyFileLine(key, s.applied.crSubstitute));
    }
    out->close();
    core::beep(s);
    core::showLine(s, "Alt-1 THRU Alt-0 SAVED INTO:" + name);
    core::drawStatusRow(s);
    return;
  }
}

// The editor's polling: a key goes to the editor; with no key, characters
// waiting on the line hand over to the loop's receive step; otherwise the
// platform idles until a key or a byte may be there.
core::LoopStep altKeyEditor(Session& s) {
  for (;;) {
    keys::placeEditCursor(s);
    const std::string key = core::pollKey(s);  // a key that ended received music comes first
    switch (keys::altKeyEditStep(s, key)) {
      case keys::AltEdit::receive:
        return core::LoopStep::receive;
      case keys::AltEdit::stored:
        return core::LoopStep::start;
      case keys::AltEdit::goOn:
        if (key.empty()) s.platform.idle(platform::kForever);
        break;
    }
  }
}

}  // namespace keys
