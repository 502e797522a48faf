// The driver installed at start-up: every slot of the table is the
// driver's, and each refuses a port that is none.

#include <functional>

#include "uart_fixture.h"

namespace uartTest {
namespace {

class UartDriverInitTest : public UartDriverTest {};

struct SlotCase {
  const char* slot;
  std::function<void()> call;
  std::uint16_t commErrorAfter;
};

TEST_F(UartDriverInitTest, EverySlotIsTheDriversAndRefusesNoPort) {
  // The refused calls need a UART that they could have touched, or the register checks at the end
  // would prove nothing.
  AddUart();
  PortRecord* none = nullptr;
  std::uint8_t c = 0;
  std::int32_t baud = 0;
  std::uint8_t parity = 0, dataBits = 0, stopBits = 0;
  // The outputs start at values opposite to the expected ones, here and in the counts below, so a
  // slot that returns without writing them is caught.
  bool dtr = true, rts = true;
  std::uint16_t a = 1, b = 1, d = 1, e = 1;
  UartSavedState state;
  PortDriverTable& t = portDriverTable;
  // The opens are refused for their indexes, 8 and 9. Closing no port is no error and leaves 0.
  // setResources takes an index instead of a port, so it succeeds, and reportError stores the very
  // code it was given.
  const SlotCase cases[] = {
      {"openWithLine", [&] { t.openWithLine(none, 8, 9600, 0, 8, 1, 100, 100, 0); }, 8906},
      {"open", [&] { t.open(none, 9, 100, 100); }, 8906},
      {"close", [&] { t.close(none); }, 0},
      {"setLine", [&] { t.setLine(none, 9600, 0, 8, 1); }, 8906},
      {"getLine", [&] { t.getLine(none, baud, parity, dataBits, stopBits, true); }, 8906},
      {"setModemLines", [&] { t.setModemLines(none, true, true); }, 8906},
      {"getModemLines", [&] { t.getModemLines(none, dtr, rts); EXPECT_FALSE(dtr || rts); }, 8906},
      {"receive", [&] { t.receive(none, c); EXPECT_EQ(c, 0xFF); }, 8906},
      {"peek", [&] { t.peek(none, c, 1); EXPECT_EQ(c, 0xFF); }, 8906},
      {"send", [&] { t.send(none, 'x'); }, 8906},
      {"kickTransmitter", [&] { t.kickTransmitter(none); }, 8906},
      {"charReady", [&] { EXPECT_FALSE(t.charReady(none)); }, 8906},
      {"canSend", [&] { EXPECT_FALSE(t.canSend(none)); }, 8906},
      {"sendBreak", [&] { t.sendBreak(none); }, 8906},
      {"activate", [&] { t.activate(none, true); }, 8906},
      {"deactivate", [&] { t.deactivate(none, true); }, 8906},
      {"saveState", [&] { t.saveState(none, state); }, 8906},
      {"restoreState", [&] { t.restoreState(none, state); }, 8906},
      {"reportError", [&] { t.reportError(none, 12345); }, 12345},
      {"lineStatus", [&] { EXPECT_EQ(t.lineStatus(none), 0); }, 8906},
      {"modemStatus", [&] { EXPECT_EQ(t.modemStatus(none), 0); }, 8906},
      {"setHardwareFlow", [&] { t.setHardwareFlow(none, true, 10, 10, 1); }, 8906},
      {"hardwareFlowState", [&] { EXPECT_EQ(t.hardwareFlowState(none), 0); }, 8906},
      {"setSoftwareFlow", [&] { t.setSoftwareFlow(none, true, 10, 10, 1); }, 8906},
      {"softwareFlowState", [&] { EXPECT_EQ(t.softwareFlowState(none), 0); }, 8906},
      {"setFlowChars", [&] { t.setFlowChars(none, 1, 2, true); }, 8906},
      {"bufferCounts", [&] { t.bufferCounts(none, a, b, d, e); EXPECT_EQ(a + b + d + e, 0); }, 8906},
      {"flush", [&] { t.flush(none, true, true); }, 8906},
      {"setResources", [&] { t.setResources(0, 0x3F8, 4, 0x0C); }, 0},
      {"putChar", [&] { t.putChar(none, 'x'); }, 8906},
  };
  // A slot added to the table without a case here stops the build.
  static_assert(sizeof cases / sizeof cases[0] == kPortDriverSlots);
  for (const SlotCase& s : cases) {
    // 777 is set anew for each slot, so a code left by the one before cannot pass for this one's
    // result.
    commError = 777;
    s.call();
    EXPECT_EQ(commError, s.commErrorAfter) << s.slot;
  }
  // Nothing reached the UART.
  EXPECT_EQ(Reg(kCom1, reg::Ier), 0);
  // IER and MCR still at 0 mean that no slot switched on interrupts or raised a modem line.
  EXPECT_EQ(Reg(kCom1, reg::Mcr), 0);
}

TEST_F(UartDriverInitTest, TheDoorKitsCallsReachTheDriver) {
  ScriptedLine::Handle line = AddUart();
  PortRecord* port = nullptr;
  PortSetResources(0, 0, 0, 0);
  PortOpen(port, 0, 100, 100);
  ASSERT_EQ(commError, 0);
  PortSetLine(port, 38400, 0, 8, 1);
  // 115200 / 38400 = 3.
  EXPECT_EQ(Divisor(kCom1), 3);
  line.Feed("k");
  // The fed byte reaches the receive buffer only when the machine steps and the interrupt side
  // runs.
  Step();
  ASSERT_TRUE(PortCharReady(port));
  std::uint8_t c = 0;
  PortReceive(port, c);
  EXPECT_EQ(c, 'k');
  PortSend(port, 'y');
  // Going straight through the table, this byte must queue behind the one PortSend put in.
  portDriverTable.putChar(port, 'z');
  PortClose(port);
  EXPECT_EQ(port, nullptr);
  // The line is read only after the close, so both bytes must outlast it and keep their order.
  EXPECT_EQ(Sent(line), "yz");
}

TEST_F(UartDriverInitTest, BeforeTheDriverEverySlotSaysNoDriver) {
  // A second PortLayerInit puts the table back to its state without a driver, undoing the
  // UartDriverInit done in SetUp. Opening then gives 8905 and leaves port null, until
  // UartDriverInit fills the table again.
  PortLayerInit();
  AddUart();
  PortRecord* port = nullptr;
  PortOpen(port, 0, 100, 100);
  EXPECT_EQ(commError, 8905);
  EXPECT_EQ(port, nullptr);
  UartDriverInit();
  PortOpen(port, 0, 100, 100);
  EXPECT_EQ(commError, 0);
  EXPECT_NE(port, nullptr);
}

}  // namespace
}  // namespace uartTest
