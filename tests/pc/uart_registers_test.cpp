// The UART's registers as a program sees them: power-on values, the
// divisor latch, the always-zero bits, the answers each chip type gives to
// a driver's detection, and what the line hears of LCR, the divisor and MCR.

#include <string>

#include "tests/pc/uart_fixture.h"

namespace uart_test {
namespace {

// Drives a UART through port reads and writes and checks the answers, then checks what a scripted
// line is told as LCR, the divisor and MCR change. Register effects are read back at once with In;
// anything that reaches or comes from the line is looked at only after Step. Tables run one test
// body over chip kinds, frames or modem control values. A rig is built afresh for each row, except
// in the DTR and RTS table, where state carries over. The install test uses a bare machine
// instead, because it has to see installations refused.
struct ChipCase {
  UartChip chip;
  const char* name;
};

const ChipCase kChips[] = {
    {UartChip::Ins8250B, "8250B"},
    {UartChip::Ns16450, "16450"},
    {UartChip::Ns16550, "16550"},
    {UartChip::Ns16550A, "16550A"},
};

TEST(UartRegisters, PowerOnState) {
  for (const ChipCase& c : kChips) {
    SCOPED_TRACE(c.name);
    UartRig rig(Config(c.chip));
    EXPECT_EQ(rig.In(reg::IntEnable), 0x00);
    EXPECT_EQ(rig.In(reg::IntId), iir::NonePending);  // and the FIFO off
    EXPECT_EQ(rig.In(reg::LineControl), lcr::EightBits);
    EXPECT_EQ(rig.In(reg::ModemControl), 0x00);
    EXPECT_EQ(rig.In(reg::LineStatus), lsr::ThrEmpty | lsr::TxEmpty);
    // The scripted line starts with DCD, DSR and CTS up; no change bit at power-on.
    EXPECT_EQ(rig.In(reg::ModemStatus), msr::Dcd | msr::Dsr | msr::Cts);
  }
}

TEST(UartRegisters, ReservedBitsReadZeroWhateverIsWritten) {
  for (const ChipCase& c : kChips) {
    SCOPED_TRACE(c.name);
    UartRig rig(Config(c.chip));
    rig.Out(reg::IntEnable, 0xFF);
    // Loopback is left out of this first write and set by the 0xFF below, so bits 5 to 7 are seen
    // to read zero both outside loopback and in it.
    rig.Out(reg::ModemControl, 0xFF & ~mcr::Loopback);
    rig.Out(reg::IntId, fcr::Enable);
    EXPECT_EQ(rig.In(reg::IntEnable), ier::Implemented);
    EXPECT_EQ(rig.In(reg::ModemControl) & 0xE0, 0);
    rig.Out(reg::ModemControl, 0xFF);
    EXPECT_EQ(rig.In(reg::ModemControl), mcr::Implemented);
    // Reading IIR can itself clear a THR-empty interrupt, so successive reads may name different
    // sources; bits 4 and 5 have to stay zero through them.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.In(reg::IntId) & 0x30, 0) << "read " << i;
    // The driver's presence test.
    EXPECT_EQ(rig.In(reg::IntEnable) & 0xF0, 0);
  }
}

TEST(UartRegisters, DlabTurnsOffsetsZeroAndOneIntoTheDivisorLatch) {
  UartRig rig;
  // Set while DLAB is off and different from the 0x12 written to the same port below, so the later
  // read shows whether the latch write leaked into IER.
  rig.Out(reg::IntEnable, ier::ModemStatus);
  rig.Out(reg::LineControl, lcr::Dlab | lcr::EightBits);
  rig.Out(reg::Data, 0x34);       // DLL, not THR
  rig.Out(reg::IntEnable, 0x12);  // DLM, not IER
  EXPECT_EQ(rig.In(reg::Data), 0x34);
  EXPECT_EQ(rig.In(reg::IntEnable), 0x12);
  EXPECT_EQ(rig.In(reg::LineStatus) & lsr::TxEmpty, lsr::TxEmpty);  // nothing was sent
  rig.Out(reg::LineControl, lcr::EightBits);
  EXPECT_EQ(rig.In(reg::IntEnable), ier::ModemStatus);
  // The received 'x' and the latched 0x34 share offset 0: DLAB alone decides which one a read
  // gives, and taking the character must leave the latch as it was.
  rig.line.Feed("x");
  rig.Step();
  EXPECT_EQ(rig.In(reg::Data), 'x');
  rig.Out(reg::LineControl, lcr::Dlab | lcr::EightBits);
  EXPECT_EQ(rig.In(reg::Data), 0x34);
  EXPECT_EQ(rig.In(reg::IntEnable), 0x12);
  rig.Out(reg::LineControl, lcr::EightBits);
  // A 0x34 wrongly taken for data could still be waiting inside the UART; without this idle and
  // step, an empty line would prove little.
  rig.uart->OnIdle();
  rig.Step();
  EXPECT_EQ(rig.line.Written(), "");
  // DLM is the high byte and DLL the low one, so 0x12 and 0x34 make 0x1234.
  EXPECT_EQ(rig.line.Format().divisor, 0x1234);
}

// The driver's detection: the scratch register, then the FIFO bits of IIR
// after FCR := C1h, then the FIFO back off when it was off.
TEST(UartRegisters, EachChipAnswersDetectionAsItsKind) {
  struct Case {
    UartChip chip;
    bool scratchKeeps;
    std::uint8_t fifoBits;
  };
  const Case cases[] = {
      {UartChip::Ins8250B, false, 0x00},
      {UartChip::Ns16450, true, 0x00},
      {UartChip::Ns16550, true, 0x80},
      {UartChip::Ns16550A, true, 0xC0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.chip));
    UartRig rig(Config(c.chip));
    rig.Out(reg::Scratch, 0xF0);
    EXPECT_EQ(rig.In(reg::Scratch) == 0xF0, c.scratchKeeps);
    // A second pattern, so that a chip without the register cannot pass or fail by happening to
    // read back the first value.
    rig.Out(reg::Scratch, 0x5A);
    EXPECT_EQ(rig.In(reg::Scratch) == 0x5A, c.scratchKeeps);

    const std::uint8_t before = rig.In(reg::IntId);
    // 0xC1 is the enable bit plus both receiver trigger bits. The 16550 answers with bit 7 alone,
    // the 16550A with bits 7 and 6, and the older two with neither.
    rig.Out(reg::IntId, 0xC1);
    const std::uint8_t after = rig.In(reg::IntId);
    EXPECT_EQ(before & 0xC0, 0x00);
    EXPECT_EQ(after & 0xC0, c.fifoBits);
    rig.Out(reg::IntId, 0x01);
    rig.Out(reg::IntId, 0x00);
    EXPECT_EQ(rig.In(reg::IntId) & 0xC0, 0x00);
  }
}

struct FormatCase {
  std::uint16_t divisor;
  std::uint8_t lcr;
  LineFormat expected;
};

TEST(UartRegisters, LineHearsTheFrameAndDivisorOnlyWhenTheyChange) {
  // Worked from LCR: 0x1A is 0001 1010 in binary, where the low bits 10 give 7 data bits, bit 2
  // clear gives one stop bit, and bits 3 and 4 give even parity. Bit 5 turns odd into mark (0x2B)
  // and even into space (0x3B). Five data bits with the long stop (0x04) are reported as 2 stop
  // bits, and divisor 0 is passed on as it is.
  const FormatCase cases[] = {
      {1, 0x03, {1, 8, 1, LineParity::None, false}},
      {12, 0x1A, {12, 7, 1, LineParity::Even, false}},
      {48, 0x0A, {48, 7, 1, LineParity::Odd, false}},
      {384, 0x2B, {384, 8, 1, LineParity::Mark, false}},
      {1047, 0x3B, {1047, 8, 1, LineParity::Space, false}},
      {3, 0x07, {3, 8, 2, LineParity::None, false}},
      {6, 0x04, {6, 5, 2, LineParity::None, false}},
      {0, 0x01, {0, 6, 1, LineParity::None, false}},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "divisor " << c.divisor << " lcr " << int(c.lcr));
    UartRig rig;
    rig.SetDivisor(c.divisor, c.lcr);
    rig.Step();
    EXPECT_EQ(rig.line.Format(), c.expected);
    // Divisor and frame arrive as one change. A row with divisor 12 and LCR 0x03 would count none,
    // since that is the power-on setting.
    EXPECT_EQ(rig.line.FormatChanges(), 1);
    // The same settings again, and DLAB alone: nothing new for the line.
    rig.SetDivisor(c.divisor, c.lcr);
    rig.Out(reg::LineControl, static_cast<std::uint8_t>(c.lcr | lcr::Dlab));
    rig.Out(reg::LineControl, c.lcr);
    rig.Step();
    EXPECT_EQ(rig.line.FormatChanges(), 1);
  }
}

TEST(UartRegisters, StartingFrameIsNotSentToTheLine) {
  UartRig rig;
  rig.SetDivisor(12, lcr::EightBits);  // as at power-on
  rig.Step(3);
  EXPECT_EQ(rig.line.FormatChanges(), 0);
  EXPECT_EQ(rig.line.OutputChanges(), 0);
}

TEST(UartRegisters, LineHearsDtrAndRtsOnChangeAndInactiveInLoopback) {
  struct Step {
    std::uint8_t mcr;
    bool dtr, rts;
    int changes;
  };
  // The changes column is a running total, so the order of rows matters. Entering loopback drops
  // both wires (3), RTS alone under loopback moves nothing (still 3), and leaving loopback lets
  // RTS through (4).
  const Step steps[] = {
      {mcr::Dtr | mcr::Out2, true, false, 1},
      {mcr::Dtr | mcr::Out2 | mcr::Out1, true, false, 1},  // OUT1/OUT2 have no wire
      {mcr::Dtr | mcr::Rts, true, true, 2},
      {mcr::Dtr | mcr::Rts | mcr::Loopback, false, false, 3},
      {mcr::Rts | mcr::Loopback, false, false, 3},
      {mcr::Rts, false, true, 4},
      {0, false, false, 5},
  };
  UartRig rig;
  for (const Step& s : steps) {
    SCOPED_TRACE(int(s.mcr));
    rig.Out(reg::ModemControl, s.mcr);
    rig.Step();
    EXPECT_EQ(rig.line.Dtr(), s.dtr);
    EXPECT_EQ(rig.line.Rts(), s.rts);
    EXPECT_EQ(rig.line.OutputChanges(), s.changes);
  }
}

TEST(UartRegisters, InstallRefusesTakenPortsAndBadSettings) {
  ManualMachine pc;
  auto first = MakeScriptedLine();
  ASSERT_NE(InstallUart(pc.machine(), Config(), std::move(first.line)), nullptr);
  auto overlapping = MakeScriptedLine();
  UartConfig config = Config();
  config.base = kBase + 4;
  EXPECT_EQ(InstallUart(pc.machine(), config, std::move(overlapping.line)), nullptr);
  auto badIrq = MakeScriptedLine();
  // Moved to free ports, so that the interrupt number is the only thing wrong; the PC's two
  // controllers end at 15.
  config.base = 0x2F8;
  config.irq = 16;
  EXPECT_EQ(InstallUart(pc.machine(), config, std::move(badIrq.line)), nullptr);
  auto pastTheEnd = MakeScriptedLine();
  // Eight registers from 0xFFFC would run to 0x10003, beyond the last port, 0xFFFF.
  config.base = 0xFFFC;
  config.irq = 3;
  EXPECT_EQ(InstallUart(pc.machine(), config, std::move(pastTheEnd.line)), nullptr);
  // The first still answers, and the refused ones left no port behind.
  EXPECT_EQ(IoIn(kBase + reg::LineStatus), lsr::ThrEmpty | lsr::TxEmpty);
  EXPECT_EQ(IoIn(0x2F8 + reg::LineStatus), IoBus::kFloatingBus);
  // 0xFFFF lies inside the refused range, so a claim made port by port and then abandoned would
  // show here.
  EXPECT_EQ(IoIn(0xFFFF), IoBus::kFloatingBus);
  auto high = MakeScriptedLine();
  config.base = 0x4220;
  ASSERT_NE(InstallUart(pc.machine(), config, std::move(high.line)), nullptr);
  EXPECT_EQ(IoIn(0x4220 + reg::LineStatus), lsr::ThrEmpty | lsr::TxEmpty);
  // 0x4220 and 0x0220 agree in their low ten bits; a bus that decoded only those would answer here
  // too.
  EXPECT_EQ(IoIn(0x0220 + reg::LineStatus), IoBus::kFloatingBus);
}

}  // namespace
}  // namespace uart_test
