// Opening and closing a port on the emulated UART: what is refused, which
// UART and interrupt a port index reaches, and what the UART and the
// interrupt controllers hold before, during and after.

#include <array>

#include "comm/uart_resources.h"
#include "uart_fixture.h"

namespace uartTest {
namespace {

constexpr std::uint8_t kIdleIer = 0x0D;  // received data, line status, modem status

// Starts with the driver installed but no UART on the bus, so each test places the UARTs it needs.
class UartOpenTest : public UartDriverTest {};

// Both limits are tried from both sides and for each buffer separately: 10 and 65521 open, 9 and
// 65522 give 8901. The check comes before any hardware access, so a refused open leaves IER at 0.
TEST_F(UartOpenTest, BufferSizesFrom10To65521) {
  AddUart();
  const struct {
    std::uint16_t inSize, outSize, code;
  } cases[] = {
      {10, 10, 0}, {65521, 10, 0}, {10, 65521, 0}, {65521, 65521, 0},
      {9, 1000, 8901}, {1000, 9, 8901}, {65522, 1000, 8901}, {1000, 65522, 8901}, {0, 0, 8901},
  };
  for (const auto& c : cases) {
    PortRecord stale;
    PortRecord* port = &stale;  // must come back none on failure
    uart::PortOpen(port, 0, c.inSize, c.outSize);
    EXPECT_EQ(commError, c.code) << c.inSize << "/" << c.outSize;
    if (c.code != 0) {
      EXPECT_EQ(port, nullptr);
      EXPECT_EQ(portRegistry[0], nullptr);
      EXPECT_EQ(Reg(kCom1, reg::Ier), 0) << "the UART was touched";
      continue;
    }
    ASSERT_NE(port, nullptr);
    // The free counts start at 0 and the used counts at 1, so each must be written by the call to
    // match.
    std::uint16_t inFree = 0, outFree = 0, inUsed = 1, outUsed = 1;
    uart::PortBufferCounts(port, inFree, outFree, inUsed, outUsed);
    EXPECT_EQ(inFree, c.inSize);
    EXPECT_EQ(outFree, c.outSize);
    EXPECT_EQ(inUsed + outUsed, 0);
    uart::PortClose(port);
    EXPECT_EQ(port, nullptr);
  }
}

TEST_F(UartOpenTest, FifthOpenGives2900AndLeavesNothingBehind) {
  // Four ports on their own IRQs and a fifth UART.
  const std::array<std::uint16_t, 5> bases = {0x3F8, 0x2F8, 0x4220, 0x4228, 0x5220};
  // Indexes 2 and 3 are passed over because the driver uses built-in resources for them and
  // ignores what PortSetResources is given.
  const std::array<std::uint8_t, 5> indexes = {0, 1, 4, 5, 6};
  const std::array<std::uint8_t, 5> irqs = {4, 3, 5, 7, 10};
  for (std::size_t i = 0; i < bases.size(); ++i) {
    AddUart(bases[i], irqs[i]);
    // Base 0 keeps the address already in the driver's table. Each port gets its own IRQ and its
    // own vector, 60h to 64h, so that no open can fail over a shared one.
    uart::PortSetResources(indexes[i], 0, irqs[i], static_cast<std::uint8_t>(0x60 + i));
  }
  std::array<PortRecord*, 4> ports{};
  for (std::size_t i = 0; i < ports.size(); ++i) {
    uart::PortOpen(ports[i], indexes[i], 100, 100);
    ASSERT_EQ(commError, 0) << i;
    EXPECT_EQ(portRegistry[i], ports[i]);
    // registrySlot and entryPoint count from 1, while portRegistry is indexed from 0: slot 1 is
    // portRegistry[0].
    EXPECT_EQ(ports[i]->registrySlot, i + 1);
    EXPECT_EQ(ports[i]->entryPoint, i + 1);
  }
  // Taken after four successful opens, so any difference later comes from the failed fifth, whose
  // IRQ 10 belongs to this controller.
  const std::uint8_t slaveMask = IoIn(picPort::SlaveData);

  PortRecord stale;
  PortRecord* fifth = &stale;
  uart::PortOpen(fifth, 6, 100, 100);
  EXPECT_EQ(commError, 2900);
  EXPECT_EQ(fifth, nullptr);
  for (std::size_t n = 4; n < portRegistry.size(); ++n) EXPECT_EQ(portRegistry[n], nullptr) << n + 1;
  EXPECT_EQ(GetInterruptVector(0x64), nullptr);
  EXPECT_EQ(Reg(0x5220, reg::Ier), 0);
  EXPECT_EQ(Reg(0x5220, reg::Mcr), 0);
  EXPECT_EQ(IoIn(picPort::SlaveData), slaveMask);

  // The second port's registry entry and entry point are the ones the next
  // open gets.
  uart::PortClose(ports[1]);
  // Closing the second port frees slot 2 and entry point 2 while 1, 3 and 4 stay taken. The new
  // port must land in the gap, and its vector 64h must now be filled.
  uart::PortOpen(fifth, 6, 100, 100);
  ASSERT_EQ(commError, 0);
  EXPECT_EQ(fifth->registrySlot, 2);
  EXPECT_EQ(fifth->entryPoint, 2);
  EXPECT_EQ(portRegistry[1], fifth);
  EXPECT_NE(GetInterruptVector(0x64), nullptr);
}

TEST_F(UartOpenTest, NoUartAtTheBaseGives8906) {
  // COM2 is the one UART present, so index 0 finds an empty address, while indexes 8 and 255 fail
  // for lying outside the table.
  AddUart(kCom2, 3);
  const struct {
    std::uint8_t index;
    const char* why;
  } cases[] = {
      {0, "nothing at 3F8h: the bus floats"},
      {7, "nothing at 5228h"},
      {8, "no ninth port"},
      {255, "no such index"},
  };
  for (const auto& c : cases) {
    PortRecord stale;
    PortRecord* port = &stale;
    uart::PortOpen(port, c.index, 1000, 1000);
    EXPECT_EQ(commError, 8906) << c.why;
    EXPECT_EQ(port, nullptr) << c.why;
    EXPECT_EQ(portRegistry[0], nullptr) << c.why;
  }
  // The one that is there opens, into the first entry: nothing was left.
  PortRecord* port = nullptr;
  // The registry entry follows the order of opening and not the port index: index 1 gets
  // portRegistry[0].
  uart::PortOpen(port, 1, 1000, 1000);
  EXPECT_EQ(commError, 0);
  ASSERT_EQ(portRegistry[0], port);
  EXPECT_EQ(port->entryPoint, 1);
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct ResourceCase {
  const char* name;
  bool ps2;
  std::uint8_t index;
  PortResource set;       // handed to PortSetResources first
  PortResource expected;  // what the open uses
};

// A zero field in the set column means keep the table's value: setting {0, 5, 0} on index 5
// changes its IRQ to 5 and leaves base 4228h and vector 0Bh. For indexes 2 and 3 the set column
// has no effect, and the expected values depend on the kind of machine.
const ResourceCase kResourceCases[] = {
    {"ThirdPortOnAnAt", false, 2, {0x2E8, 5, 0x0D}, {0x3E8, 4, 0x0C}},
    {"FourthPortOnAnAt", false, 3, {0x3E8, 5, 0x0D}, {0x2E8, 3, 0x0B}},
    {"ThirdPortOnAPs2", true, 2, {0x2E8, 5, 0x0D}, {0x3220, 3, 0x0B}},
    {"FourthPortOnAPs2", true, 3, {0x2E8, 5, 0x0D}, {0x3228, 3, 0x0B}},
    {"FifthPortTakesWhatWasSet", false, 4, {0x2E8, 5, 0x0D}, {0x2E8, 5, 0x0D}},
    {"FifthPortOnAPs2TakesWhatWasSet", true, 4, {0x3228, 7, 0x0F}, {0x3228, 7, 0x0F}},
    {"ZeroIrqKeepsTheIrq", false, 4, {0x2E8, 0, 0x0D}, {0x2E8, 3, 0x0D}},
    {"OnlyTheIrq", false, 5, {0, 5, 0}, {0x4228, 5, 0x0B}},
    {"AllZeroKeepsAll", false, 0, {0, 0, 0}, {0x3F8, 4, 0x0C}},
};

class UartResourceTest : public UartDriverTest, public testing::WithParamInterface<ResourceCase> {};

TEST_P(UartResourceTest, OpenUsesTheBuiltInChoiceForIndexes2And3) {
  const ResourceCase& c = GetParam();
  MachineConfig config;
  config.ps2 = c.ps2;
  // This must come before AddUart, since UARTs go with the machine they were installed on. The
  // driver was already started in SetUp on the earlier machine, so the PS/2 addresses can come out
  // only if the kind of machine is asked after start-up.
  NewMachine(config);
  EXPECT_EQ(IsPs2Machine(), c.ps2);
  AddUart(c.expected.base, c.expected.irq);
  // A UART at the address that was set, so that using it would show.
  if (c.set.base != 0 && c.set.base != c.expected.base) AddUart(c.set.base, c.set.irq);

  uart::PortSetResources(c.index, c.set.base, c.set.irq, c.set.vector);
  // No error is reported for indexes 2 and 3 either, although their values are not used.
  EXPECT_EQ(commError, 0);
  PortRecord* port = nullptr;
  uart::PortOpen(port, c.index, 100, 100);
  ASSERT_EQ(commError, 0);
  EXPECT_EQ(port->base, c.expected.base);
  EXPECT_EQ(port->irq, c.expected.irq);
  EXPECT_EQ(port->vector, c.expected.vector);
  EXPECT_EQ(Reg(c.expected.base, reg::Ier), kIdleIer);
  EXPECT_NE(GetInterruptVector(c.expected.vector), nullptr);
  // The IRQs in the table are all below 8, so the master's mask is the one to look at and the IRQ
  // number is the bit number.
  EXPECT_EQ(IoIn(picPort::MasterData) & (1 << c.expected.irq), 0) << "IRQ unmasked";
  if (c.set.base != 0 && c.set.base != c.expected.base) { EXPECT_EQ(Reg(c.set.base, reg::Ier), 0); }
}

INSTANTIATE_TEST_SUITE_P(Table, UartResourceTest, testing::ValuesIn(kResourceCases),
                         [](const testing::TestParamInfo<ResourceCase>& info) { return info.param.name; });

TEST_F(UartOpenTest, SetResourcesRefusesWhatTheTablesCannotHold) {
  AddUart(0x4220, 3);
  // 8 is the first index past the table and 255 the largest a byte can hold.
  for (const std::uint8_t index : {8, 255}) {
    uart::PortSetResources(index, 0x2E8, 3, 0x0D);
    EXPECT_EQ(commError, 8906) << int(index);
  }
  // Index 4 is as it was: an index outside the table touches no entry.
  PortRecord* port = nullptr;
  uart::PortOpen(port, 4, 100, 100);
  ASSERT_EQ(commError, 0);
  EXPECT_EQ(port->base, 0x4220);
  EXPECT_EQ(port->irq, 3);
  EXPECT_EQ(port->vector, 0x0B);
  uart::PortClose(port);
}

TEST_F(UartOpenTest, SetResourcesWithABadIrqKeepsTheBaseAndVectorGivenWithIt) {
  AddUart(0x2E8, 3);
  for (const std::uint8_t irq : {16, 255}) {
    // The call below changes the entry even though it fails, so the second round needs this reset
    // to start from IRQ 5 and another base.
    uart::PortSetResources(4, 0x4220, 5, 0x0B);  // back to a known entry
    uart::PortSetResources(4, 0x2E8, irq, 0x0D);
    EXPECT_EQ(commError, 8906) << "irq " << int(irq);
    PortRecord* port = nullptr;
    // The UART sits at 2E8h and nothing is at 4220h, so the open can succeed only if the refused
    // call did store its base.
    uart::PortOpen(port, 4, 100, 100);
    ASSERT_EQ(commError, 0) << "irq " << int(irq);
    EXPECT_EQ(port->base, 0x2E8);
    EXPECT_EQ(port->vector, 0x0D);
    EXPECT_EQ(port->irq, 5) << "the IRQ set before stays";
    uart::PortClose(port);
  }
}

// The UART as the BIOS left it, and a handler already in COM1's vector.
void BiosHandler() {}

// The last four fields are the register values expected after the close, not the ones set before
// it.
struct CloseCase {
  const char* name;
  std::uint16_t clearedOptions;  // PortClearOptions before the close
  std::uint8_t ier, mcr, lcr;
  std::uint16_t divisor;
};

TEST_F(UartOpenTest, RegistersAfterOpenAndCloseAgainstWhatTheyWere) {
  constexpr std::uint8_t kBiosLcr = 0x1A;  // 7 data bits, even parity
  constexpr std::uint16_t kBiosDivisor = 48;
  constexpr std::uint8_t kBiosMcr = 0x01;  // DTR only
  constexpr std::uint8_t kBiosIer = 0x01;
  const CloseCase cases[] = {
      // Restore (0x10), then MCR 0 (0x20).
      {"AsOpened", 0x0000, kBiosIer, 0x00, kBiosLcr, kBiosDivisor},
      // Restore only: MCR as the BIOS had it.
      {"RestoreOnly", 0x0020, kBiosIer, kBiosMcr, kBiosLcr, kBiosDivisor},
      // The door's way: no restore, DTR and RTS kept, OUT2 off.
      {"KeepTheLine", 0x0030, 0x00, 0x03, 0x03, 12},
  };
  ScriptedLine::Handle line = AddUart();
  for (const CloseCase& c : cases) {
    // Each case ends with different registers, so the BIOS state is laid down again before every
    // open.
    SetReg(kCom1, reg::Lcr, kBiosLcr);
    SetDivisor(kCom1, kBiosDivisor);
    SetReg(kCom1, reg::Mcr, kBiosMcr);
    SetReg(kCom1, reg::Ier, kBiosIer);
    SetInterruptVector(kCom1Vector, BiosHandler);
    const std::uint8_t masterMask = IoIn(picPort::MasterData);

    PortRecord* port = OpenCom1();
    EXPECT_EQ(Reg(kCom1, reg::Ier), kIdleIer) << c.name;
    // The open keeps DTR as it found it and adds OUT2: 01h + 08h = 09h.
    EXPECT_EQ(Reg(kCom1, reg::Mcr), kBiosMcr | kOut2) << c.name;
    EXPECT_EQ(Reg(kCom1, reg::Lcr), kBiosLcr) << c.name;
    EXPECT_EQ(Divisor(kCom1), kBiosDivisor) << c.name;
    EXPECT_NE(GetInterruptVector(kCom1Vector), BiosHandler) << c.name;
    // Bit 4 of the master's mask is IRQ 4; clearing it lets the interrupt through, and the other
    // bits must stay as they were.
    EXPECT_EQ(IoIn(picPort::MasterData), masterMask & ~0x10) << c.name;
    // What the open read back from the UART.
    std::int32_t baud = 0;
    std::uint8_t parity = 0, dataBits = 0, stopBits = 0;
    uart::PortGetLine(port, baud, parity, dataBits, stopBits, false);
    EXPECT_EQ(baud, 2400);
    EXPECT_EQ(parity, 2);
    EXPECT_EQ(dataBits, 7);
    EXPECT_EQ(stopBits, 1);

    // Speed, frame and modem lines are all moved away from the BIOS values, so that the close
    // either visibly restores them or visibly leaves them. If kept, they read LCR 03h, divisor 12
    // and MCR 03h.
    uart::PortSetLine(port, 9600, 0, 8, 1);
    uart::PortSetModemLines(port, true, true);
    PortClearOptions(port, c.clearedOptions);
    uart::PortClose(port);
    EXPECT_EQ(commError, 0);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(portRegistry[0], nullptr);
    EXPECT_EQ(Reg(kCom1, reg::Ier), c.ier) << c.name;
    EXPECT_EQ(Reg(kCom1, reg::Mcr), c.mcr) << c.name;
    EXPECT_EQ(Reg(kCom1, reg::Lcr), c.lcr) << c.name;
    EXPECT_EQ(Divisor(kCom1), c.divisor) << c.name;
    // The vector and the controller mask go back in all three cases, whichever options were
    // cleared.
    EXPECT_EQ(GetInterruptVector(kCom1Vector), BiosHandler) << c.name;
    EXPECT_EQ(IoIn(picPort::MasterData), masterMask) << c.name;
    Step();
    EXPECT_EQ(line.Dtr(), (c.mcr & 0x01) != 0) << c.name;
  }
}

// The open does not switch a FIFO on or off, but one that is on gets trigger level 14, whatever
// level it had before. Bits C0h of IIR tell whether it is on.
TEST_F(UartOpenTest, A16550AFifoIsLeftAsFound) {
  // Trigger level 14 shows as 13 bytes that raise no interrupt until the
  // fourteenth comes (no time passes here, so no time-out either).
  const struct {
    const char* name;
    std::uint8_t fcrBefore;  // 0: FIFO off
    bool onAfterOpen;
  } cases[] = {{"Off", 0x00, false}, {"OnAtOne", 0x01, true}, {"OnAtEight", 0x81, true}};
  for (const auto& c : cases) {
    // A new machine for each case gives a UART with its FIFO off, and nothing carried over from
    // the case before.
    NewMachine({});
    ScriptedLine::Handle line = AddUart();
    if (c.fcrBefore) SetReg(kCom1, reg::Fcr, c.fcrBefore);
    const std::uint8_t fifoBitsBefore = Reg(kCom1, reg::Iir) & 0xC0;
    PortRecord* port = OpenCom1();
    EXPECT_EQ(Reg(kCom1, reg::Iir) & 0xC0, c.onAfterOpen ? 0xC0 : 0x00) << c.name;
    line.Feed(Pattern(13));
    Step();
    if (c.onAfterOpen) {
      EXPECT_FALSE(uart::PortCharReady(port)) << c.name;
      // Pattern(13) ends at 'm', so this is the fourteenth byte, which reaches the trigger level
      // and brings all of them in with one interrupt.
      line.Feed("n");
      Step();
    }
    EXPECT_EQ(ReceiveAll(port), Pattern(13) + (c.onAfterOpen ? "n" : "")) << c.name;
    uart::PortClose(port);  // options 0x10: the FIFO goes back as it was
    EXPECT_EQ(Reg(kCom1, reg::Iir) & 0xC0, fifoBitsBefore) << c.name;
  }
}

TEST_F(UartOpenTest, Irq10UnmasksTheCascadeAndEndsAtBothControllers) {
  constexpr std::uint16_t kBase = 0x4220;
  constexpr std::uint8_t kVector = 0x72;  // IRQ 10 on the second controller
  ScriptedLine::Handle line = AddUart(kBase, 10);
  IoOut(picPort::MasterData, 0xFC);  // cascade masked: the open must open it
  uart::PortSetResources(4, kBase, 10, kVector);
  PortRecord* port = nullptr;
  uart::PortOpen(port, 4, 100, 100);
  ASSERT_EQ(commError, 0);
  // IRQ 10 is bit 2 of the second controller (10 - 8), so FDh becomes F9h. On the master, bit 2 is
  // the cascade and FCh becomes F8h; with it masked, no interrupt of the second controller would
  // reach the CPU.
  EXPECT_EQ(IoIn(picPort::SlaveData), 0xFD & ~0x04);
  EXPECT_EQ(IoIn(picPort::MasterData), 0xFC & ~0x04);
  EXPECT_TRUE(port->options & 0x1000);
  // Option 1000h marks a port on the second controller. It must survive clearing all options,
  // since the handler would otherwise leave out the EOI to that controller.
  PortClearOptions(port, 0xFFFF);
  EXPECT_TRUE(port->options & 0x1000);

  PicRecorder recorder(machine());
  line.Feed("x");
  Step();
  std::uint8_t c = 0;
  uart::PortReceive(port, c);
  EXPECT_EQ(c, 'x');
  // An EOI (20h) goes to the second controller at A0h first, then to the master at 20h.
  const std::vector<std::pair<std::uint16_t, std::uint8_t>> eoiOrder = {{0xA0, 0x20}, {0x20, 0x20}};
  EXPECT_EQ(recorder.Commands(), eoiOrder);

  // Closing masks IRQ 10 again and leaves the cascade open for the others.
  recorder.writes.clear();
  uart::PortClose(port);
  EXPECT_EQ(IoIn(picPort::SlaveData), 0xFD);
  EXPECT_EQ(IoIn(picPort::MasterData), 0xFC & ~0x04);
}

// The controllers' in-service registers (OCW3 read ISR), left reading IRR
// again as the BIOS leaves them.
std::uint8_t InService(std::uint16_t commandPort) {
  // Both selects are writes to a command port, so a PicRecorder in place adds them to its
  // Commands(). Compare the recorded EOIs before calling this.
  IoOut(commandPort, 0x0B);
  const std::uint8_t isr = IoIn(commandPort);
  IoOut(commandPort, 0x0A);
  return isr;
}

TEST_F(UartOpenTest, AnInterruptWithNoPortBehindItEndsAtBothControllers) {
  constexpr std::uint16_t kBase = 0x4220;
  ScriptedLine::Handle line = AddUart(kBase, 10);
  uart::PortSetResources(4, kBase, 10, 0x72);
  PortRecord* port = nullptr;
  uart::PortOpen(port, 4, 100, 100);
  ASSERT_EQ(commError, 0);
  const std::uint8_t slot = port->registrySlot;
  {
    InterruptGuard guard;
    // With its registry entry empty, the handler is entered but finds no port. It must still send
    // both EOIs, or IRQ 10 and the cascade would stay in service and hold back interrupts of the
    // same or lower priority.
    portRegistry[slot - 1] = nullptr;
  }
  PicRecorder recorder(machine());
  line.Feed("x");
  Step();
  const std::vector<std::pair<std::uint16_t, std::uint8_t>> eoiOrder = {{0xA0, 0x20}, {0x20, 0x20}};
  EXPECT_EQ(recorder.Commands(), eoiOrder);
  EXPECT_EQ(InService(picPort::SlaveCommand), 0);
  EXPECT_EQ(InService(picPort::MasterCommand), 0);
  {
    InterruptGuard guard;
    // The record goes back into its entry before the close, so that PortClose finds the registry
    // as the open left it.
    portRegistry[slot - 1] = port;
  }
  uart::PortClose(port);
}

// A card jumpered for IRQ 2 interrupts on IRQ 9 of an AT; a node
// configuration naming IRQ 2 and vector 0Ah works as it did on a PC.
TEST_F(UartOpenTest, APortOnIrq2IsServedThroughTheBiosAtVector0A) {
  ScriptedLine::Handle line = AddUart(0x3E8, 2);
  // Index 0 is moved to 3E8h, so OpenCom1 opens this card and not the usual COM1 address.
  uart::PortSetResources(0, 0x3E8, 2, 0x0A);
  PortRecord* port = OpenCom1();
  uart::PortSetLine(port, 9600, 0, 8, 1);
  PicRecorder recorder(machine());
  line.Feed("hello");
  for (int i = 0; i < 5; ++i) Pass();
  EXPECT_EQ(ReceiveAll(port), "hello");
  const std::string text = Pattern(50);
  for (const char c : text) uart::PortSend(port, static_cast<std::uint8_t>(c));
  EXPECT_EQ(Sent(line), text);
  EXPECT_EQ(InService(picPort::SlaveCommand), 0);
  EXPECT_EQ(InService(picPort::MasterCommand), 0);
  ASSERT_FALSE(recorder.Commands().empty());
  // The first EOI goes to the second controller, because the interrupt arrives as IRQ 9 and the
  // BIOS ends it there before passing it on to vector 0Ah. Looking at the front alone also keeps
  // the InService writes above out of the comparison.
  EXPECT_EQ(recorder.Commands().front(), std::make_pair(std::uint16_t{0xA0}, std::uint8_t{0x20}));

  // Closing leaves the cascade, and IRQ 9 with it, open.
  uart::PortClose(port);
  // Bit 2 of the master is both this port's IRQ and the cascade. Masking it on close, as for an
  // ordinary IRQ, would cut off all of the second controller.
  EXPECT_EQ(IoIn(picPort::MasterData) & 0x04, 0);
  EXPECT_EQ(IoIn(picPort::SlaveData), 0xFD);
}

TEST_F(UartOpenTest, Irq4EndsAtTheMasterOnly) {
  ScriptedLine::Handle line = AddUart();
  PortRecord* port = OpenCom1();
  EXPECT_FALSE(port->options & 0x1000);
  PicRecorder recorder(machine());
  line.Feed("x");
  Step();
  const std::vector<std::pair<std::uint16_t, std::uint8_t>> eoi = {{0x20, 0x20}};
  EXPECT_EQ(recorder.Commands(), eoi);
}

// Option 40h alone decides the modem lines: with it DTR and RTS are raised (0Bh), without it just
// OUT2 is on (08h). The last case follows one whose close leaves both lines up, so its 08h shows
// that the open lowers them itself.
TEST_F(UartOpenTest, OpenWithLineSetsTheLinesFromTheOptions) {
  const struct {
    std::uint16_t options;
    std::uint8_t mcr;
  } cases[] = {{0x0030, 0x08}, {0x0070, 0x0B}, {0x0040, 0x0B}, {0x0000, 0x08}};
  ScriptedLine::Handle line = AddUart();
  for (const auto& c : cases) {
    PortRecord* port = nullptr;
    uart::PortOpenWithLine(port, 0, 19200, 0, 8, 1, 100, 100, c.options);
    ASSERT_EQ(commError, 0);
    EXPECT_EQ(port->options, c.options);
    EXPECT_EQ(Reg(kCom1, reg::Mcr), c.mcr) << std::hex << c.options;
    EXPECT_EQ(Divisor(kCom1), 6);
    EXPECT_EQ(Reg(kCom1, reg::Lcr), 0x03);
    Step();
    EXPECT_EQ(line.Dtr(), (c.mcr & 0x01) != 0);
    EXPECT_EQ(line.Rts(), (c.mcr & 0x02) != 0);
    uart::PortClose(port);
  }
}

TEST_F(UartOpenTest, OpenWithLineWithARefusedLineLeavesNothing) {
  AddUart();
  SetInterruptVector(kCom1Vector, BiosHandler);
  // Gives the divisor a known value, so that a refused speed that reached the UART would show.
  SetDivisor(kCom1, 12);
  const struct {
    std::int32_t baud;
    std::uint8_t parity, dataBits, stopBits;
  } cases[] = {{109, 0, 8, 1}, {115201, 0, 8, 1}, {9600, 5, 8, 1}, {9600, 0, 9, 1}, {9600, 0, 8, 3}};
  for (const auto& c : cases) {
    PortRecord* port = nullptr;
    // The line settings are refused with 18903, as PortSetLine does, and the open as a whole must
    // be undone: no record, no registry entry, the earlier handler back in the vector and no
    // interrupt enabled.
    uart::PortOpenWithLine(port, 0, c.baud, c.parity, c.dataBits, c.stopBits, 100, 100, 0x0077);
    EXPECT_EQ(commError, 18903) << c.baud;
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(portRegistry[0], nullptr);
    EXPECT_EQ(GetInterruptVector(kCom1Vector), BiosHandler);
    EXPECT_EQ(Reg(kCom1, reg::Ier), 0);
    EXPECT_EQ(Divisor(kCom1), 12);
  }
  // Entry point 1 is free again.
  PortRecord* port = OpenCom1();
  EXPECT_EQ(port->entryPoint, 1);
}

TEST_F(UartOpenTest, ExitCleanUpClosesThePortThroughTheRegistry) {
  AddUart();
  SetInterruptVector(kCom1Vector, BiosHandler);
  PortRecord* port = OpenCom1();
  ASSERT_EQ(portRegistry[0], port);
  // The clean-up reaches ports through portRegistry and cannot clear the caller's variable, so
  // port must not be used after this line. TearDown may call PortLayerExit again, which then finds
  // an empty registry.
  PortLayerExit();
  EXPECT_EQ(portRegistry[0], nullptr);
  EXPECT_EQ(GetInterruptVector(kCom1Vector), BiosHandler);
  EXPECT_EQ(Reg(kCom1, reg::Ier), 0);
  EXPECT_EQ(Reg(kCom1, reg::Mcr), 0);
}

TEST_F(UartOpenTest, CloseOfNoPortOnlyClearsTheError) {
  // A value that is not 0 to begin with, so that the clearing can be seen.
  commError = 1234;
  PortRecord* port = nullptr;
  uart::PortClose(port);
  EXPECT_EQ(commError, 0);
}

}  // namespace
}  // namespace uartTest
