// The call's clocks on the BIOS tick count: whole seconds truncated, the
// limits the poll loop tests, a run across midnight, and the time left as
// the status bar shows it.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "door/door_state.h"
#include "door/status_bar.h"
#include "door/time_keeping.h"
#include "platform/bios.h"
#include "tests/support/manual_machine.h"

namespace {

class TimeKeepingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDoorState();
    door.screenRows = 25;
    door.nodeConfig.SetBarForeground(15);
    door.nodeConfig.SetBarBackground(1);
    door.dropFile.SetUserName("Joe Caller");
    pc.SetTime(14, 0, 0);
  }

  // A stamp taken `ticks` ago, across midnight when now is early enough.
  std::uint32_t TicksAgo(std::uint32_t ticks) {
    std::uint32_t now = pc.Ticks();
    return now >= ticks ? now - ticks : now + kTicksPerDay - ticks;
  }

  std::string TimeField() { return pc.RowCells(1).substr(42, 17); }

  ManualMachine pc;
};

TEST_F(TimeKeepingTest, ElapsedSecondsAreTruncated) {
  struct ElapsedCase {
    std::uint32_t ticks;
    std::int32_t seconds;
  };
  // 18.2 ticks a second: the first second is complete after 19 ticks.
  const std::vector<ElapsedCase> cases = {
      {0, 0}, {18, 0}, {19, 1}, {364, 20}, {5442, 299}, {5460, 300},
  };
  for (bool acrossMidnight : {false, true}) {
    pc.SetTime(acrossMidnight ? 0 : 14, 0, acrossMidnight ? 1 : 0);
    for (const ElapsedCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.ticks << " ticks" << (acrossMidnight ? " across midnight" : ""));
      if (acrossMidnight && c.ticks <= pc.Ticks()) continue;  // would not cross
      EXPECT_EQ(ElapsedSeconds(TicksAgo(c.ticks)), c.seconds);
    }
  }
}

TEST_F(TimeKeepingTest, NinetyMinutesAndAStayOfSixtyOneLeaveTwentyNine) {
  door.dropFile.SetSecondsLeft(90 * 60);
  door.startStamp = pc.Ticks();
  pc.AdvanceTicks(66612);  // 61 minutes at 18.2 a second
  EXPECT_EQ(SecondsLeft() / 60, 29);
  DrawStatusBar(3);
  EXPECT_EQ(TimeField(), "Left: 29         ");
}

TEST_F(TimeKeepingTest, ARunAcrossMidnightCountsOnlyItsOwnTime) {
  door.dropFile.SetSecondsLeft(600);
  pc.SetTime(23, 59, 0);
  door.startStamp = pc.Ticks();
  door.lastKeyStamp = pc.Ticks();
  pc.SetTime(0, 1, 0);
  EXPECT_EQ(ElapsedSeconds(door.startStamp), 120);
  EXPECT_EQ(SecondsLeft(), 480);
  EXPECT_EQ(IdleSecondsLeft(), 180);
  DrawStatusBar(3);
  EXPECT_EQ(TimeField(), "Left: 8          ");
}

TEST_F(TimeKeepingTest, InactivityLimitIsFiveMinutes) {
  door.lastKeyStamp = TicksAgo(5442);  // 299 seconds
  EXPECT_EQ(IdleSecondsLeft(), 1);
  door.lastKeyStamp = TicksAgo(5460);  // 300 seconds
  EXPECT_EQ(IdleSecondsLeft(), 0);
}

TEST_F(TimeKeepingTest, RefreshFallsDueAfterOneWholeSecond) {
  door.refreshStamp = TicksAgo(18);
  EXPECT_EQ(SecondsToRefresh(), 1);
  door.refreshStamp = TicksAgo(19);
  EXPECT_EQ(SecondsToRefresh(), 0);
}

TEST_F(TimeKeepingTest, TimeLeftZeroOrLessAtStart) {
  for (std::int32_t start : {0, -5}) {
    door.dropFile.SetSecondsLeft(start);
    door.startStamp = pc.Ticks();
    EXPECT_LE(SecondsLeft(), 0) << start;
  }
}

TEST_F(TimeKeepingTest, AdjustingTheTimeRedrawsTheTimeFieldWhileTheBarIsShown) {
  struct AdjustCase {
    bool bar;
    std::int32_t before;
    std::int16_t change;
    std::int32_t after;
    const char* field;  // columns 43-59 of row 1; "" when nothing is drawn
  };
  const std::vector<AdjustCase> cases = {
      {true, 200, -300, -100, "Left: -1         "},
      {true, 600, 300, 900, "Left: 15         "},
      {true, 0, -32768, -32768, "Left: -546       "},
      {false, 600, 300, 900, ""},
  };
  for (const AdjustCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.before << " + " << c.change << (c.bar ? "" : " no bar"));
    pc.SetTime(14, 0, 0);
    door.dropFile.SetStatusBarOn(c.bar);
    door.dropFile.SetSecondsLeft(c.before);
    door.startStamp = pc.Ticks();
    DrawStatusBar(6);
    AdjustTimeLeft(c.change);
    EXPECT_EQ(door.dropFile.SecondsLeft(), c.after);
    EXPECT_EQ(SecondsLeft(), c.after);
    if (c.bar) {
      EXPECT_EQ(pc.RowCells(1).substr(0, 59), std::string(42, ' ') + c.field);
    } else {
      EXPECT_EQ(pc.RowText(1), "");
    }
  }
}

// A call on a machine whose timer is wired to host clocks the test moves:
// a step of the wall clock (a daylight-saving change, an NTP step, the
// sysop setting the clock) costs the caller nothing and ends nothing, and
// the time counts on across the timer's own midnight.
TEST(TimeKeepingOnHostClocks, WallClockStepsLeaveTheCallsTimeAlone) {
  constexpr std::int64_t kSecond = 1'000'000;
  struct Step {
    const char* what;
    std::int64_t wallStep;
    std::int64_t startOfDay;
  };
  const Step steps[] = {
      {"back a second", -kSecond, 14 * 3600 * kSecond},
      {"back an hour", -3600 * kSecond, 14 * 3600 * kSecond},
      {"forward an hour", 3600 * kSecond, 14 * 3600 * kSecond},
      {"across the timer's midnight", -3600 * kSecond, 86'400 * kSecond - 30 * kSecond},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    std::int64_t wall = step.startOfDay;
    std::int64_t steady = 0;
    MachineConfig config;
    config.hostWallClock = [&wall] { return wall; };
    config.hostSteadyClock = [&steady] { return steady; };
    ManualMachine pc(config);
    ResetDoorState();
    door.dropFile.SetSecondsLeft(3600);
    door.startStamp = BiosTickCount();
    door.lastKeyStamp = BiosTickCount();
    steady += 20 * kSecond;
    wall += 20 * kSecond + step.wallStep;
    steady += 40 * kSecond;
    wall += 40 * kSecond;
    EXPECT_EQ(SecondsLeft(), 3600 - 60);
    EXPECT_EQ(IdleSecondsLeft(), 300 - 60);
  }
}

}  // namespace
