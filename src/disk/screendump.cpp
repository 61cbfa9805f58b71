// The screendump: the screen's rows appended to the screendump file.
#include "core/error_handler.h"
#include "core/screen.h"
#include "core/session.h"
#include "core/sound.h"
#include "core/status_row.h"
#include "disk/disk_commands.h"
#include "editions/edition.h"
#include "errors/place_guard.h"
#include "platform/error.h"
#include "platform/sound/clock.h"
#include "transfer/capture.h"

namespace disk {

namespace {

constexpr size_t kDumpWidth = 79;

// The ending the screendump shares with the error rules' file-command ending.
void commonEnding(core::Session& s) { core::fileCommandEnding(s); }

}  // namespace

std::string screendumpRecord(const std::array<std::string, 24>& rows, std::string_view date,
                             std::string_view time) {
  std::string out;
  for (const std::string& r : rows) {
    std::string line = r.substr(0, kDumpWidth);
    line.resize(kDumpWidth, ' ');
    out += line + "\r\n";
  }
  out += std::string(kDumpWidth, '-') + "\r\n";
  const char* opening = editions::kVariant ? "===QUENDIX SCREENDUMP - " : "*** QUENDIX III SCREENDUMP - ";
  const char* closing = editions::kVariant ? "===" : " ***";
  out += opening + std::string(date) + " at " + std::string(time) + closing + "\r\n";
  out += std::string(kDumpWidth, '=') + "\r\n";
  return out;
}

void screenDump(core::Session& s) {
  if constexpr (editions::kVariant) {
    s.platform.speaker().sound(440, platform::Ticks(2));  // played directly
  } else {
    core::tone(s, 440, 2);
  }
  // The dump file takes the capture slot; the capture gets it back on every
  // way out, before a failure's rule runs.
  transfer::CaptureSlotLoan loan(s);
  auto giveBack = [&] {
    try {
      loan.giveBack();
    } catch (const platform::PlatformError&) {
      // The capture reopens its file at its next block.
    }
  };
  const std::string& name = s.applied.screendumpFile;
  std::unique_ptr<platform::OutputFile> dump;
  try {
    errors::PlaceGuard guard(errors::Place::screendumpOpen);
    dump = s.platform.files().openAppend(name);
  } catch (const platform::PlatformError& e) {
    const errors::Place place = errors::takeFailurePlace(errors::Place::screendumpOpen);
    giveBack();
    core::handleError(s, e.code(), place);
    return;
  }
  platform::Clock& clock = s.platform.clock();
  core::showStatusNotice(s, (editions::kVariant ? "Appending to" : " Appending to ") + name +
                                (editions::kVariant ? " at" : " at ") +
                                platform::formatTimeOfDay(clock.timeOfDay()));
  std::array<std::string, 24> rows;
  for (int r = 1; r <= 24; ++r) rows[static_cast<size_t>(r - 1)] = s.console().rowText(r);
  const std::string record = screendumpRecord(rows, platform::formatDate(clock.date()),
                                              platform::formatTimeOfDay(clock.timeOfDay()));
  try {
    errors::PlaceGuard guard(errors::Place::command);
    dump->write(record);
    dump->close();
  } catch (const platform::PlatformError& e) {
    const errors::Place place = errors::takeFailurePlace(errors::Place::command);
    dump.reset();  // closed as far as it can be
    giveBack();
    errors::Continuation c = core::handleError(s, e.code(), place);
    if (c == errors::Continuation::captureEnding) {
      transfer::stopReceive(s);
      return;
    }
    if (c != errors::Continuation::terminalLoop) core::goOn(c);
    return;
  }
  giveBack();
  commonEnding(s);
}

}  // namespace disk
