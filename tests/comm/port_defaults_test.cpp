// The port layer before any driver is installed: every slot says so.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "comm/port_layer.h"
#include "platform/dos.h"
#include "platform/pc/machine.h"

namespace {

// Checks the port layer with no driver installed, both by calling the slots of portDriverTable
// directly and through the Port functions above them. The fixture runs PortLayerInit before each
// test and puts the exit procedure back afterwards, so no test inherits another's table or exit
// chain. Results come back mainly through the global commError, which is why the tests set it to 0
// before the calls whose code they check.
class PortDefaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Read before PortLayerInit, which may put PortLayerExit in its place; TearDown needs the
    // earlier value.
    savedExit = ExitProc();
    PortLayerInit();
  }
  void TearDown() override {
    // PortLayerExit runs only while it is the current exit procedure; the saved one is then
    // restored either way.
    if (ExitProc() == PortLayerExit) PortLayerExit();
    SetExitProc(savedExit);
  }

  // Built before SetUp and destroyed after TearDown, so it outlives both PortLayerInit and
  // PortLayerExit.
  Machine machine;
  ExitProcedure savedExit = nullptr;
  PortRecord record;
};

// Gives slots of different signatures one shape, so a single loop can check them. For a slot with
// no answer the zero is supplied by the lambda, and the commError check is the one that counts.
struct SlotCall {
  const char* slot;
  std::function<std::uint32_t(PortRecord*)> call;  // the query's answer, 0 for the rest
};

TEST_F(PortDefaultsTest, EverySlotReportsNoDriverAndAnswersZero) {
  std::int32_t baud = 7;
  std::uint8_t b = 7, c = 7, d = 7;
  bool f = true, g = true;
  std::uint16_t w1 = 7, w2 = 7, w3 = 7, w4 = 7;
  UartSavedState state;
  // The open and close slots get this variable itself instead of the loop's pointer, so a default
  // that nulls or redirects it is caught below.
  PortRecord* ref = &record;
  const PortDriverTable& t = portDriverTable;
  const SlotCall calls[] = {
      {"openWithLine", [&](PortRecord*) { t.openWithLine(ref, 0, 2400, 0, 8, 1, 100, 100, 0x77); return 0u; }},
      {"open", [&](PortRecord*) { t.open(ref, 0, 100, 100); return 0u; }},
      {"close", [&](PortRecord*) { t.close(ref); return 0u; }},
      {"setLine", [&](PortRecord* p) { t.setLine(p, 2400, 0, 8, 1); return 0u; }},
      {"getLine", [&](PortRecord* p) { t.getLine(p, baud, b, c, d, true); return 0u; }},
      {"setModemLines", [&](PortRecord* p) { t.setModemLines(p, true, true); return 0u; }},
      {"getModemLines", [&](PortRecord* p) { t.getModemLines(p, f, g); return 0u; }},
      {"receive", [&](PortRecord* p) { t.receive(p, b); return 0u; }},
      {"peek", [&](PortRecord* p) { t.peek(p, b, 1); return 0u; }},
      {"send", [&](PortRecord* p) { t.send(p, 'A'); return 0u; }},
      {"kickTransmitter", [&](PortRecord* p) { t.kickTransmitter(p); return 0u; }},
      {"charReady", [&](PortRecord* p) { return std::uint32_t{t.charReady(p)}; }},
      {"canSend", [&](PortRecord* p) { return std::uint32_t{t.canSend(p)}; }},
      {"sendBreak", [&](PortRecord* p) { t.sendBreak(p); return 0u; }},
      {"activate", [&](PortRecord* p) { t.activate(p, true); return 0u; }},
      {"deactivate", [&](PortRecord* p) { t.deactivate(p, true); return 0u; }},
      {"saveState", [&](PortRecord* p) { t.saveState(p, state); return 0u; }},
      {"restoreState", [&](PortRecord* p) { t.restoreState(p, state); return 0u; }},
      {"lineStatus", [&](PortRecord* p) { return std::uint32_t{t.lineStatus(p)}; }},
      {"modemStatus", [&](PortRecord* p) { return std::uint32_t{t.modemStatus(p)}; }},
      {"setHardwareFlow", [&](PortRecord* p) { t.setHardwareFlow(p, true, 50, 20, 3); return 0u; }},
      {"hardwareFlowState", [&](PortRecord* p) { return std::uint32_t{t.hardwareFlowState(p)}; }},
      {"setSoftwareFlow", [&](PortRecord* p) { t.setSoftwareFlow(p, true, 50, 20, 3); return 0u; }},
      {"softwareFlowState", [&](PortRecord* p) { return std::uint32_t{t.softwareFlowState(p)}; }},
      {"setFlowChars", [&](PortRecord* p) { t.setFlowChars(p, 0x11, 0x13, true); return 0u; }},
      {"bufferCounts", [&](PortRecord* p) { t.bufferCounts(p, w1, w2, w3, w4); return 0u; }},
      {"flush", [&](PortRecord* p) { t.flush(p, true, true); return 0u; }},
      {"setResources", [&](PortRecord*) { t.setResources(0, 0x3F8, 4, 0x0C); return 0u; }},
      {"putChar", [&](PortRecord* p) { t.putChar(p, 'A'); return 0u; }},
  };
  for (const SlotCall& slot : calls) {
    // Reset for each slot: otherwise a silent slot would pass on the code its predecessor left.
    commError = 0;
    // Nonzero, so a modemStatus that returned the shadow would answer 0x88 instead of 0, and a
    // slot that cleared it would show too.
    record.msrShadow = 0x88;
    EXPECT_EQ(slot.call(&record), 0u) << slot.slot;
    EXPECT_EQ(commError, commCode::NoDriver) << slot.slot;
    EXPECT_EQ(ref, &record) << slot.slot << " changed the port reference";
    EXPECT_EQ(record.msrShadow, 0x88) << slot.slot << " touched the port";
  }
}

TEST_F(PortDefaultsTest, ReportSlotOnlyStoresTheCode) {
  bool told = false;
  record.errorData = &told;
  // The handler reaches the flag only through errorData; told staying false proves the slot never
  // called it.
  record.errorHandler = [](void* data, std::uint16_t&) { *static_cast<bool*>(data) = true; };
  portDriverTable.reportError(&record, 12923);
  EXPECT_EQ(commError, 12923);
  EXPECT_FALSE(told);
}

TEST_F(PortDefaultsTest, CarrierIsOffWithNoDriver) {
  record.msrShadow = 0x88;  // as if a driver had seen DCD rise
  commError = 0;
  // Bit 7 of 0x88 is carrier detect, yet the answer must be false: the stored byte does not count
  // without a driver.
  EXPECT_FALSE(PortCarrier(&record));
  EXPECT_EQ(commError, commCode::NoDriver);
  EXPECT_EQ(PortOutputFree(&record), 0);
}

// The door kit opens, and if the open fails it goes on with no port; nothing
// on that road may touch a port that is not there.
TEST_F(PortDefaultsTest, FailedOpenLeavesNoPortAndTheRestIsHarmless) {
  PortRecord* port = nullptr;
  commError = 0;
  PortOpen(port, 0, 2148, 4096);
  EXPECT_EQ(commError, commCode::NoDriver);
  EXPECT_EQ(port, nullptr);

  PortClearOptions(port, 0x30);
  PortSetDtr(port, true);
  PortSetRts(port, true);
  EXPECT_FALSE(PortCarrier(port));
  EXPECT_EQ(PortGetModemStatus(port, 0), 0);
  EXPECT_EQ(PortOutputFree(port), 0);
  PortDrain(port, 100);
  // The test does not reset the NoDriver code after the failed open, so the calls in between must
  // have cleared it and reported nothing new.
  EXPECT_EQ(commError, 0);
  // Even with a null port the code must still reach commError.
  PortReportError(port, 12923);
  EXPECT_EQ(commError, 12923);
  TickTimer timer;
  TickTimerStart(timer, 100);
  // The timer has only just started, and there is no record whose abort check could end the wait
  // early.
  EXPECT_FALSE(PortWaitExpired(port, timer));
}

}  // namespace
