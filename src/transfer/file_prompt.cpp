// The file prompt, its options, the listing and the free-space line.
#include "transfer/file_prompt.h"

#include "core/error_handler.h"
#include "core/line_input.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "core/text.h"
#include "editions/edition.h"
#include "errors/place_guard.h"
#include "menus/params_menu.h"
#include "platform/error.h"
#include "platform/keyboard/scan_codes.h"
#include "settings/text.h"
#include "transfer/capture.h"

namespace transfer {

using core::CaptureBuffers;
using core::RestartLoop;
using core::TerminalState;
using core::TransferState;

namespace {

constexpr int kMaxSpec = 128;
constexpr int kPromptEndCol = 18;  // the column just after "   specification:"
constexpr int kListField = 13;     // columns of one 8.3 name in the listing
constexpr int kListMinRoom = 14;   // a new listing line starts when fewer columns remain

// The keys that enter their strings at the prompt: the forty function keys,
// and in the full edition also Alt-1..Alt-0.
bool isKeyMacro(int code) {
  using namespace platform::scan;
  const bool altKey = code >= kAlt1 && code <= kAlt0;
  return (code >= kF1 && code <= kF10) || (code >= kShiftF1 && code <= kAltF10) ||
         (!editions::kVariant && altKey);
}

// The string of a function key or Alt key, from the dispatcher's table (in
// IBM 3101 mode too: the 3101 key codes are for the line).
std::string macroText(const core::Session& s, int code) {
  std::string text;
  s.links.macroKeyText(s, code, text);
  return text;
}

// Reads the answer: the first part of the prompt (first key, key macro, recall,
// the line editor).  Returns the answer in capitals.
std::string readAnswer(core::Session& s, FileCommand command, std::string start, bool haveStart) {
  TransferState& t = s.transfer;
  if (!haveStart) {
    for (;;) {
      const std::string key = s.platform.waitKey();
      if (key.size() == 1 && (key[0] == core::CR || key[0] == core::BS)) return "";
      if (key.size() == 2 && key[0] == '\0') {
        const int code = static_cast<unsigned char>(key[1]);
        if (!isKeyMacro(code)) {
          core::beep(s);
          continue;
        }
        start = macroText(s, code);
      } else {
        start = key.substr(0, 1);
      }
      break;
    }
  }
  if (start == " ") {
    switch (command) {
      case FileCommand::receive:
        t.workingSpec = t.lastReceiveSpec;
        break;
      case FileCommand::transmit:
        t.workingSpec = t.lastTransmitSpec;
        break;
      case FileCommand::view:
        t.workingSpec = t.lastViewSpec;
        break;
      case FileCommand::remove:
        break;  // delete keeps the previous file name
    }
    start = t.workingSpec;
  }
  if (start.size() > kMaxSpec) start.resize(kMaxSpec);
  s.console().write(start);
  std::string answer = core::toCapitals(core::lineInput(s, kMaxSpec, start));
  core::newLine(s);
  s.console().showCursor(true);
  return answer;
}

// The "?" path: the free space of the pattern's drive and the names that match.
void listFiles(core::Session& s, const std::string& pattern) {
  s.transfer.freeSpaceDrive = pattern.substr(0, 2);
  core::newLine(s);
  showFreeSpace(s);
  std::vector<platform::DirEntry> entries;
  try {
    errors::PlaceGuard guard(errors::Place::fileListing);
    entries = s.platform.files().list(pattern);
  } catch (const platform::PlatformError& e) {
    core::handleError(s, e.code(), errors::takeFailurePlace(errors::Place::fileListing));
    return;
  }
  for (const std::string& line : listingLines(entries)) core::showLine(s, line);
  core::newLine(s);
}

// What became of the answer's option.
enum class OptionResult {
  accepted,
  offerDefault,  // the default pacing option is offered: the answer is edited again
  abandoned,     // the variant edition asked for 8 data bits: the menu has run
};

// The variant edition's binary and XMODEM transfers need 8 data bits; it does
// not switch the line itself: the user is told and the parameters menu
// follows at once, from its "Present parameters: " line.
[[maybe_unused]] bool needsEightBits(core::Session& s, FileCommand command, bool xmodem) {
  const bool binary = command == FileCommand::transmit && s.transfer.transmitKind == TransferKind::binary;
  if (!(xmodem || binary) || s.applied.commParams.dataBits == "8") return false;
  // Abandoned: no transfer runs, so no receive or transmit kind stays set.
  s.transfer.receiveKind = TransferKind::text;
  s.transfer.transmitKind = TransferKind::text;
  core::beep(s);
  core::showLine(s, "*** You must communicate at 8 DATA BITS for binary or XMODEM ***");
  menus::showParametersMenuFromPresentLine(s);
  return true;
}

// Applies the option of `workingSpec`.
OptionResult applyOption(core::Session& s, FileCommand command) {
  TransferState& t = s.transfer;
  ParsedSpec parsed = parseOption(t.workingSpec);
  if (!parsed.hasOption) {
    if (command == FileCommand::transmit && !s.applied.pacingOption.empty() && !t.defaultsOffered) {
      t.defaultsOffered = true;
      return OptionResult::offerDefault;
    }
    return OptionResult::accepted;
  }
  const TransferOption& o = parsed.option;
  t.workingSpec = o.name;
  // Binary and paced set the transmit kind whatever the command; XMODEM
  // only for a receive or a transmit.
  if (o.kind == TransferKind::binary) s.transfer.transmitKind = TransferKind::binary;
  if (o.kind == TransferKind::xmodem) {
    if (command == FileCommand::receive) s.transfer.receiveKind = TransferKind::xmodem;
    if (command == FileCommand::transmit) s.transfer.transmitKind = TransferKind::xmodem;
  }
  if (o.kind == TransferKind::paced) {
    s.transfer.transmitKind = TransferKind::paced;
    t.pacingText = o.pacingText;
    t.pacingSeconds = o.pacingSeconds;
  }
  const bool xmodem =
      s.transfer.transmitKind == TransferKind::xmodem || s.transfer.receiveKind == TransferKind::xmodem;
  const bool eightBits = s.applied.commParams.dataBits == "8";
  if constexpr (editions::kVariant) {
    if (needsEightBits(s, command, xmodem)) return OptionResult::abandoned;
  } else if (xmodem && !eightBits) {
    core::beep(s);
    core::showLine(s, "*** Automatically converting to 8 databits for XMODEM ***");
  }
  // A binary transmission leaves the line as it is; at fewer than 8 data
  // bits the line cannot carry the eighth bit, and the user is told so.
  if (!editions::kVariant && command == FileCommand::transmit &&
      s.transfer.transmitKind == TransferKind::binary && !eightBits) {
    core::beep(s);
    core::showLine(s, "*** Binary at " + s.applied.commParams.dataBits +
                          " databits: the line drops the 8th bit of every byte ***");
  }
  if (xmodem && s.applied.stripCount != 0) {
    core::beep(s);
    core::showLine(s, "*** Stripping disabled for XMODEM ***");
    s.applied.stripCount = 0;
  }
  return OptionResult::accepted;
}

// Opens the file on the command's slot.
void openFile(core::Session& s, FileCommand command) {
  const std::string& name = s.transfer.workingSpec;
  errors::PlaceGuard guard(errors::Place::filePromptOpen);
  if (command == FileCommand::receive) {
    transfer::writeOutCapture(s);
    if (s.captureFile) {
      auto old = std::move(s.captureFile);
      old->close();
    }
    if (s.transfer.receiveKind == TransferKind::xmodem) {
      // Opened (made when missing) as it will be written, with nothing
      // changed: an existing file keeps its content until the first block.
      s.captureRecords = s.platform.files().openRandom(name, 128);
      return;
    }
    s.captureFile = s.platform.files().openAppend(name);
  } else {
    if (s.workFile) {
      auto old = std::move(s.workFile);
      old->close();
    }
    s.workFile = s.platform.files().openInput(name);
  }
}

}  // namespace

bool promptFileSpec(core::Session& s, FileCommand command) {
  TransferState& t = s.transfer;
  for (;;) {
    t.defaultsOffered = false;
    s.console().write("   specification:");
    std::string answer = readAnswer(s, command, "", false);
    for (;;) {
      if (answer.empty()) break;
      t.workingSpec = answer;
      if (t.workingSpec[0] == '?') break;
      // Only the name is looked at for a drive: a colon in a pacing text
      // ("=P:") does not keep the logged drive away.
      if (t.workingSpec.substr(0, t.workingSpec.find('=')).find(':') == std::string::npos)
        t.workingSpec = s.applied.loggedDrive + t.workingSpec;
      if (command == FileCommand::receive) t.lastReceiveSpec = t.workingSpec;
      if (command == FileCommand::transmit) t.lastTransmitSpec = t.workingSpec;
      if (command == FileCommand::view) t.lastViewSpec = t.workingSpec;
      const OptionResult option = applyOption(s, command);
      if (option == OptionResult::abandoned) return false;
      if (option == OptionResult::accepted) break;
      // The default pacing option is offered over the first answer.
      std::string offered = t.workingSpec + s.applied.pacingOption;
      s.console().locate(std::max(1, s.console().row() - 1), kPromptEndCol);
      core::beep(s);
      answer = readAnswer(s, command, offered, true);
    }
    if (answer.empty()) {
      core::beep(s);
      core::showLine(s, "===CANCELLED===");
      return false;
    }
    if (t.workingSpec[0] == '?') {
      t.workingSpec = listingPattern(t.workingSpec, s.applied.loggedDrive);
      listFiles(s, t.workingSpec);
      continue;
    }
    try {
      openFile(s, command);
    } catch (const platform::PlatformError& e) {
      // Most failures ask again; a full disk ends the command (its rule's
      // ending runs in the handler, or the capture's ending here).
      const errors::Continuation c =
          core::handleCaught(s, e, errors::Place::filePromptOpen,
                             {errors::Continuation::filePromptAgain, errors::Continuation::terminalLoop,
                              errors::Continuation::captureEnding});
      if (c == errors::Continuation::filePromptAgain) continue;
      if (c == errors::Continuation::captureEnding) stopReceive(s);
      return false;
    }
    core::showLine(s, std::string(t.workingSpec.size() + 18, '='));
    switch (command) {
      case FileCommand::receive:
        t.captureFileName = t.workingSpec;
        break;
      case FileCommand::transmit:
        t.transmitFileName = t.workingSpec;
        break;
      case FileCommand::view:
        t.viewFileName = t.workingSpec;
        break;
      case FileCommand::remove:
        break;
    }
    return true;
  }
}

void showFreeSpace(core::Session& s) {
  if constexpr (editions::kVariant) return;  // the variant edition shows no free space
  const std::string& drive = s.transfer.freeSpaceDrive;
  platform::FileSystem& fs = s.platform.files();
  uint64_t bytes = 0;
  try {
    errors::PlaceGuard guard(errors::Place::freeSpaceProbe);
    // The readiness check: a mapped drive whose directory cannot be read is
    // not ready (71); a drive that is not mapped passes, as on the PC.
    const char typed = drive.empty() ? 'B' : static_cast<char>(drive[0] & ~0x20);
    if (fs.driveExists(typed)) fs.freeBytes(typed);
  } catch (const platform::PlatformError& e) {
    if (core::handleError(s, e.code(), errors::takeFailurePlace(errors::Place::freeSpaceProbe)) ==
        errors::Continuation::freeSpaceEnd)
      return;
  }
  try {
    errors::PlaceGuard guard(errors::Place::freeSpaceProbe);
    bytes = fs.freeBytes(freeSpaceLetter(drive));
  } catch (const platform::PlatformError& e) {
    errors::takeFailurePlace();
    // The query's own failure: a drive that cannot tell its free space.
    core::showLine(s, "DISK NOT READY!");
    return;
  }
  core::showLine(s, drive + " Drive Free Space = " + core::numberText(static_cast<long>(bytes)));
}

ParsedSpec parseOption(std::string_view spec) {
  ParsedSpec out;
  const size_t p = spec.find('=');
  if (p == std::string_view::npos) {
    out.option.name = std::string(spec);
    return out;
  }
  out.hasOption = true;
  TransferOption& o = out.option;
  o.name = std::string(spec.substr(0, p));
  const std::string_view text = spec.substr(p + 1);
  // The option's letter: exactly "B" or "X", or "P" followed by the pacing;
  // anything else names no kind.
  if (text == "B") o.kind = TransferKind::binary;
  if (text == "X") o.kind = TransferKind::xmodem;
  if (!text.empty() && text[0] == 'P') {
    o.kind = TransferKind::paced;
    o.pacingText = std::string(text.substr(1));
    o.pacingSeconds = settings::readNumber(o.pacingText);
  }
  return out;
}

std::string listingPattern(std::string_view spec, std::string_view loggedDrive) {
  if (spec == "?") return std::string(loggedDrive) + "*.*";
  std::string rest(spec.substr(1));
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  if (rest.find(':') == std::string::npos) rest = std::string(loggedDrive) + rest;
  if (!rest.empty() && rest.back() == ':') rest += "*.*";
  return rest;
}

std::vector<std::string> listingLines(const std::vector<platform::DirEntry>& entries) {
  std::vector<std::string> lines;
  std::string line;
  for (const platform::DirEntry& e : entries) {
    const std::string& n = e.name;
    const size_t dot = n.rfind('.');
    std::string base = dot == std::string::npos || dot == 0 ? n : n.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? "" : n.substr(dot + 1);
    std::string field;
    if (base.size() <= 8 && ext.size() <= 3) {
      base.resize(8, ' ');
      ext.resize(3, ' ');
      field = base + (ext == "   " ? " " : ".") + ext + " ";
    } else {
      field = n + " ";
      field.resize((field.size() + kListField - 1) / kListField * kListField, ' ');
    }
    if (!line.empty() && line.size() + field.size() > 79) {
      lines.push_back(line);
      line.clear();
    }
    line += field;
    if (80 - static_cast<int>(line.size()) < kListMinRoom) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

char freeSpaceLetter(std::string_view drive) {
  const char c = drive.empty() ? 'B' : static_cast<char>(drive[0] & ~0x20);
  return (c == 'A' || (c >= 'C' && c <= 'F')) ? c : 'B';
}

}  // namespace transfer
