// Line speed, frame and modem control lines, as the UART's registers and
// the line behind it show them.

#include "uart_fixture.h"

namespace uartTest {
namespace {

// The driver calls the error handler as a plain function, so the codes go into a static vector
// shared by the whole test program. Clear it before provoking an error, or codes from an earlier
// case will be counted too.
struct ErrorLog {
  static inline std::vector<std::uint16_t> codes;
  static void Record(void*, std::uint16_t& code) { codes.push_back(code); }
};

class UartLineTest : public UartDriverTest {
 protected:
  void SetUp() override {
    // The order matters: the base class installs the driver, then the UART goes onto the bus, then
    // the port opens. Without a UART at the base the open would fail with 8906 and the next lines
    // would use a null port.
    UartDriverTest::SetUp();
    line = AddUart();
    port = OpenCom1();
    port->errorHandler = ErrorLog::Record;
    ErrorLog::codes.clear();
  }

  ScriptedLine::Handle line{nullptr};
  PortRecord* port = nullptr;
};

// The divisor is 115200 / baud with the fraction dropped. 115200 / 111 is 1037.8 and must give
// 1037, which tells truncation from rounding; 110 gives 1047.
TEST_F(UartLineTest, BaudRatesGiveTheirDivisors) {
  const struct {
    std::int32_t baud;
    std::uint16_t divisor;
  } cases[] = {{115200, 1}, {38400, 3}, {19200, 6}, {14400, 8}, {9600, 12},
               {2400, 48},  {300, 384}, {110, 1047}, {57600, 2}, {111, 1037}};
  for (const auto& c : cases) {
    uart::PortSetLine(port, c.baud, 0, 8, 1);
    EXPECT_EQ(commError, 0);
    EXPECT_EQ(Divisor(kCom1), c.divisor) << c.baud;
    EXPECT_EQ(Reg(kCom1, reg::Lcr), 0x03) << c.baud;
    Step();
    EXPECT_EQ(line.Format().divisor, c.divisor) << c.baud;
    std::int32_t baud = 0;
    // Parity starts at 9, outside the valid range 0 to 4, so that the expected 0 has to be written
    // by the call.
    std::uint8_t parity = 9, dataBits = 0, stopBits = 0;
    // With false as the last argument the answer comes from the port record; true reads the UART's
    // registers first.
    uart::PortGetLine(port, baud, parity, dataBits, stopBits, false);
    EXPECT_EQ(baud, c.baud);
    EXPECT_EQ(parity, 0);
    EXPECT_EQ(dataBits, 8);
    EXPECT_EQ(stopBits, 1);
  }
}

// LCR is built from data bits minus 5, plus 04h for two stop bits, plus the parity bits: 08h odd,
// 18h even, 28h mark, 38h space. For parity 2, 7 data bits and 2 stop bits that is 02h + 04h + 18h
// = 1Eh.
TEST_F(UartLineTest, FramesGiveTheirLineControlBits) {
  const struct {
    std::uint8_t parity, dataBits, stopBits, lcr;
  } cases[] = {
      {0, 8, 1, 0x03}, {1, 7, 1, 0x0A}, {2, 7, 2, 0x1E}, {3, 5, 1, 0x28}, {4, 6, 2, 0x3D}, {2, 8, 1, 0x1B},
  };
  for (const auto& c : cases) {
    uart::PortSetLine(port, 9600, c.parity, c.dataBits, c.stopBits);
    EXPECT_EQ(commError, 0);
    EXPECT_EQ(Reg(kCom1, reg::Lcr), c.lcr) << int(c.parity) << int(c.dataBits) << int(c.stopBits);
  }
}

TEST_F(UartLineTest, OutOfRangeSettingsAreReportedAndChangeNothing) {
  // A known setting that differs from the defaults: divisor 115200 / 2400 = 48 and LCR 02h + 04h +
  // 08h = 0Eh. Each refused call below must leave exactly these in the registers and in the
  // record.
  uart::PortSetLine(port, 2400, 1, 7, 2);
  const struct {
    std::int32_t baud;
    std::uint8_t parity, dataBits, stopBits;
  } cases[] = {
      {109, 0, 8, 1}, {115201, 0, 8, 1}, {-9600, 0, 8, 1}, {0x7FFFFFFF, 0, 8, 1},
      {9600, 5, 8, 1}, {9600, 0, 4, 1}, {9600, 0, 9, 1}, {9600, 0, 8, 0}, {9600, 0, 8, 3}, {0, 5, 8, 1},
  };
  // 109 and 115201 lie just outside the accepted speeds. The last case pairs baud 0, which is
  // allowed by itself, with a bad parity: leaving the speed alone does not skip the check of the
  // frame.
  for (const auto& c : cases) {
    ErrorLog::codes.clear();
    uart::PortSetLine(port, c.baud, c.parity, c.dataBits, c.stopBits);
    EXPECT_EQ(commError, 18903) << c.baud;
    // The handler must hear of the error exactly once, with the same code that commError holds.
    EXPECT_EQ(ErrorLog::codes, std::vector<std::uint16_t>{18903}) << c.baud;
    EXPECT_EQ(Reg(kCom1, reg::Lcr), 0x0E) << c.baud;
    EXPECT_EQ(Divisor(kCom1), 48) << c.baud;
    std::int32_t baud = 0;
    std::uint8_t parity = 0, dataBits = 0, stopBits = 0;
    uart::PortGetLine(port, baud, parity, dataBits, stopBits, false);
    EXPECT_EQ(baud, 2400);
    EXPECT_EQ(parity, 1);
    EXPECT_EQ(dataBits, 7);
    EXPECT_EQ(stopBits, 2);
  }
}

TEST_F(UartLineTest, BaudZeroChangesOnlyTheFrameAndLeavesTheStatusUnread) {
  ASSERT_EQ(uart::PortModemStatus(port) & 0x80, 0x80) << "carrier at open";
  // The carrier goes while the interrupt side is not looking: only a read
  // of MSR can tell.
  uart::PortDeactivate(port, false);
  line.SetCarrier(false);
  Step();

  // Baud 0 means keep the divisor. The frame still changes, to 7 data bits with even parity: 02h +
  // 18h = 1Ah.
  uart::PortSetLine(port, 0, 2, 7, 1);
  EXPECT_EQ(commError, 0);
  EXPECT_EQ(Divisor(kCom1), 12) << "as the UART came up";
  EXPECT_EQ(Reg(kCom1, reg::Lcr), 0x1A);
  EXPECT_EQ(uart::PortModemStatus(port) & 0x80, 0x80) << "MSR was read";

  // A call with a real speed does read MSR, so the kept status now loses carrier (80h) and gains
  // its change bit (08h).
  uart::PortSetLine(port, 9600, 0, 8, 1);
  EXPECT_EQ(uart::PortModemStatus(port) & 0x88, 0x08) << "carrier gone, and its change bit";
  // Reading MSR clears its change bits in the UART, so a 0 here shows that the driver had already
  // read it.
  EXPECT_EQ(Reg(kCom1, reg::Msr) & 0x08, 0) << "the change was taken from the UART";
}

// Speed is 115200 / divisor with the fraction dropped: 7 gives 16457 and FFFFh gives 1. A divisor
// of 0 is reported as 115200 instead of being divided by. LCR 13h and 21h carry parity selection
// bits without the enable bit 08h, so both decode as parity 0.
TEST_F(UartLineTest, GetLineDecodesTheRegisters) {
  const struct {
    std::uint8_t lcr;
    std::uint16_t divisor;
    std::int32_t baud;
    std::uint8_t parity, dataBits, stopBits;
  } cases[] = {
      {0x1B, 0, 115200, 2, 8, 1},   {0x03, 12, 9600, 0, 8, 1},   {0x0F, 3, 38400, 1, 8, 2},
      {0x3A, 1047, 110, 4, 7, 1},   {0x2C, 384, 300, 3, 5, 2},   {0x13, 1, 115200, 0, 8, 1},
      {0x07, 0xFFFF, 1, 0, 8, 2},   {0x21, 7, 16457, 0, 6, 1},
  };
  for (const auto& c : cases) {
    SetReg(kCom1, reg::Lcr, c.lcr);
    SetDivisor(kCom1, c.divisor);
    std::int32_t baud = 0;
    std::uint8_t parity = 9, dataBits = 0, stopBits = 0;
    uart::PortGetLine(port, baud, parity, dataBits, stopBits, true);
    EXPECT_EQ(baud, c.baud) << std::hex << int(c.lcr);
    EXPECT_EQ(parity, c.parity) << std::hex << int(c.lcr);
    EXPECT_EQ(dataBits, c.dataBits) << std::hex << int(c.lcr);
    EXPECT_EQ(stopBits, c.stopBits) << std::hex << int(c.lcr);
    EXPECT_EQ(Reg(kCom1, reg::Lcr), c.lcr) << "LCR put back";
    // The record keeps what was read.
    std::int32_t kept = 0;
    std::uint8_t keptParity = 9, keptData = 0, keptStop = 0;
    uart::PortGetLine(port, kept, keptParity, keptData, keptStop, false);
    EXPECT_EQ(kept, c.baud);
    EXPECT_EQ(keptParity, c.parity);
    EXPECT_EQ(keptData, c.dataBits);
    EXPECT_EQ(keptStop, c.stopBits);
  }
}

// MCR is 08h for OUT2, plus 01h for DTR and 02h for RTS. On a PC, OUT2 gates the UART's interrupt
// line, so dropping it along with the modem lines would silence the port.
TEST_F(UartLineTest, ModemLinesReachTheLineWithOut2AlwaysOn) {
  const struct {
    bool dtr, rts;
    std::uint8_t mcr;
  } cases[] = {{true, true, 0x0B}, {false, true, 0x0A}, {true, false, 0x09}, {false, false, 0x08}};
  for (const auto& c : cases) {
    uart::PortSetModemLines(port, c.dtr, c.rts);
    EXPECT_EQ(Reg(kCom1, reg::Mcr), c.mcr);
    Step();
    EXPECT_EQ(line.Dtr(), c.dtr);
    EXPECT_EQ(line.Rts(), c.rts);
    // Both start as the opposite of what is expected, so an output the call failed to set would
    // show.
    bool dtr = !c.dtr, rts = !c.rts;
    uart::PortGetModemLines(port, dtr, rts);
    EXPECT_EQ(dtr, c.dtr);
    EXPECT_EQ(rts, c.rts);
  }
  // The layer's DTR and RTS calls keep the other line as it is.
  uart::PortSetModemLines(port, false, true);
  PortSetDtr(port, true);
  EXPECT_EQ(Reg(kCom1, reg::Mcr), 0x0B);
  PortSetRts(port, false);
  EXPECT_EQ(Reg(kCom1, reg::Mcr), 0x09);
}

TEST_F(UartLineTest, CarrierAndModemStatusFollowTheLine) {
  EXPECT_TRUE(PortCarrier(port));
  line.SetCarrier(false);
  Step();
  EXPECT_FALSE(PortCarrier(port));
  // The mask says which status bits stay after the call; the value returned is from before the
  // masking. F0h therefore returns the change bit and then drops it, and the next call finds it
  // gone even though FFh drops nothing.
  EXPECT_EQ(PortGetModemStatus(port, 0xF0) & 0x08, 0x08) << "the change is kept until cleared";
  EXPECT_EQ(PortGetModemStatus(port, 0xFF) & 0x08, 0x00);
  line.SetCarrier(true);
  Step();
  EXPECT_TRUE(PortCarrier(port));
}

TEST_F(UartLineTest, SavedStateIsPutBack) {
  uart::PortSetLine(port, 2400, 1, 7, 2);
  uart::PortSetModemLines(port, true, false);
  UartSavedState state;
  uart::PortSaveState(port, state);
  uart::PortSetLine(port, 38400, 0, 8, 1);
  uart::PortSetModemLines(port, false, true);
  uart::PortRestoreState(port, state);
  EXPECT_EQ(Divisor(kCom1), 48);
  EXPECT_EQ(Reg(kCom1, reg::Lcr), 0x0E);
  EXPECT_EQ(Reg(kCom1, reg::Mcr), 0x09);
  // 0Dh is the idle interrupt set: received data, line status and modem status, with the
  // transmitter interrupt (02h) off.
  EXPECT_EQ(Reg(kCom1, reg::Ier), 0x0D);
  EXPECT_EQ(uart::PortLineStatus(port) & 0x60, 0x60) << "THR and the shift register empty";
}

TEST_F(UartLineTest, BreakSendsAZeroUnderTheBreakAndPutsLcrBack) {
  uart::PortSetLine(port, 9600, 2, 7, 1);
  const int formatsBefore = line.FormatChanges();
  uart::PortSendBreak(port);
  EXPECT_EQ(commError, 0);
  // LCR is back to 7 data bits, even parity, with the break bit (40h) off.
  EXPECT_EQ(Reg(kCom1, reg::Lcr), 0x1A);
  EXPECT_EQ(Sent(line), std::string(1, '\0'));
  EXPECT_GT(line.FormatChanges(), formatsBefore) << "the line heard of the break";
  EXPECT_FALSE(line.Format().breakOn);
}

TEST_F(UartLineTest, ModemChangesSeenInTurnKeepEveryChangeBitUntilRead) {
  line.SetInputs({.dcd = true, .dsr = true, .cts = true});
  Step();
  PortGetModemStatus(port, 0xF0);  // the change bits of the start are read
  line.SetInputs({.dcd = false, .dsr = true, .cts = true});
  Step();  // one modem status interrupt
  line.SetInputs({.dcd = false, .dsr = true, .cts = false});
  Step();  // and another, nobody having asked between
  // Each interrupt's read of MSR clears the change bits in the UART, so the second read reports
  // CTS alone. The driver has to merge the change bits into its kept status, or the loss of
  // carrier would go unnoticed.
  EXPECT_EQ(PortGetModemStatus(port, 0xF0), msrBit::DcdChanged | msrBit::CtsChanged | msrBit::Dsr);
  EXPECT_EQ(PortGetModemStatus(port, 0xF0), msrBit::Dsr);
}

}  // namespace
}  // namespace uartTest
