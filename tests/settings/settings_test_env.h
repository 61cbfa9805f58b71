// Everything a settings operation touches, ready for a test: the records, an
// in-memory file system, a recording printer, a serial port on a simulated
// line, and a UI that counts beeps and collects the lines shown.
#pragma once

#include <string>
#include <vector>

#include "core/state.h"
#include "fakes.h"
#include "platform/serial/serial_port.h"
#include "platform/sim/sim_devices.h"
#include "platform/sim/sim_line.h"
#include "platform/sim/sim_world.h"
#include "settings/defaults.h"
#include "settings/records.h"

namespace settings_test {

struct SettingsEnv {
  platform::sim::SimWorld world;
  platform::sim::SimClock clock{world, {12, 0, 0, 0}, {1986, 6, 1}};
  platform::sim::SimLine com1{world};
  platform::sim::SimLine com2{world};
  platform::sim::SimEndpointFactory factory{com1, com2};
  platform::SerialPort port{factory, clock};

  MemoryFileSystem files;
  RecordingPrinter printer;
  settings::ProgramDefaults defaults;
  settings::AppliedSettings applied;
  core::SessionSwitches switches;
  int beeps = 0;
  std::vector<std::string> lines;

  settings::SettingsContext ctx{
      defaults,
      applied,
      {switches.echoOn, switches.messagesOn},
      files,
      printer,
      &port,
      settings::SettingsUi{[this] { ++beeps; }, [this](std::string_view t) { lines.emplace_back(t); }}};
};

}  // namespace settings_test
