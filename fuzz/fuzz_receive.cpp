// Fuzz target: received text from the line through the terminal's rules
// (strip filter, escape collection, the display rules, the ANSI sequences
// with music, pages and the input request, IBM 3101 mode, or the ANSI-BBS screen) into the screen
// model.  The first bytes choose the switches and the reading; the rest arrives in blocks of
// up to 255 characters as the loop reads them, with 3101 mode switched
// between blocks when asked.  After every block the screen model and the
// state must hold their invariants (cursor on the screen, colours and pages
// in range, 3101 cursor in its window, buffers within their caps).
// Enter is pressed every 20 virtual seconds, which answers input requests
// and ends foreground music.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/session.h"
#include "core/text.h"
#include "emulation/ansi.h"
#include "platform/files/memory_printer.h"
#include "platform/files/posix_file_system.h"
#include "platform/sim/sim_platform.h"
#include "terminal/program.h"
#include "terminal/received_text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The invariants every received block must leave.
void checkInvariants(core::Session& s) {
  const platform::Console& con = s.platform.console();
  check(con.row() >= 1 && con.row() <= platform::kRows && con.col() >= 1 && con.col() <= platform::kCols);
  check(con.visualRow() >= 1 && con.visualRow() <= platform::kRows);
  check(con.visualCol() >= 1 && con.visualCol() <= platform::kCols);
  check(con.activePage() >= 0 && con.activePage() < platform::kPages);
  check(con.visualPage() >= 0 && con.visualPage() < platform::kPages);
  check(con.fg() >= 0 && con.fg() <= 31 && con.bg() >= 0 && con.bg() <= 15);
  const core::TerminalState& st = s.state;
  check(s.applied.fgColour >= 0 && s.applied.fgColour <= 15 && s.applied.bgColour >= 0 &&
        s.applied.bgColour <= 7);
  check(s.ansi.bold == 0 || s.ansi.bold == 8);
  check(s.ansi.blink == 0 || s.ansi.blink == 16);
  check(st.escBuffer.size() <= emulation::kMaxEscapeLength);
  check(st.printBuffer.size() <= static_cast<size_t>(core::kMaxText));
  const int esc3101 = static_cast<int>(s.ibm3101.escape);
  check(esc3101 >= 0 && esc3101 <= 3);
  if (s.switches.ibm3101On)
    check(st.savedRow >= 1 && st.savedRow <= 24 && st.savedCol >= 1 && st.savedCol <= 80);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const std::string dir = std::filesystem::temp_directory_path().string();
  platform::sim::SimPlatform sim(
      std::make_unique<platform::PosixFileSystem>(platform::PosixFileSystem::DriveMap{{'A', dir}}, dir),
      std::make_unique<platform::MemoryPrinter>());
  sim.world().setLimit(platform::Micros(60'000'000));  // music may not hold the run for ever
  core::Session s(sim, terminal::sessionLinks());
  const uint8_t flags = data[0];
  s.switches.silentOn = flags & 1;
  s.switches.printoutOn = flags & 2;
  s.applied.stripCount = (flags >> 2) & 3;
  if (flags & 16) sim.setAnsiMode(platform::AnsiMode::bbs);
  s.applied.stripPairs[0] = {std::string(1, static_cast<char>(data[1])), ""};
  s.applied.stripPairs[1] = {std::string(1, static_cast<char>(data[2])), std::string(1, 'x')};
  s.applied.stripPairs[2] = {std::string(1, static_cast<char>(data[3])), std::string(1, '\n')};
  s.switches.ibm3101On = flags & 16;
  const bool toggle3101 = flags & 32;
  s.ansi = core::AnsiState{7, 0, 0, 0};
  for (int i = 1; i <= 3; ++i) sim.simKeyboard().pressAt(platform::Micros(i * 20'000'000LL), "\r");
  if (s.switches.printoutOn) sim.printer().open("LPT1:");
  const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
  try {
    for (size_t i = 0; i < text.size(); i += 255) {
      s.state.rxBlock = text.substr(i, 255);
      terminal::processReceivedBlock(s);
      checkInvariants(s);
      if (toggle3101) s.switches.ibm3101On = !s.switches.ibm3101On;
    }
  } catch (const platform::PlatformError&) {
    // A failure goes to the error handler in the program; here it ends the input.
  } catch (const platform::sim::SimFinished&) {
  } catch (const core::RestartLoop&) {
  }
  return 0;
}
