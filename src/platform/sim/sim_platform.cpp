// The simulated platform.
#include "platform/sim/sim_platform.h"

namespace platform::sim {

SimPlatform::SimPlatform(std::unique_ptr<FileSystem> files, std::unique_ptr<Printer> printer,
                         TimeOfDay startOfDay, Date date)
    : clock_(world_, startOfDay, date), files_(std::move(files)), printer_(std::move(printer)) {
  // Console bells go to the simulated speaker.
  console_.setBellHandler([this] { speaker_.beep(); });
}

void SimPlatform::idle(Micros maxWait) {
  ++idleCalls_;
  Micros next = world_.nextEventTime();
  // A kForever wait is not added to now.
  Micros deadline = maxWait == kForever ? kForever : world_.now() + maxWait;
  if (world_.pending() && next <= deadline) {
    // Only the next instant's events run, and the program then gets to look again.
    world_.runNext();
    return;
  }
  // Nothing due and no deadline: the run ends.
  if (deadline == kForever) throw SimFinished();
  world_.runUntil(deadline);
}

}  // namespace platform::sim
