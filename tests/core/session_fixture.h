// A session on the simulated platform, for tests of the core's routines on
// their own (no start-up, no loop): a temporary directory for files, the
// in-memory printer, the scripted line on COM1.
#pragma once

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "core/session.h"
#include "platform/files/memory_printer.h"
#include "platform/files/posix_file_system.h"
#include "platform/sim/sim_platform.h"
#include "terminal/program.h"

namespace coretest {

class SessionFixture {
 public:
  SessionFixture() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("quendix-core-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    const std::string d = dir_.string();
    auto files = std::make_unique<platform::PosixFileSystem>(
        platform::PosixFileSystem::DriveMap{{'A', d}, {'B', d}, {'C', d}}, d);
    auto printer = std::make_unique<platform::MemoryPrinter>();
    printer_ = printer.get();
    platform_ = std::make_unique<platform::sim::SimPlatform>(std::move(files), std::move(printer));
    session_ = std::make_unique<core::Session>(*platform_, terminal::sessionLinks());
  }
  ~SessionFixture() {
    session_.reset();
    platform_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  core::Session& session() { return *session_; }
  core::TerminalState& state() { return session_->state; }
  platform::Console& screen() { return platform_->console(); }
  platform::MemoryPrinter& printer() { return *printer_; }
  platform::sim::SimPlatform& sim() { return *platform_; }
  platform::sim::SimLine& line() { return platform_->com1(); }
  std::string row(int r) { return screen().rowText(r); }

  // Opens COM1 with the built-in parameters.
  void openPort() { platform_->serial().open("COM1:300,E,7,1,CS,DS"); }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<platform::sim::SimPlatform> platform_;
  platform::MemoryPrinter* printer_ = nullptr;
  std::unique_ptr<core::Session> session_;
};

}  // namespace coretest
