// Console costs: how fast received text goes through the screen model, and
// how many bytes (and how much time) the renderer needs for a full redraw, a
// one-row scroll of the window, a single changed cell, and a frame of text
// arriving at 115200 baud.
//
// Each figure comes with a reference from the same run: the model's write is
// set against copying the same bytes (BM_Reference_CopyText), and the
// renderer's byte counts against the 2000 glyphs of the screen.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/console/console.h"
#include "platform/console/render.h"

namespace {

using platform::Console;
using platform::Frame;

// Received text: lines of 20-79 printable characters ending in CR LF, the
// kind of text a bulletin board sends.
std::string receivedLines(size_t bytes) {
  std::mt19937 rng(42);
  std::string s;
  s.reserve(bytes + 100);
  while (s.size() < bytes) {
    const int len = 20 + int(rng() % 60);
    for (int i = 0; i < len; ++i) s += char(32 + rng() % 95);
    s += "\r\n";
  }
  s.resize(bytes);
  return s;
}

void BM_Reference_CopyText(benchmark::State& state) {
  const std::string text = receivedLines(64 * 1024);
  std::string sink(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(sink.data(), text.data(), text.size());
    benchmark::DoNotOptimize(sink.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Reference_CopyText);

void BM_ModelWriteReceivedLines(benchmark::State& state) {
  const std::string text = receivedLines(64 * 1024);
  Console console;
  for (auto _ : state) {
    console.write(text);
    benchmark::DoNotOptimize(console.version());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ModelWriteReceivedLines);

// A screen full of text in a few colours.
Console filledConsole() {
  Console console;
  const std::string text = receivedLines(4000);
  for (size_t i = 0; i < text.size(); i += 200) {
    console.setColours(int(i / 200) % 16, int(i / 400) % 8);
    console.write(text.substr(i, 200));
  }
  return console;
}

void reportBytes(benchmark::State& state, size_t bytes) {
  state.counters["bytes"] = double(bytes);
  state.counters["bytes_per_screen_glyph"] = double(bytes) / (platform::kRows * platform::kCols);
}

void BM_RenderFullRedraw(benchmark::State& state) {
  const Frame next = platform::frameOf(filledConsole(), 25, 80);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = platform::render(Frame{}, next);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  reportBytes(state, bytes);
}
BENCHMARK(BM_RenderFullRedraw);

void BM_RenderFullRedrawWithBorder(benchmark::State& state) {
  const Frame next = platform::frameOf(filledConsole(), 50, 200);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = platform::render(Frame{}, next);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  reportBytes(state, bytes);
}
BENCHMARK(BM_RenderFullRedrawWithBorder);

void BM_RenderOneLineScroll(benchmark::State& state) {
  Console console = filledConsole();
  console.locate(24, 1);
  const Frame last = platform::frameOf(console, 25, 80);
  console.write("\rA new line of text arrives at the bottom of the window.");
  const Frame next = platform::frameOf(console, 25, 80);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = platform::render(last, next);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  reportBytes(state, bytes);
}
BENCHMARK(BM_RenderOneLineScroll);

void BM_RenderOneCell(benchmark::State& state) {
  Console console = filledConsole();
  const Frame last = platform::frameOf(console, 25, 80);
  console.locate(12, 40);
  console.write("#");
  const Frame next = platform::frameOf(console, 25, 80);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = platform::render(last, next);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  reportBytes(state, bytes);
}
BENCHMARK(BM_RenderOneCell);

// One 15 ms frame of text at 115200 baud (about 173 characters) per iteration.
void BM_RenderFloodFrame(benchmark::State& state) {
  const std::string text = receivedLines(1 << 20);
  Console console = filledConsole();
  Frame last = platform::frameOf(console, 25, 80);
  size_t pos = 0, total = 0;
  constexpr size_t kPerFrame = 173;
  for (auto _ : state) {
    if (pos + kPerFrame > text.size()) pos = 0;
    console.write(std::string_view(text).substr(pos, kPerFrame));
    pos += kPerFrame;
    Frame next = platform::frameOf(console, 25, 80);
    std::string out = platform::render(last, next);
    total += out.size();
    last = std::move(next);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = double(total) / double(state.iterations());
}
BENCHMARK(BM_RenderFloodFrame);

}  // namespace

BENCHMARK_MAIN();
