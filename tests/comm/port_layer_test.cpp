// The generic port operations over the fake driver.

#include "comm/port_layer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/pc/machine.h"
#include "tests/support/fake_port.h"

namespace {

constexpr std::int64_t kMicrosPerDay = 86'400'000'000;

// The fake clock, driven by the port's abort check: each question during a
// wait moves time on by a fraction of a tick.
struct WaitClock {
  // The abort check takes no arguments, so the machine and the port it works on are reached
  // through these statics, which SetUp points at the current test's objects.
  static inline Machine* machine = nullptr;
  static inline std::int64_t micros = 0;
  static inline int questions = 0;
  static inline PortRecord* port = nullptr;

  static void SetTicks(std::uint32_t tick) {
    // Tick t is set at (2t + 1) / 2 tick lengths, its middle, so rounding cannot move the reading
    // to a neighbour. The product needs 64 bits: for tick 1000 it is already 2001 *
    // 86'400'000'000.
    micros = (2 * static_cast<std::int64_t>(tick) + 1) * kMicrosPerDay / (2 * kTicksPerDay);
    machine->SetFakeTime(micros);
  }
  static void Step() {
    ++questions;
    // A tick lasts about 55 ms, so 5 ms per question gives several questions per tick. From the
    // middle of a tick the sixth question reaches the next one.
    micros += 5000;
    machine->SetFakeTime(micros);
  }
  static bool KeepWaiting() {
    Step();
    return false;
  }
  // True ends the wait at the first question, 5 ms in and still within the starting tick.
  static bool GiveUp() {
    Step();
    return true;
  }
  // The transmitter takes one byte per question, as the interrupt side would.
  static bool SendOne() {
    Step();
    // outCount is unsigned, so taking a byte from an empty buffer would wrap it to a huge count.
    if (port->outCount > 0) --port->outCount;
    return false;
  }
};

struct HandlerLog {
  static inline int calls = 0;
  static inline std::uint16_t lastCode = 0;
  static void Record(void* data, std::uint16_t& code) {
    ++calls;
    lastCode = code;
    // The address of calls serves only as a recognisable value: tests that install this handler
    // set errorData to it, and here it must come back unchanged.
    EXPECT_EQ(data, &calls);
    code = 1;  // a handler's change of the code is its own
  }
};

class PortLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    savedExit = ExitProc();
    PortLayerInit();
    TickTimerInit();
    driver.emplace();
    OpenedRecord(port, 1000, 1000);
    WaitClock::machine = &machine;
    WaitClock::questions = 0;
    WaitClock::port = &port;
    // SetTicks writes through WaitClock::machine, so that pointer must be set first.
    WaitClock::SetTicks(1000);
    HandlerLog::calls = 0;
    HandlerLog::lastCode = 0;
  }
  void TearDown() override {
    driver.reset();
    // PortLayerExit unlinks itself, so it is run only while it is still the head of the chain. The
    // saved head is then put back whatever the test did.
    if (ExitProc() == PortLayerExit) PortLayerExit();
    SetExitProc(savedExit);
  }

  Machine machine;
  ExitProcedure savedExit = nullptr;
  std::optional<FakePort> driver;  // made after PortLayerInit, which resets the table
  PortRecord port;
};

struct ModemLinesCase {
  std::uint8_t mcrShadow;
  bool setDtr;  // PortSetDtr, else PortSetRts
  bool on;
  bool dtr, rts;  // what reaches the driver
};

// Bit 0 of mcrShadow is DTR and bit 1 is RTS. With 0x0B and DTR turned off, the driver gets dtr
// false and rts true, the latter taken from bit 1.
TEST_F(PortLayerTest, DtrAndRtsKeepTheOtherLine) {
  const ModemLinesCase cases[] = {
      {0x0B, true, false, false, true},  {0x09, false, true, true, true},
      {0x08, true, true, true, false},   {0x0A, false, false, false, false},
      {0x00, true, true, true, false},   {0x03, false, false, true, false},
  };
  for (const ModemLinesCase& c : cases) {
    driver->ClearLinesSet();
    port.mcrShadow = c.mcrShadow;
    if (c.setDtr) {
      PortSetDtr(&port, c.on);
    } else {
      PortSetRts(&port, c.on);
    }
    // One call must carry both lines; two calls would let the line pass through a state nobody
    // asked for.
    ASSERT_EQ(driver->LinesSet().size(), 1u);
    EXPECT_EQ(driver->LinesSet()[0].dtr, c.dtr) << "mcr " << int(c.mcrShadow);
    EXPECT_EQ(driver->LinesSet()[0].rts, c.rts) << "mcr " << int(c.mcrShadow);
  }
}

struct ModemStatusCase {
  std::uint8_t msrShadow;
  std::uint8_t keepMask;
  std::uint8_t result;
  std::uint8_t shadowAfter;
};

// The result is the shadow as it was before the mask is applied: 0xBB with mask 0xF0 returns 0xBB
// and leaves 0xB0. A second call would therefore return 0xB0.
TEST_F(PortLayerTest, ModemStatusClearsTheBitsOutsideTheKeepMask) {
  const ModemStatusCase cases[] = {
      {0xBB, 0xFF, 0xBB, 0xBB},
      {0xBB, 0xF0, 0xBB, 0xB0},
      {0x8F, 0x00, 0x8F, 0x00},
      {0x00, 0x00, 0x00, 0x00},
  };
  for (const ModemStatusCase& c : cases) {
    port.msrShadow = c.msrShadow;
    EXPECT_EQ(PortGetModemStatus(&port, c.keepMask), c.result);
    EXPECT_EQ(port.msrShadow, c.shadowAfter);
  }
}

// Carrier is bit 7 alone. 0x7F has all the other bits set and still means no carrier, and the
// shadow must come through the question unchanged.
TEST_F(PortLayerTest, CarrierIsDcdAndClearsNoChangeBits) {
  const struct {
    std::uint8_t msrShadow;
    bool carrier;
  } cases[] = {{0x88, true}, {0x80, true}, {0x08, false}, {0x7F, false}};
  for (const auto& c : cases) {
    port.msrShadow = c.msrShadow;
    EXPECT_EQ(PortCarrier(&port), c.carrier) << int(c.msrShadow);
    EXPECT_EQ(port.msrShadow, c.msrShadow);
  }
}

TEST_F(PortLayerTest, OutputFreeIsTheTransmitRoom) {
  port.outSize = 4096;
  port.outCount = 96;
  // A receive count that is not zero shows that only the transmit side enters the sum, 4096 - 96 =
  // 4000.
  port.inCount = 7;
  EXPECT_EQ(PortOutputFree(&port), 4000);
  port.outCount = 4096;
  EXPECT_EQ(PortOutputFree(&port), 0);
}

// Bit 0x1000 survives even a mask that names it: 0x1077 with mask 0xFFFF leaves 0x1000. Other bits
// clear as asked, so 0x0077 with mask 0x0030 leaves 0x0047.
TEST_F(PortLayerTest, ClearOptionsNeverClearsTheSecondControllerBit) {
  const struct {
    std::uint16_t options, mask, after;
  } cases[] = {
      {0x1077, 0xFFFF, 0x1000}, {0x0077, 0xFFFF, 0x0000}, {0x0077, 0x0030, 0x0047},
      {0x1077, 0x1000, 0x1077}, {0x1077, 0x0000, 0x1077},
  };
  for (const auto& c : cases) {
    port.options = c.options;
    PortClearOptions(&port, c.mask);
    EXPECT_EQ(port.options, c.after) << std::hex << c.options << " mask " << c.mask;
  }
}

struct ReportCase {
  std::uint16_t code;
  std::uint8_t foldErrors;
  bool recordingHandler;  // else the built-in one
  std::uint16_t commErrorAfter;
  int handlerCalls;
};

// Folding takes a code of 10000 or more down to its last four digits, 12921 to 2921 and 18903 to
// 8903, while 2922 stays as it is. The handler is told the unfolded code, and the 1 it writes back
// must not show up in commError.
TEST_F(PortLayerTest, ReportErrorTellsTheHandlerAndFoldsOnRequest) {
  const ReportCase cases[] = {
      {12921, 0, true, 12921, 1}, {12921, 1, true, 2921, 1}, {18903, 1, true, 8903, 1},
      {2922, 1, true, 2922, 1},   {12923, 0, false, 12923, 0}, {12923, 1, false, 2923, 0},
  };
  for (const ReportCase& c : cases) {
    HandlerLog::calls = 0;
    port.foldErrors = c.foldErrors;
    port.errorHandler = c.recordingHandler ? HandlerLog::Record : PortIgnoreError;
    port.errorData = &HandlerLog::calls;
    PortReportError(&port, c.code);
    EXPECT_EQ(commError, c.commErrorAfter) << c.code;
    EXPECT_EQ(HandlerLog::calls, c.handlerCalls) << c.code;
    if (c.handlerCalls) { EXPECT_EQ(HandlerLog::lastCode, c.code); }
  }
}

// What the other end does during the wait; each value selects one of WaitClock's abort checks.
enum class Far { KeepsWaiting, GivesUp, TakesBytes };

struct DrainCase {
  const char* name;
  std::uint16_t ticks;
  std::uint16_t queued;
  std::uint8_t foldErrors;
  Far far;
  std::uint16_t commErrorAfter;
  std::uint16_t reported;  // code the handler was told, 0 for none
  std::uint32_t ticksPassed;
  std::uint16_t queuedAfter;
};

// A wait ends when the counter has passed its limit, not when it reaches it, so 0 ticks take 1 and
// 3 ticks take 4. In the last row three questions empty the buffer after 15 ms, before the next
// tick, so no tick passes.
const DrainCase kDrainCases[] = {
    {"EmptyBufferReturnsAtOnce", 100, 0, 0, Far::KeepsWaiting, 0, 0, 0, 0},
    {"ZeroTicksEndAtTheNextTick", 0, 5, 0, Far::KeepsWaiting, 12923, 12923, 1, 5},
    {"TimesOutAfterTheLimit", 3, 5, 0, Far::KeepsWaiting, 12923, 12923, 4, 5},
    {"FoldedTimeOut", 0, 5, 1, Far::KeepsWaiting, 2923, 12923, 1, 5},
    {"AbortCheckGivesUp", 100, 5, 0, Far::GivesUp, 12926, 12926, 0, 5},
    {"FoldedGiveUp", 100, 5, 1, Far::GivesUp, 2926, 12926, 0, 5},
    {"ReturnsWhenTheBufferEmpties", 100, 3, 0, Far::TakesBytes, 0, 0, 0, 0},
};

class PortDrainTest : public PortLayerTest, public testing::WithParamInterface<DrainCase> {};

TEST_P(PortDrainTest, WaitsForTheTransmitBuffer) {
  const DrainCase& c = GetParam();
  port.outCount = c.queued;
  port.foldErrors = c.foldErrors;
  port.errorHandler = HandlerLog::Record;
  port.errorData = &HandlerLog::calls;
  port.abortCheck = c.far == Far::KeepsWaiting ? WaitClock::KeepWaiting
                    : c.far == Far::GivesUp    ? WaitClock::GiveUp
                                               : WaitClock::SendOne;
  // A value no case expects, so a result of 0 proves that PortDrain cleared commError itself.
  commError = 777;
  std::uint32_t startTick = BiosTickCount();

  PortDrain(&port, c.ticks);

  EXPECT_EQ(commError, c.commErrorAfter);
  EXPECT_EQ(HandlerLog::calls, c.reported ? 1 : 0);
  if (c.reported) { EXPECT_EQ(HandlerLog::lastCode, c.reported); }
  EXPECT_EQ(BiosTickCount() - startTick, c.ticksPassed);
  EXPECT_EQ(port.outCount, c.queuedAfter);
  // An empty buffer must return before the abort check is asked even once.
  if (c.queued == 0) { EXPECT_EQ(WaitClock::questions, 0); }
  // More than one question shows that the check is polled throughout the wait and not just at its
  // start.
  if (c.far == Far::KeepsWaiting && c.queued) { EXPECT_GT(WaitClock::questions, 1); }
}

INSTANTIATE_TEST_SUITE_P(Table, PortDrainTest, testing::ValuesIn(kDrainCases),
                         [](const testing::TestParamInfo<DrainCase>& info) { return info.param.name; });

}  // namespace
