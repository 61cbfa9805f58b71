// The simulated platform: the whole machine in virtual time.
//
// The console is the real screen model; the keyboard, the serial line's far
// side, the clock and the speaker's output are simulated on one SimWorld.
// Files and the printer are given by the caller (tests use the real file
// system over a temporary directory and an in-memory printer).
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/sim/sim_devices.h"
#include "platform/sim/sim_line.h"
#include "platform/sim/sim_world.h"

namespace platform::sim {

class SimPlatform : public Platform {
 public:
  SimPlatform(std::unique_ptr<FileSystem> files, std::unique_ptr<Printer> printer,
              TimeOfDay startOfDay = {12, 0, 0, 0}, Date date = {1986, 6, 1});

  Console& console() override { return console_; }
  Keyboard& keyboard() override { return keyboard_; }
  SerialPort& serial() override { return serial_; }
  Printer& printer() override { return *printer_; }
  FileSystem& files() override { return *files_; }
  Clock& clock() override { return clock_; }
  Speaker& speaker() override { return speaker_; }

  // Jumps to the next event due within `maxWait`; with nothing left to
  // happen and no deadline the run ends (SimFinished).
  void idle(Micros maxWait) override;

  SimWorld& world() { return world_; }
  SimKeyboard& simKeyboard() { return keyboard_; }
  SimLine& com1() { return com1_; }
  SimLine& com2() { return com2_; }
  SimEndpointFactory& endpoints() { return factory_; }
  SimSoundOutput& sounds() { return sound_; }
  // Number of idle calls: a loop that spins without idling shows here as zero.
  uint64_t idleCalls() const { return idleCalls_; }

 private:
  SimWorld world_;
  Console console_;
  SimKeyboard keyboard_{world_};
  SimClock clock_;
  SimLine com1_{world_};
  SimLine com2_{world_};
  SimEndpointFactory factory_{com1_, com2_};
  SerialPort serial_{factory_, clock_};
  SimSoundOutput sound_{world_};
  Speaker speaker_{clock_, sound_};
  std::unique_ptr<FileSystem> files_;
  std::unique_ptr<Printer> printer_;
  uint64_t idleCalls_ = 0;
};

}  // namespace platform::sim
