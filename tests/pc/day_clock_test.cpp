// The BIOS tick count: ticks since local midnight from the machine's clock.

#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "tests/support/manual_machine.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000;

TEST(TickCount, FromTheFakeClock) {
  struct Case {
    std::int64_t micros;
    std::uint32_t ticks;
  };
  const Case cases[] = {
      {0, 0},
      {54'925, 0},          // a tick is 65536 / 1193180 s, 54925.4 us
      {54'926, 1},
      {kSecond, 18},
      {46'800 * kSecond, 852'063},       // 13:00
      {86'399 * kSecond, 1'573'021},     // 23:59:59
      {86'400 * kSecond - 1, 1'573'039}, // the wall clock would say 1573040: kept below a day
      {86'400 * kSecond + 5, 1'573'039},
      {-1, 0},
  };
  ManualMachine pc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.micros);
    pc.SetTimeMicros(c.micros);
    EXPECT_EQ(BiosTickCount(), c.ticks);
  }
}

TEST(TickCount, AdvancesByWholeTicksAndWrapsAtMidnight) {
  ManualMachine pc;
  pc.SetTime(23, 59, 59);
  ASSERT_EQ(BiosTickCount(), 1'573'021u);
  pc.AdvanceTicks(18);
  EXPECT_EQ(BiosTickCount(), 1'573'039u);
  pc.AdvanceTicks(1);
  EXPECT_EQ(BiosTickCount(), 0u);
  pc.AdvanceTicks(60);
  EXPECT_EQ(BiosTickCount(), 60u);
  pc.SetTime(12, 0, 0, 30'000);  // part way into a tick
  const std::uint32_t start = BiosTickCount();
  for (std::uint32_t n : {1u, 2u, 17u, 1000u}) {
    const std::uint32_t before = BiosTickCount();
    pc.AdvanceTicks(n);
    EXPECT_EQ(BiosTickCount(), before + n) << n;
  }
  EXPECT_EQ(BiosTickCount(), start + 1020);
}

TEST(TickCount, FromAClockFunction) {
  std::int64_t now = 10 * kSecond;
  MachineConfig config;
  config.clock = [&now] { return now; };
  ManualMachine pc(config);
  EXPECT_EQ(BiosTickCount(), 182u);
  now = 20 * kSecond;
  EXPECT_EQ(BiosTickCount(), 364u);
}

TEST(TickCount, IdlePollsMoveTheClockOnlyWhenAsked) {
  for (bool advance : {false, true}) {
    SCOPED_TRACE(advance);
    MachineConfig config;
    config.idleAdvancesClock = advance;
    ManualMachine pc(config);
    pc.SetTime(8, 0, 0);
    const std::uint32_t start = BiosTickCount();
    // The first poll follows the machine's start-up: not idle.
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(KeyPressed());
    EXPECT_EQ(BiosTickCount(), start + (advance ? 9 : 0));
    // A loop that writes between its polls is never idle.
    const std::uint32_t busy = BiosTickCount();
    for (int i = 0; i < 10; ++i) {
      ConsoleWrite(".");
      EXPECT_FALSE(KeyPressed());
    }
    EXPECT_EQ(BiosTickCount(), busy);
  }
}

// The timer wired to host clocks the test moves: the wall clock is read
// once at power-on, and from then on the count follows the monotonic clock
// alone, as the PC's timer chip counts on whatever the wall clock does.
struct HostClocks {
  std::int64_t wall = 0;
  std::int64_t steady = 0;
  MachineConfig Config() {
    MachineConfig config;
    config.hostWallClock = [this] { return wall; };
    config.hostSteadyClock = [this] { return steady; };
    return config;
  }
};

TEST(TickCount, StepsOfTheWallClockDoNotMoveIt) {
  struct Step {
    const char* what;
    std::int64_t wallStep;
  };
  const Step steps[] = {
      {"back a second", -kSecond},
      {"back an hour", -3600 * kSecond},
      {"forward an hour", 3600 * kSecond},
      {"to another time zone", 5 * 3600 * kSecond + 30 * 60 * kSecond},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    HostClocks clocks;
    clocks.wall = 14 * 3600 * kSecond;
    clocks.steady = 777 * kSecond;  // a monotonic clock starts anywhere
    ManualMachine pc(clocks.Config());
    EXPECT_EQ(BiosTickCount(), 917'606u);  // 14:00:00
    clocks.steady += 10 * kSecond;
    EXPECT_EQ(BiosTickCount(), 917'788u);
    clocks.wall += step.wallStep;
    EXPECT_EQ(BiosTickCount(), 917'788u);
    clocks.steady += 10 * kSecond;
    EXPECT_EQ(BiosTickCount(), 917'970u);
  }
}

TEST(TickCount, WrapsAtItsOwnMidnightAndSetsTheFlag) {
  HostClocks clocks;
  clocks.wall = 86'399 * kSecond;  // 23:59:59
  ManualMachine pc(clocks.Config());
  auto midnightFlag = [] {
    std::uint8_t flag = 0xEE;
    EXPECT_TRUE(MemRead8(kBiosDataSegment, 0x70, flag));
    return flag;
  };
  EXPECT_EQ(BiosTickCount(), 1'573'021u);
  EXPECT_EQ(midnightFlag(), 0);
  clocks.steady += 2 * kSecond;
  EXPECT_EQ(BiosTickCount(), 18u);  // 00:00:01 of the next day
  EXPECT_EQ(midnightFlag(), 1);
  EXPECT_EQ(midnightFlag(), 1);  // reading leaves it
  EXPECT_TRUE(MemWrite8(kBiosDataSegment, 0x70, 0));
  EXPECT_EQ(midnightFlag(), 0);
  clocks.steady += 86'400 * kSecond;
  EXPECT_EQ(BiosTickCount(), 18u);
  EXPECT_EQ(midnightFlag(), 1);
}

TEST(TickCount, TheFakeClockSetsTheMidnightFlagWhenItWraps) {
  ManualMachine pc;
  pc.SetTime(23, 59, 59);
  std::uint8_t flag = 0xEE;
  ASSERT_TRUE(MemRead8(kBiosDataSegment, 0x70, flag));
  EXPECT_EQ(flag, 0);
  pc.AdvanceTicks(19);
  ASSERT_TRUE(MemRead8(kBiosDataSegment, 0x70, flag));
  EXPECT_EQ(flag, 1);
}

}  // namespace
