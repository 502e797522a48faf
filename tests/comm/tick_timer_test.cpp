/*
 * Checks when a tick timer counts as over, by setting a fake BIOS clock to chosen ticks. Each
 * table row starts a timer at one tick and then asks TickTimerDone at a series of later ticks. The
 * probes run in time order and may cross midnight, where the counter falls back to 0. A timer is
 * over only once the counter has gone past its expiry, so a wait of 18 ticks from 5000 still runs
 * at 5018 and ends at 5019.
 */
#include "comm/tick_timer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/bios.h"
#include "platform/pc/machine.h"

namespace {

// The middle of tick `tick` on the fake clock, so the reading does not hang
// on how the clock rounds.
void SetTicks(Machine& machine, std::uint32_t tick) {
  constexpr std::int64_t kMicrosPerDay = 86'400'000'000;
  std::int64_t micros = (2 * static_cast<std::int64_t>(tick) + 1) * kMicrosPerDay / (2 * kTicksPerDay);
  machine.SetFakeTime(micros);
  // Confirms that the fake clock really shows the tick asked for, so a failed probe points at the
  // timer and not at the clock.
  ASSERT_EQ(BiosTickCount(), tick);
}

struct Probe {
  std::uint32_t now;
  bool done;
};

struct TimerCase {
  const char* name;
  std::uint32_t startTick;
  std::int32_t ticks;
  std::int32_t length;  // expiry - start after the cap
  std::vector<Probe> probes;
};

// AcrossMidnight expires 60 ticks into the next day, so it still runs at tick 60 and is over at
// 61. Waits longer than a day are cut to kTicksPerDay.
const TimerCase kTimerCases[] = {
    {"ShortWait", 5000, 18, 18, {{5000, false}, {5018, false}, {5019, true}, {9000, true}}},
    {"ZeroTicksEndsAtNextTick", 1000, 0, 0, {{1000, false}, {1001, true}}},
    {"NegativeIsOverAtOnce", 1000, -5, -5, {{1000, true}}},
    {"FarNegativeIsOverAtOnce", 1000, INT32_MIN, INT32_MIN, {{1000, true}}},
    {"AcrossMidnight",
     kTicksPerDay - 40,
     100,
     100,
     {{kTicksPerDay - 40, false}, {kTicksPerDay - 1, false}, {0, false}, {60, false}, {61, true}, {500, true}}},
    // The day-long wait is not over anywhere within the day it covers.
    {"LongerThanADayIsOneDay", 100, 2'000'000, kTicksPerDay,
     {{100, false}, {kTicksPerDay - 1, false}, {0, false}, {99, false}}},
    {"ExactlyADay", 100, kTicksPerDay, kTicksPerDay, {{100, false}, {kTicksPerDay - 1, false}, {0, false}}},
};

class TickTimerTest : public testing::TestWithParam<TimerCase> {
 protected:
  Machine machine;
};

TEST_P(TickTimerTest, ExpiresWhenTheCounterPassesTheEnd) {
  const TimerCase& c = GetParam();
  TickTimerInit();
  SetTicks(machine, c.startTick);
  TickTimer timer;
  TickTimerStart(timer, c.ticks);
  EXPECT_EQ(timer.start, static_cast<std::int32_t>(c.startTick));
  // The sum is made in unsigned arithmetic, where wrapping is defined, so a length of INT32_MIN
  // needs no special case.
  EXPECT_EQ(timer.expiry, static_cast<std::int32_t>(static_cast<std::uint32_t>(timer.start) + static_cast<std::uint32_t>(c.length)));
  for (const Probe& probe : c.probes) {
    SetTicks(machine, probe.now);
    EXPECT_EQ(TickTimerDone(timer), probe.done) << "at tick " << probe.now;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TickTimerTest, testing::ValuesIn(kTimerCases),
                         [](const testing::TestParamInfo<TimerCase>& info) { return info.param.name; });

}  // namespace
