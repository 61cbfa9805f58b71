// Fuzz target: received text from the line through the terminal's rules
// (strip filter, escape collection, the display rules and the ANSI
// sequences, or the ANSI-BBS screen) into the screen model.  The first bytes
// choose the switches and the reading; the rest arrives in blocks of up to
// 255 characters as the loop reads them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/session.h"
#include "core/text.h"
#include "platform/files/memory_printer.h"
#include "platform/files/posix_file_system.h"
#include "platform/sim/sim_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const std::string dir = std::filesystem::temp_directory_path().string();
  platform::sim::SimPlatform sim(
      std::make_unique<platform::PosixFileSystem>(platform::PosixFileSystem::DriveMap{{'A', dir}}, dir),
      std::make_unique<platform::MemoryPrinter>());
  sim.world().setLimit(platform::Micros(60'000'000));  // music may not hold the run for ever
  core::Session s(sim);
  const uint8_t flags = data[0];
  s.state.silentOn = flags & 1;
  s.state.printoutOn = flags & 2;
  s.state.stripCount = (flags >> 2) & 3;
  if (flags & 16) sim.setAnsiMode(platform::AnsiMode::bbs);
  s.state.stripPairs[0] = {std::string(1, static_cast<char>(data[1])), ""};
  s.state.stripPairs[1] = {std::string(1, static_cast<char>(data[2])), std::string(1, 'x')};
  s.state.stripPairs[2] = {std::string(1, static_cast<char>(data[3])), std::string(1, '\n')};
  if (s.state.printoutOn) sim.printer().open("LPT1:");
  const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
  try {
    for (size_t i = 0; i < text.size(); i += 255) {
      s.state.rxBlock = text.substr(i, 255);
      core::processReceivedBlock(s);
    }
  } catch (const platform::PlatformError&) {
    // A failure goes to the error handler in the program; here it ends the input.
  } catch (const platform::sim::SimFinished&) {
  } catch (const core::RestartLoop&) {
  }
  return 0;
}
