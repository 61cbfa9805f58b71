// The simulated platform: events in virtual time, idling, the scripted line.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/memory_printer.h"
#include "platform/files/posix_file_system.h"
#include "platform/sim/sim_platform.h"

namespace platform::sim {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<SimPlatform> makeSim() {
  auto dir = std::filesystem::temp_directory_path().string();
  // Each test gets a fresh SimPlatform whose drive A and current directory both map to the system
  // temp directory, with printing kept in memory, so virtual time starts at zero.
  return std::make_unique<SimPlatform>(
      std::make_unique<PosixFileSystem>(PosixFileSystem::DriveMap{{'A', dir}}, dir),
      std::make_unique<MemoryPrinter>());
}

TEST(SimWorld, RunsEventsInTimeOrderAndSameTimeInSchedulingOrder) {
  SimWorld w;
  std::vector<int> order;
  w.at(Micros(300), [&] { order.push_back(3); });
  w.at(Micros(100), [&] { order.push_back(1); });
  // Both events at 100 run in the order they were scheduled, 1 then 2, and before the one at 300.
  w.at(Micros(100), [&] { order.push_back(2); });
  // The clock ends at the runUntil limit of 1000, not at 300 where the last event ran.
  w.runUntil(Micros(1000));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(w.now(), Micros(1000));
}

TEST(SimWorld, AnEventScheduledInThePastRunsNow) {
  SimWorld w;
  w.runUntil(Micros(500));
  Micros ranAt{};
  // The clock already stands at 500, so an event asked for at 10 does not move time back: it runs
  // at 500.
  w.at(Micros(10), [&] { ranAt = w.now(); });
  w.runNext();
  EXPECT_EQ(ranAt, Micros(500));
}

// A wait of 100 s takes no real time: the clock jumps over it, running what
// falls due on the way.
TEST(SimPlatform, AHundredSecondWaitJumpsThroughVirtualTime) {
  auto sim = makeSim();
  bool keyArrived = false;
  sim->world().at(Micros(40s), [&] { keyArrived = true; });
  // The wait from 0 to 100 s runs the event due at 40 s on its way and stops the clock at exactly
  // 100 s.
  sim->clock().waitUntil(sim->clock().now() + Micros(100s));
  EXPECT_EQ(sim->clock().now(), Micros(100s));
  EXPECT_TRUE(keyArrived);
}

TEST(SimPlatform, IdleJumpsToTheNextEventAndEndsTheRunWhenNothingIsLeft) {
  auto sim = makeSim();
  sim->simKeyboard().pressAt(Micros(5s), "a");
  EXPECT_EQ(sim->keyboard().poll(), "");
  // With no deadline, idle jumps straight to the key at 5 s; a second idle finds nothing scheduled
  // and throws SimFinished instead of waiting for ever.
  sim->idle(kForever);
  EXPECT_EQ(sim->clock().now(), Micros(5s));
  EXPECT_EQ(sim->keyboard().poll(), "a");
  EXPECT_THROW(sim->idle(kForever), SimFinished);
}

TEST(SimPlatform, IdleWithADeadlineStopsThere) {
  auto sim = makeSim();
  sim->simKeyboard().pressAt(Micros(5s), "a");
  // The 2 s deadline comes before the key at 5 s, so the clock stops at 2 s and the key has not
  // arrived.
  sim->idle(Micros(2s));
  EXPECT_EQ(sim->clock().now(), Micros(2s));
  EXPECT_EQ(sim->keyboard().poll(), "");
}

TEST(SimPlatform, TheLimitEndsARunThatWouldGoOnForEver) {
  auto sim = makeSim();
  sim->world().setLimit(Micros(10s));
  // The run ends at the 10 s limit rather than at the 20 s asked for.
  EXPECT_THROW(sim->clock().waitUntil(Micros(20s)), SimFinished);
  EXPECT_EQ(sim->clock().now(), Micros(10s));
}

TEST(SimPlatform, TimeOfDayCountsFromTheStartAcrossMidnight) {
  auto dir = std::filesystem::temp_directory_path().string();
  SimPlatform sim(std::make_unique<PosixFileSystem>(PosixFileSystem::DriveMap{{'A', dir}}, dir),
                  std::make_unique<MemoryPrinter>(), TimeOfDay{23, 59, 59, 0});
  sim.clock().waitUntil(Micros(1500ms));
  // Starting at 23:59:59.00, 1.5 s later wraps past midnight to 00:00:00.50.
  EXPECT_EQ(sim.clock().timeOfDay(), (TimeOfDay{0, 0, 0, 50}));
}

TEST(SimLine, RecordsWhatTheProgramSendsWithItsTime) {
  auto sim = makeSim();
  sim->serial().open("COM1:300,E,7,1,CS,DS");
  sim->clock().waitUntil(Micros(3s));
  sim->serial().write("ATZ\r");
  ASSERT_EQ(sim->com1().sent().size(), 1u);
  // Each write is recorded with the virtual time it was made, here 3 s.
  EXPECT_EQ(sim->com1().sent()[0].at, Micros(3s));
  EXPECT_EQ(sim->com1().sentText(), "ATZ\r");
  sim->serial().close();
  // Closing the port drops DTR on the line and counts as one close.
  EXPECT_FALSE(sim->com1().dtr());
  EXPECT_EQ(sim->com1().closes(), 1);
}

TEST(SimLine, AHostThatHonoursXoffHoldsItsOutputUntilXon) {
  auto sim = makeSim();
  auto& line = sim->com1();
  line.honourXonXoff = true;
  sim->serial().open("COM1:300,E,7,1,CS,DS");
  // Character 19 is XOFF: the host keeps the "held" text it queued for 1 ms later until character
  // 17, XON, is written.
  sim->serial().write(std::string(1, 19));
  line.sendAfter(Micros(1ms), "held");
  sim->clock().waitUntil(Micros(1s));
  EXPECT_EQ(sim->serial().waiting(), 0);
  sim->serial().write(std::string(1, 17));
  EXPECT_EQ(sim->serial().read(sim->serial().waiting()), "held");
}

TEST(SimLine, PacedOutputArrivesOneCharacterPerCharacterTime) {
  auto sim = makeSim();
  auto& line = sim->com1();
  line.charsPerSecond = 10;
  sim->serial().open("COM1:300,E,7,1,CS,DS");
  // At 10 characters a second the characters land at 100, 200 and 300 ms, so 250 ms gives "ab" and
  // 300 ms gives "c".
  line.sendAfter(Micros(0), "abc");
  sim->clock().waitUntil(Micros(250ms));
  EXPECT_EQ(sim->serial().read(10), "ab");
  sim->clock().waitUntil(Micros(300ms));
  EXPECT_EQ(sim->serial().read(10), "c");
}

TEST(SimLine, UnknownDevicesAreUnavailable) {
  auto sim = makeSim();
  try {
    // There is no simulated line behind COM3, so open throws; reaching FAIL means it returned
    // instead.
    sim->serial().open("COM3:300,E,7,1");
    FAIL() << "COM3: opened";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.code(), err::kDeviceUnavailable);
  }
}

}  // namespace
}  // namespace platform::sim
