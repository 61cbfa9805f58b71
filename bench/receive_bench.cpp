// Received-text throughput: blocks of up to 255 characters through
// processReceivedBlock (filter, escape collection, display rules; or the
// ANSI-BBS screen) into the screen model, as the terminal loop hands them
// over.  Reported as bytes/s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/session.h"
#include "core/text.h"
#include "platform/files/memory_printer.h"
#include "platform/files/posix_file_system.h"
#include "platform/sim/sim_platform.h"
#include "terminal/program.h"
#include "terminal/received_text.h"

namespace {

// Lines of plain text, CR LF ended, as a BBS or a host listing sends them.
std::string textLines(size_t bytes) {
  std::string out;
  for (int n = 0; out.size() < bytes; ++n)
    out += std::to_string(n) + " The quick brown fox jumps over the lazy dog; pack my box with jugs.\r\n";
  return out;
}

// The same with ANSI colour changes sprinkled in.
std::string colouredLines(size_t bytes) {
  std::string out;
  for (int n = 0; out.size() < bytes; ++n)
    out += "\x1b[01;3" + std::to_string(n % 8) + "m" + std::to_string(n) +
           " coloured text of a bulletin board menu line\x1b[0m\r\n";
  return out;
}

void runBlocks(benchmark::State& state, const std::string& text, int stripCount,
               platform::AnsiMode mode = platform::AnsiMode::classic) {
  auto dir = std::filesystem::temp_directory_path();
  auto files = std::make_unique<platform::PosixFileSystem>(
      platform::PosixFileSystem::DriveMap{{'A', dir.string()}}, dir.string());
  platform::sim::SimPlatform sim(std::move(files), std::make_unique<platform::MemoryPrinter>());
  sim.setAnsiMode(mode);
  core::Session s(sim, terminal::sessionLinks());
  s.switches.silentOn = true;
  s.applied.stripCount = stripCount;
  s.applied.stripPairs[0] = {"\x01", ""};
  for (auto _ : state) {
    for (size_t i = 0; i < text.size(); i += 255) {
      s.state.rxBlock = text.substr(i, 255);
      terminal::processReceivedBlock(s);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ReceivePlainText(benchmark::State& state) { runBlocks(state, textLines(1 << 20), 0); }
void BM_ReceivePlainTextFiltered(benchmark::State& state) { runBlocks(state, textLines(1 << 20), 1); }
void BM_ReceiveAnsiColouredText(benchmark::State& state) { runBlocks(state, colouredLines(1 << 20), 0); }
void BM_ReceivePlainTextBbs(benchmark::State& state) {
  runBlocks(state, textLines(1 << 20), 0, platform::AnsiMode::bbs);
}
void BM_ReceiveAnsiColouredTextBbs(benchmark::State& state) {
  runBlocks(state, colouredLines(1 << 20), 0, platform::AnsiMode::bbs);
}

BENCHMARK(BM_ReceivePlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceivePlainTextFiltered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveAnsiColouredText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceivePlainTextBbs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveAnsiColouredTextBbs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
