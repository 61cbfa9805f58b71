// Scenario harness: the whole program on the simulated platform.
//
// A Scenario owns a fresh temporary directory (the program's current
// directory and every drive), a SimPlatform over it, and a script of keys
// and remote output at virtual times.  `run` starts the program and returns
// when it exits or when nothing is left to happen; a test then reads the
// screen, the bytes the program sent (with their virtual times), the sounds
// and the files.  Checks in the middle of a run are scheduled with `at`.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/posix_file_system.h"
#include "platform/sim/sim_platform.h"

namespace scenario {

using platform::Micros;
using namespace std::chrono_literals;

// Milliseconds and seconds as virtual times.
constexpr Micros ms(long long n) { return Micros(n * 1000); }
constexpr Micros sec(double n) { return Micros(static_cast<long long>(n * 1'000'000)); }
// A number of PC clock ticks as a virtual time.
constexpr Micros ticks(double n) { return Micros(static_cast<long long>(n * 1'000'000 * 10 / 182)); }

class Scenario {
 public:
  // The simulated clock starts at `startOfDay` (noon unless a test needs
  // another time).  Each letter of `notReadyDrives` is a drive whose
  // directory is missing: a drive without its disk, which is not ready.
  explicit Scenario(platform::TimeOfDay startOfDay = {12, 0, 0, 0}, std::string_view notReadyDrives = {});
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  platform::sim::SimPlatform& platform() { return *platform_; }
  platform::sim::SimWorld& world() { return platform_->world(); }
  platform::sim::SimLine& line() { return platform_->com1(); }
  platform::Console& screen() { return platform_->console(); }
  // The file system, for fault injection (disk full, write protect...).
  platform::PosixFileSystem& files() { return *files_; }

  // ---- the script ----
  // Presses one key at a virtual time: a character, or "\0" + scan code.
  void keyAt(Micros at, std::string key) { platform_->simKeyboard().pressAt(at, std::move(key)); }
  // Presses an extended key (scan code) at a virtual time.
  void extendedKeyAt(Micros at, int scanCode);
  // Types text, one key per character, `step` apart, starting at `at`.
  void typeAt(Micros at, std::string_view text, Micros step = ms(50));
  // Runs an action at a virtual time (checks in the middle of a run).
  void at(Micros when, std::function<void()> action) { world().at(when, std::move(action)); }

  // ---- running ----
  // Runs the program until it exits (its status) or nothing is left to
  // happen / the limit is reached (nullopt).
  std::optional<int> run(Micros limit = sec(3600));
  Micros now() { return world().now(); }

  // ---- the screen ----
  // Row r of the active page, 80 characters.
  std::string row(int r) { return screen().rowText(r); }
  // `len` characters of row r from column c.
  std::string text(int r, int c, int len) { return row(r).substr(c - 1, len); }
  // Row r without trailing blanks.
  std::string trimmedRow(int r);
  platform::Cell cell(int r, int c) { return screen().cellAt(r, c); }
  // True when some row of the screen contains the text.
  bool screenContains(std::string_view needle);
  // The whole screen as 25 lines, for failure messages.
  std::string dump();

  // ---- files (in the program's current directory) ----
  std::filesystem::path dir() const { return dir_; }
  bool fileExists(const std::string& name) const;
  std::string readFile(const std::string& name) const;
  void writeFile(const std::string& name, std::string_view bytes) const;

 private:
  std::filesystem::path dir_;
  platform::PosixFileSystem* files_ = nullptr;
  std::unique_ptr<platform::sim::SimPlatform> platform_;
};

// ---- what a test reads back ----
// One write of the program to the line: its virtual time and its bytes.
struct Sent {
  Micros at;
  std::string bytes;
  bool operator==(const Sent&) const = default;
};
using Sends = std::vector<Sent>;
void PrintTo(const Sent& s, std::ostream* os);

// The program's writes to the line at `from` or later.
Sends sentFrom(Scenario& sc, Micros from);
// The bytes of those writes, run together.
std::string sentTextFrom(Scenario& sc, Micros from);
// Row r's first n columns without trailing blanks (the start-up title stays on the right).
std::string head(Scenario& sc, int r, int n = 38);
// The 800 Hz beeps played at `from` or later.
int beepsFrom(Scenario& sc, Micros from);

// ---- the script ----
// Presses keys one after another from `t`, `step` apart; returns the time after the last.
Micros press(Scenario& sc, Micros t, const std::vector<std::string>& keys, Micros step = ms(100));

}  // namespace scenario
