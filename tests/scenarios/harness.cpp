// Scenario harness.
#include "scenarios/harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "platform/files/memory_printer.h"
#include "platform/files/posix_file_system.h"
#include "terminal/program.h"

namespace scenario {

namespace {

// Picks a random number for the directory name; create_directory returns false when that name
// already exists, so the loop draws again until it makes a new directory.
std::filesystem::path makeTempDir() {
  std::random_device rd;
  for (;;) {
    auto p = std::filesystem::temp_directory_path() / ("quendix-scenario-" + std::to_string(rd()));
    if (std::filesystem::create_directory(p)) return p;
  }
}

}  // namespace

// Drives A, B and C and the current directory all map to the one temporary directory. Each letter
// in notReadyDrives is remapped to a "no-disk-<letter>" subdirectory that is never created, so
// that drive is not ready.
Scenario::Scenario(platform::TimeOfDay startOfDay, std::string_view notReadyDrives) : dir_(makeTempDir()) {
  const std::string d = dir_.string();
  platform::PosixFileSystem::DriveMap drives{{'A', d}, {'B', d}, {'C', d}};
  for (char letter : notReadyDrives) drives[letter] = (dir_ / ("no-disk-" + std::string(1, letter))).string();
  auto files = std::make_unique<platform::PosixFileSystem>(std::move(drives), d);
  // The raw pointer is taken before ownership moves into the SimPlatform, so files_ is valid
  // exactly as long as platform_ lives.
  files_ = files.get();
  auto printer = std::make_unique<platform::MemoryPrinter>();
  platform_ = std::make_unique<platform::sim::SimPlatform>(std::move(files), std::move(printer), startOfDay);
}

// The platform goes first so nothing still points into the directory when it is removed; the
// error_code overload of remove_all keeps a failed cleanup from throwing out of a destructor.
Scenario::~Scenario() {
  platform_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void Scenario::extendedKeyAt(Micros at, int scanCode) {
  // An extended key is the two-character form keyAt takes: a NUL byte, then the scan code.
  keyAt(at, std::string(1, '\0') + static_cast<char>(scanCode));
}

void Scenario::typeAt(Micros at, std::string_view text, Micros step) {
  for (char c : text) {
    keyAt(at, std::string(1, c));
    at += step;
  }
}

// The simulation ends a run that neither exits nor finishes by throwing SimFinished, when nothing
// is left to happen or the limit is reached; that case becomes nullopt, while an exit gives its
// status.
std::optional<int> Scenario::run(Micros limit) {
  world().setLimit(limit);
  try {
    return terminal::runProgram(*platform_);
  } catch (const platform::sim::SimFinished&) {
    return std::nullopt;
  }
}

std::string Scenario::trimmedRow(int r) {
  std::string s = row(r);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool Scenario::screenContains(std::string_view needle) {
  for (int r = 1; r <= platform::kRows; ++r)
    if (row(r).find(needle) != std::string::npos) return true;
  return false;
}

std::string Scenario::dump() {
  std::ostringstream out;
  // Row numbers are padded to two characters (" 9|", "10|") so the bars line up in failure
  // messages.
  for (int r = 1; r <= platform::kRows; ++r) out << (r < 10 ? " " : "") << r << "|" << trimmedRow(r) << "\n";
  return out.str();
}

bool Scenario::fileExists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

std::string Scenario::readFile(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Scenario::writeFile(const std::string& name, std::string_view bytes) const {
  std::ofstream out(dir_ / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void PrintTo(const Sent& s, std::ostream* os) {
  *os << s.at.count() << "us " << ::testing::PrintToString(s.bytes);
}

Sends sentFrom(Scenario& sc, Micros from) {
  Sends out;
  // Keeps each write at or after `from`, with both its time and its bytes.
  for (const auto& c : sc.line().sent())
    if (c.at >= from) out.push_back({c.at, c.bytes});
  return out;
}

std::string sentTextFrom(Scenario& sc, Micros from) {
  std::string out;
  for (const Sent& s : sentFrom(sc, from)) out += s.bytes;
  return out;
}

std::string head(Scenario& sc, int r, int n) {
  std::string s = sc.text(r, 1, n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int beepsFrom(Scenario& sc, Micros from) {
  int n = 0;
  // The bool adds 1 for each sound at exactly 800 Hz played at or after `from`, and 0 for any
  // other sound.
  for (const auto& p : sc.platform().sounds().played) n += p.hz == 800 && p.at >= from;
  return n;
}

// Three keys from 1 s with the default step land at 1.0, 1.1 and 1.2 s, and 1.3 s is returned.
Micros press(Scenario& sc, Micros t, const std::vector<std::string>& keys, Micros step) {
  for (const std::string& k : keys) {
    sc.keyAt(t, k);
    t += step;
  }
  return t;
}

}  // namespace scenario
