// PollKey: where keys come from, the caller's cursor sequences, and the
// supervision of the call on every poll.

#include <string>

#include "door/node_files.h"
#include "door/poll_key.h"
#include "door/time_keeping.h"
#include "door_fixture.h"

namespace {

using PollKeyTest = DoorTest;

std::uint8_t DoorState::*const kIndications[] = {&DoorState::keyUp,   &DoorState::keyDown, &DoorState::keyLeft,
                                                  &DoorState::keyRight, &DoorState::keyHome, &DoorState::keyEnd};

// The one indication set, or nullptr when none is.
std::uint8_t DoorState::*SetIndication() {
  std::uint8_t DoorState::*found = nullptr;
  for (auto field : kIndications) {
    if (door.*field) {
      EXPECT_EQ(found, nullptr) << "more than one cursor indication";
      found = field;
    }
  }
  return found;
}

TEST_F(PollKeyTest, CallersBytesAndCursorSequences) {
  struct Case {
    std::string received;
    std::uint8_t result;
    std::uint8_t DoorState::*indication;
  } const cases[] = {
      {"a", 'a', nullptr},
      {"\r", 13, nullptr},
      {"\x1b[A", 27, &DoorState::keyUp},
      {"\x1b[B", 27, &DoorState::keyDown},
      {"\x1b[D", 27, &DoorState::keyLeft},
      {"\x1b[C", 27, &DoorState::keyRight},
      {"\x1b[H", 27, &DoorState::keyHome},
      {"\x1b[K", 27, &DoorState::keyEnd},
      {"\x1bxy", 27, nullptr},  // not a sequence: both letters are used up all the same
      {"\x1b[Z", 27, nullptr},
      {"\x1b" "A[", 27, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received);
    NewMachine();
    door.lastKeyLocal = 1;
    port.QueueReceive(c.received + "q");
    pc->AdvanceTicks(5);
    EXPECT_EQ(PollKey(), c.result);
    EXPECT_EQ(SetIndication(), c.indication);
    EXPECT_EQ(door.lastKeyLocal, 0);
    EXPECT_EQ(door.lastKeyStamp, pc->Ticks());  // a key is activity
    // The next call reads what followed, with every indication clear again.
    EXPECT_EQ(PollKey(), 'q');
    EXPECT_EQ(SetIndication(), nullptr);
    EXPECT_TRUE(port.Sent().empty());
  }
}

TEST_F(PollKeyTest, NulFromTheCallerIsNoKeyButIsReadFromTheCaller) {
  door.lastKeyLocal = 1;
  const std::uint32_t before = door.lastKeyStamp;
  port.QueueReceive(std::string(1, '\0'));
  pc->AdvanceTicks(5);
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(port.PendingReceive(), 0u);
  EXPECT_EQ(door.lastKeyLocal, 0);
  EXPECT_EQ(door.lastKeyStamp, before);
}

TEST_F(PollKeyTest, NothingWaitingGivesZeroAndLeavesTheSideAlone) {
  door.lastKeyLocal = 1;
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(door.lastKeyLocal, 1);
}

TEST_F(PollKeyTest, TheSysopsKeyWinsAndTheCallersOfTheSameCallIsLost) {
  port.QueueReceive("c");
  pc->TypeChar('L');
  EXPECT_EQ(PollKey(), 'L');
  EXPECT_EQ(door.lastKeyLocal, 1);
  EXPECT_EQ(port.PendingReceive(), 0u);
  EXPECT_EQ(PollKey(), 0);
}

TEST_F(PollKeyTest, ALocalRunNeverTestsTheCarrierNorReadsThePort) {
  door.dropFile.SetLocalMode(true);
  port.SetCarrier(false);
  port.QueueReceive("x");
  EXPECT_EQ(ExitStatusOf([] { EXPECT_EQ(PollKey(), 0); }), kNoHalt);
  EXPECT_EQ(port.PendingReceive(), 1u);
  pc->TypeChar('k');
  EXPECT_EQ(PollKey(), 'k');
  EXPECT_EQ(port.PendingReceive(), 1u);
}

TEST_F(PollKeyTest, LocalKeysAndTheExtendedPrefix) {
  door.dropFile.SetLocalMode(true);
  struct Case {
    std::uint8_t typed;
    std::uint8_t result;
  } const cases[] = {{'a', 'a'}, {27, 27}, {13, 13}, {8, 8}, {0, 0}};
  for (const Case& c : cases) {
    pc->TypeChar(c.typed);
    EXPECT_EQ(PollKey(), c.result) << int{c.typed};
  }
  // The sysop's cursor keys report like the caller's, but give 0.
  struct Cursor {
    std::uint8_t scan;
    std::uint8_t DoorState::*indication;
  } const cursors[] = {
      {scan::Home, &DoorState::keyHome}, {scan::Up, &DoorState::keyUp},
      {scan::Left, &DoorState::keyLeft}, {scan::Right, &DoorState::keyRight},
      {scan::End, &DoorState::keyEnd},   {scan::Down, &DoorState::keyDown},
  };
  for (const Cursor& c : cursors) {
    pc->TypeExtended(c.scan);
    EXPECT_EQ(PollKey(), 0) << int{c.scan};
    EXPECT_EQ(SetIndication(), c.indication) << int{c.scan};
  }
  // A scan code with no hot key does nothing and is not passed on.
  pc->TypeExtended(0x3C);  // F2
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(PollKey(), 0);
  EXPECT_TRUE(port.Sent().empty());
}

TEST_F(PollKeyTest, ALoneEscapeIsReturnedAfterABoundedWait) {
  MachineConfig config;
  config.idleAdvancesClock = true;
  NewMachine(config);
  struct Case {
    std::string received;
  } const cases[] = {{"\x1b"}, {"\x1b["}};
  for (const Case& c : cases) {
    port.QueueReceive(c.received);
    const std::uint32_t before = pc->Ticks();
    EXPECT_EQ(ExitStatusOf([] { EXPECT_EQ(PollKey(), 27); }), kNoHalt);
    EXPECT_EQ(SetIndication(), nullptr);
    // About a second for the character that did not come, no more.
    EXPECT_GE(pc->Ticks() - before, 18u);
    EXPECT_LE(pc->Ticks() - before, 20u);
    // A later byte is a key of its own again.
    port.QueueReceive("A");
    EXPECT_EQ(PollKey(), 'A');
  }
}

// Characters the caller typed ahead are taken one per poll with no idle wait
// between them (on this machine an idle wait moves the clock a tick): each
// is returned in order, and the wait comes only once the port is empty.
TEST_F(PollKeyTest, TypedAheadCharactersAreTakenWithoutWaitingATickEach) {
  MachineConfig config;
  config.idleAdvancesClock = true;
  NewMachine(config);
  std::string typed;
  for (int i = 0; i < 300; ++i) typed += static_cast<char>('a' + i % 26);
  typed += "\r";
  port.QueueReceive(typed);
  const std::uint32_t before = pc->Ticks();
  std::string taken;
  for (std::size_t i = 0; i < typed.size(); ++i) taken += static_cast<char>(PollKey());
  EXPECT_EQ(taken, typed);
  EXPECT_EQ(pc->Ticks(), before);
}

// With nothing to read a poll sleeps until the first tick at which what it
// supervises can come out differently (on this machine an idle wait moves
// the clock to the tick it may sleep until): the bar's clock once a second,
// the two-minute warning, the time and inactivity limits, each on its own
// tick and never later, with no wake-up between.
class QuietPromptTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    MachineConfig config;
    config.idleAdvancesClock = true;
    NewMachine(config);
    start = pc->Ticks();
  }

  // Polls until the clock has moved on or the run ended; the ticks since
  // the start, or -1 when the run ended before the clock moved.
  int NextWake(int& status) {
    const std::uint32_t before = pc->Ticks();
    for (int polls = 0; polls < 3 && pc->Ticks() == before; ++polls) {
      status = ExitStatusOf([] { (void)PollKey(); });
      if (status != kNoHalt) break;
    }
    return static_cast<int>(pc->Ticks() - start);
  }

  std::uint32_t start = 0;
};

TEST_F(QuietPromptTest, WithoutTheBarTheNextWakeIsTheInactivityLimit) {
  int status = kNoHalt;
  EXPECT_EQ(NextWake(status), 5460);  // 300.0 seconds
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Int32At(DropFileWritten(), drop_file_layout::secondsLeft), 3600 - 300);
  EXPECT_TRUE(port.Sent().empty());
}

TEST_F(QuietPromptTest, TheWarningAndTheEndOfTheTimeComeOnTheirTicks) {
  door.dropFile.SetSecondsLeft(130);
  int status = kNoHalt;
  EXPECT_EQ(NextWake(status), 182);  // 10.0 seconds: 120 left
  EXPECT_EQ(status, kNoHalt);
  EXPECT_EQ(port.Sent(), "\r\nWarning only 2 minutes left!!!\r\n\n");
  const int end = NextWake(status);
  EXPECT_EQ(status, 0);
  // The first tick of the 130th second.
  EXPECT_EQ(ElapsedSeconds(start), 130);
  EXPECT_EQ(static_cast<std::int32_t>(static_cast<long double>(end - 1) / 18.2L), 129);
}

TEST_F(QuietPromptTest, WithTheBarItsClockIsRedrawnEachSecond) {
  ShowStatusBar();
  int status = kNoHalt;
  for (int second = 1; second <= 62; ++second) {
    ASSERT_EQ(NextWake(status), 19 * second);  // 1.04 seconds each: the first tick of a whole second
    ASSERT_EQ(status, kNoHalt);
  }
  // 64.7 seconds gone: the bar shows it.
  EXPECT_EQ(pc->RowCells(1).substr(42, 17), "Left: 58         ");
}

// A refresh that leaves the bar as it was is no activity of the program's,
// so the poll after it sleeps at once: one poll a second, not two. A
// refresh that changes the minutes is still stored, and shown.
TEST_F(QuietPromptTest, ABarRefreshThatChangesNothingCostsNoSecondPoll) {
  ShowStatusBar();
  int status = kNoHalt;
  ASSERT_EQ(NextWake(status), 19);  // "Left: 59" now
  ASSERT_EQ(NextWake(status), 38);
  for (int wake = 3; wake <= 58; ++wake) {
    ASSERT_EQ(ExitStatusOf([] { (void)PollKey(); }), kNoHalt);
    ASSERT_EQ(pc->Ticks() - start, 19u * static_cast<unsigned>(wake)) << "wake " << wake;
  }
  EXPECT_EQ(pc->RowCells(1).substr(42, 17), "Left: 59         ");
  ASSERT_EQ(NextWake(status), 19 * 59);  // 61.6 seconds gone
  EXPECT_EQ(pc->RowCells(1).substr(42, 17), "Left: 58         ");
}

TEST_F(PollKeyTest, CarrierLossEndsTheRunWithTheFlagInTheDropFile) {
  port.SetCarrier(false);
  port.QueueReceive("x");
  EXPECT_EQ(ExitStatusOf([] { PollKey(); }), 0);
  const std::string written = DropFileWritten();
  ASSERT_EQ(written.size(), kDropFileSize);
  EXPECT_EQ(written[drop_file_layout::carrierLost], 1);
  EXPECT_EQ(Int32At(written, drop_file_layout::secondsLeft), 3600);
  EXPECT_TRUE(port.Closed());
  EXPECT_TRUE(port.Sent().empty());
  EXPECT_EQ(port.PendingReceive(), 1u);
}

TEST_F(PollKeyTest, CarrierLostWhileWaitingForACursorSequenceEndsTheRun) {
  // A clock that moves a tick on each reading and drops the carrier after a
  // few: the caller hangs up after sending ESC.
  struct Line {
    FakePort* port;
    std::int64_t micros = 10LL * 3600 * 1000000;
    int readings = 0;
  };
  static Line line;
  line = Line{&port};
  MachineConfig config;
  config.clock = [] {
    line.micros += 54925;
    if (++line.readings == 8) line.port->SetCarrier(false);
    return line.micros;
  };
  NewMachine(config);
  door.dropFile.SetSecondsLeft(3600);
  port.QueueReceive("\x1b");
  EXPECT_EQ(ExitStatusOf([] { PollKey(); }), 0);
  EXPECT_EQ(DropFileWritten()[drop_file_layout::carrierLost], 1);
  EXPECT_LT(line.readings, 20);
}

TEST_F(PollKeyTest, TheTwoMinuteWarningComesOnceAndAgainAfterMoreTime) {
  const std::string warning = "\r\nWarning only 2 minutes left!!!\r\n\n";
  auto warnings = [&] {
    std::size_t n = 0;
    for (std::size_t at = port.Sent().find(warning); at != std::string::npos; at = port.Sent().find(warning, at + 1)) ++n;
    return n;
  };
  door.dropFile.SetSecondsLeft(130);

  pc->AdvanceTicks(181);  // 9.95 seconds: 121 left
  PollKey();
  EXPECT_EQ(warnings(), 0u);
  pc->AdvanceTicks(1);  // 10.0 seconds: 120 left
  PollKey();
  EXPECT_EQ(port.Sent(), warning);
  pc->AdvanceTicks(19);  // 119 left
  PollKey();
  EXPECT_EQ(warnings(), 1u);

  pc->TypeExtended(scan::PageUp);  // 419 left
  PollKey();
  EXPECT_EQ(warnings(), 1u);
  pc->TypeChar(' ');       // keeps the call from going idle meanwhile
  pc->AdvanceTicks(5440);  // 309.9 seconds in all: 121 left
  PollKey();
  EXPECT_EQ(warnings(), 1u);
  pc->AdvanceTicks(1);  // 310.0: 120 left
  PollKey();
  EXPECT_EQ(warnings(), 2u);
}

// The sysop presses PgUp while the warning is still going out: the key
// waits for the next poll, which gives the time and re-arms the warning at
// once, so it comes again when the time is down to two minutes again.
TEST_F(PollKeyTest, PgUpDuringTheWarningsOutputReArmsItOnTheNextPoll) {
  const std::string warning = "\r\nWarning only 2 minutes left!!!\r\n\n";
  door.dropFile.SetSecondsLeft(130);
  bool typed = false;
  port.OnSend([&](const std::string& sent) {
    if (!typed && sent.size() == 3) {
      pc->TypeExtended(scan::PageUp);
      typed = true;
    }
  });

  pc->AdvanceTicks(182);  // 10.0 seconds: 120 left
  PollKey();
  ASSERT_TRUE(typed);
  EXPECT_EQ(port.Sent(), warning);
  EXPECT_EQ(SecondsLeft(), 120);  // the key is still waiting
  EXPECT_EQ(door.warnedTwoMinutes, 1);

  PollKey();
  EXPECT_EQ(SecondsLeft(), 420);
  EXPECT_EQ(door.warnedTwoMinutes, 0);
  EXPECT_EQ(port.Sent(), warning);

  pc->TypeChar(' ');       // keeps the call from going idle meanwhile
  pc->AdvanceTicks(5459);  // 309.9 seconds in all: 121 left
  PollKey();
  EXPECT_EQ(port.Sent(), warning);
  pc->AdvanceTicks(1);  // 310.0: 120 left
  PollKey();
  EXPECT_EQ(port.Sent(), warning + warning);
}

TEST_F(PollKeyTest, InactivityEndsTheRunAt300SecondsAndHotKeysDoNotCount) {
  pc->TypeExtended(scan::AltS);  // a hot key is no activity
  PollKey();
  pc->AdvanceTicks(5459);  // 299.9 seconds
  EXPECT_EQ(ExitStatusOf([] { PollKey(); }), kNoHalt);
  EXPECT_FALSE(dir.Exists("data/KVDOOR.1"));
  pc->AdvanceTicks(1);  // 300.0 seconds
  EXPECT_EQ(ExitStatusOf([] { PollKey(); }), 0);
  const std::string written = DropFileWritten();
  ASSERT_EQ(written.size(), kDropFileSize);
  EXPECT_EQ(Int32At(written, drop_file_layout::secondsLeft), 3600 - 300);
  EXPECT_EQ(written[drop_file_layout::flagS], 1);
  EXPECT_EQ(written[drop_file_layout::carrierLost], 0);
  EXPECT_TRUE(port.Sent().empty());
}

TEST_F(PollKeyTest, AKeyPutsOffTheInactivityLimit) {
  pc->AdvanceTicks(5000);
  port.QueueReceive("k");
  EXPECT_EQ(PollKey(), 'k');
  pc->AdvanceTicks(5000);  // 275 seconds after the key, 549 in all
  EXPECT_EQ(ExitStatusOf([] { PollKey(); }), kNoHalt);
}

TEST_F(PollKeyTest, TheTimeLimitEndsTheRunWithoutAWord) {
  struct Case {
    std::int32_t secondsLeft;
    std::uint32_t ticks;
    int status;
  } const cases[] = {
      {0, 0, 0},
      {-40, 0, 0},
      {60, 1093, 0},        // 60.05 seconds
      {60, 1091, kNoHalt},  // 59.95
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondsLeft);
    NewMachine();
    door.warnedTwoMinutes = 1;  // the warning came long ago
    door.dropFile.SetSecondsLeft(c.secondsLeft);
    pc->AdvanceTicks(c.ticks);
    door.lastKeyStamp = pc->Ticks();
    EXPECT_EQ(ExitStatusOf([] { PollKey(); }), c.status);
    EXPECT_TRUE(port.Sent().empty());
    if (c.status == 0) {
      EXPECT_LE(Int32At(DropFileWritten(), drop_file_layout::secondsLeft), 0);
      EXPECT_TRUE(port.Closed());
    }
  }
}

TEST_F(PollKeyTest, TheBarsClockIsRedrawnOnceASecond) {
  ShowStatusBar();
  EXPECT_EQ(pc->RowCells(1).substr(42, 17), "Left: 60         ");
  pc->AdvanceTicks(1111);  // 61.04 seconds: 58 minutes left
  door.lastKeyStamp = pc->Ticks();
  PollKey();
  EXPECT_EQ(pc->RowCells(1).substr(42, 17), "Left: 58         ");
  // Within the same second nothing is redrawn ...
  door.dropFile.SetSecondsLeft(7200);
  pc->AdvanceTicks(18);
  PollKey();
  EXPECT_EQ(pc->RowCells(1).substr(42, 17), "Left: 58         ");
  // ... after a whole one it is.
  pc->AdvanceTicks(1);
  PollKey();
  EXPECT_EQ(pc->RowCells(1).substr(42, 17), "Left: 118        ");
}

TEST_F(PollKeyTest, WithoutTheBarItsRowsAreLeftAlone) {
  ConsoleSetWindow(1, 3, 80, 25);
  pc->AdvanceTicks(100);
  door.lastKeyStamp = pc->Ticks();
  PollKey();
  EXPECT_EQ(pc->RowText(1), "");
  EXPECT_EQ(pc->RowText(2), "");
}

}  // namespace
