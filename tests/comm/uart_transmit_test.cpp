// Characters from the program through the transmit buffer to the caller:
// the THR-empty interrupt, a full buffer, flow control from the far end,
// and a UART whose transmitter stops taking bytes.

#include "uart_fixture.h"

namespace uartTest {
namespace {

constexpr std::uint8_t kIdleIer = 0x0D;

struct ErrorLog {
  static inline std::vector<std::uint16_t> codes;
  static void Record(void*, std::uint16_t& code) { codes.push_back(code); }
};

class UartTransmitTest : public UartDriverTest {
 protected:
  void Open(std::uint16_t outSize = 1000) {
    line = AddUart();
    port = OpenCom1(1000, outSize);
    port->errorHandler = ErrorLog::Record;
    ErrorLog::codes.clear();
    EntryCounter::Wrap(kCom1Vector);
  }

  void Send(std::string_view bytes) {
    for (char c : bytes) uart::PortSend(port, static_cast<std::uint8_t>(c));
  }

  std::uint16_t Queued() {
    std::uint16_t inFree = 0, outFree = 0, inUsed = 0, outUsed = 0;
    uart::PortBufferCounts(port, inFree, outFree, inUsed, outUsed);
    return outUsed;
  }

  std::string Delivered() { return Sent(line); }

  // The caller's host line stops taking bytes and more is sent than the
  // UART gathers for it: THR then stays full. What was sent.
  std::string FillUntilThrStaysFull() {
    line.SetRoom(0);
    const std::string text = Pattern(30000);
    for (std::size_t i = 0; i < text.size(); i += 1000) {
      Send(text.substr(i, 1000));
      Step();
    }
    return text;
  }

  ScriptedLine::Handle line{nullptr};
  PortRecord* port = nullptr;
};

TEST_F(UartTransmitTest, OneCharacterIsSentAndTheTransmitterGoesIdleAtTheGuardsEnd) {
  Open();
  uart::PortSend(port, 'A');
  // No Step: the THR-empty interrupt was taken as PortSend's guard ended.
  EXPECT_EQ(commError, 0);
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(EntryCounter::entries, 1);
  EXPECT_EQ(Reg(kCom1, reg::Ier), kIdleIer);
  EXPECT_EQ(Delivered(), "A");
}

TEST_F(UartTransmitTest, BytesArriveInOrder) {
  Open();
  const std::string text = Pattern(5000) + std::string("\x00\xFF\x13\x11\r\n", 6);
  for (std::size_t i = 0; i < text.size(); i += 700) {
    Send(text.substr(i, 700));
    Step();
  }
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(Delivered(), text);
  EXPECT_TRUE(ErrorLog::codes.empty());
}

TEST_F(UartTransmitTest, AFilledBufferIsEmptiedInOneInterruptEntry) {
  Open(500);
  const std::string text = Pattern(501);
  {
    InterruptGuard guard;
    Send(text);  // the first goes to THR, the other 500 wait
    EXPECT_EQ(Queued(), 500);
    EXPECT_EQ(EntryCounter::entries, 0);
  }
  EXPECT_EQ(EntryCounter::entries, 1);
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(Reg(kCom1, reg::Ier), kIdleIer);
  EXPECT_EQ(Delivered(), text);
}

TEST_F(UartTransmitTest, AFullBufferDropsTheCharacterWith12921) {
  Open(10);
  const std::string text = Pattern(11);
  {
    InterruptGuard guard;
    Send(text);
    ASSERT_EQ(Queued(), 10);
    EXPECT_FALSE(uart::PortCanSend(port));
    EXPECT_EQ(PortOutputFree(port), 0);
    uart::PortSend(port, '!');
    EXPECT_EQ(commError, 12921);
    EXPECT_EQ(Queued(), 10);
  }
  EXPECT_EQ(ErrorLog::codes, std::vector<std::uint16_t>{12921});
  EXPECT_TRUE(uart::PortCanSend(port));
  EXPECT_EQ(Delivered(), text);
}

TEST_F(UartTransmitTest, CtsLowHoldsSendingAndItsRiseRestartsIt) {
  Open();
  uart::PortSetHardwareFlow(port, true, 900, 800, 0x08);
  ASSERT_EQ(commError, 0);
  line.SetInputs({.dcd = true, .dsr = true, .cts = false});
  Step();
  Send("held");
  EXPECT_EQ(Queued(), 4);
  EXPECT_EQ(uart::PortHardwareFlowState(port), 2);
  EXPECT_EQ(Delivered(), "");

  line.SetInputs({.dcd = true, .dsr = true, .cts = true});
  Step();
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(uart::PortHardwareFlowState(port), 1);
  EXPECT_EQ(Delivered(), "held");
}

TEST_F(UartTransmitTest, CtsDroppingWhileSendingHoldsTheRestUntilItRises) {
  line = AddUart(kCom1, 4, UartChip::Ns16550A, true);  // a character takes 1 ms at 9600 baud
  port = OpenCom1();
  uart::PortSetLine(port, 9600, 0, 8, 1);
  uart::PortSetHardwareFlow(port, true, 900, 800, 0x08);
  const std::string text = "abcdefgh";
  Send(text);
  machine().AdvanceMicros(1500);
  Step();
  line.SetInputs({.dcd = true, .dsr = true, .cts = false});
  Step();
  std::string got = Sent(line);
  EXPECT_LT(got.size(), 4u) << "only what the UART held when CTS dropped";
  EXPECT_EQ(uart::PortHardwareFlowState(port), 2);
  line.SetInputs({.dcd = true, .dsr = true, .cts = true});
  Step();
  for (int i = 0; i < 10; ++i) got += Sent(line);
  EXPECT_EQ(got, text);
  EXPECT_EQ(Queued(), 0);
}

// Reading IIR while THR-empty is the cause takes the report: a driver that
// reads it to clear what the UART has latched must not lose the transmitter.
TEST_F(UartTransmitTest, AThrEmptyReportTakenByALineChangeDoesNotStopSending) {
  const struct {
    UartChip chip;
    bool restore;  // PortRestoreState, else PortSetLine
  } cases[] = {
      {UartChip::Ins8250B, false}, {UartChip::Ns16450, false}, {UartChip::Ns16550A, false},
      // A 16550A is left out here: the restore probes its FIFO, and
      // switching the FIFO mode clears what THR holds, as on the chip.
      {UartChip::Ins8250B, true},  {UartChip::Ns16450, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "chip " << int(c.chip) << (c.restore ? " PortRestoreState" : " PortSetLine"));
    NewMachine({});
    line = AddUart(kCom1, 4, c.chip, true);  // a character takes 1 ms at 9600 baud
    port = OpenCom1();
    uart::PortSetLine(port, 9600, 0, 8, 1);
    UartSavedState state;
    uart::PortSaveState(port, state);
    const std::string text = "The quick brown fox";
    Send(text);
    // "T" has left and "h" moved on to the shift register: THR-empty is
    // pending, and the machine has not yet delivered it.
    machine().AdvanceMicros(1100);
    if (c.restore) {
      uart::PortRestoreState(port, state);
    } else {
      uart::PortSetLine(port, 9600, 0, 8, 1);
    }
    std::string got;
    for (int i = 0; i < 20 && got.size() < text.size(); ++i) got += Sent(line);
    EXPECT_EQ(got, text);
    EXPECT_EQ(Queued(), 0);
    uart::PortClose(port);
  }
}

TEST_F(UartTransmitTest, AModemChangeRestartsAnEightTwoFiftyWhoseThrEmptyReportWentMissing) {
  line = AddUart(kCom1, 4, UartChip::Ins8250B, true);
  port = OpenCom1();
  uart::PortSetLine(port, 9600, 0, 8, 1);
  const std::string text = "The quick brown fox";
  Send(text);
  machine().AdvanceMicros(1100);
  {
    // A program of its own reads IIR, and takes the report.
    InterruptGuard guard;
    EXPECT_EQ(Reg(kCom1, reg::Iir) & 0x07, 0x02);
  }
  std::string got = Sent(line);
  EXPECT_EQ(got, "Th");
  line.SetInputs({.dcd = true, .dsr = false, .cts = true});
  Step();
  for (int i = 0; i < 20 && got.size() < text.size(); ++i) got += Sent(line);
  EXPECT_EQ(got, text);
}

TEST_F(UartTransmitTest, ActiveLowCtsAndDsrAreReadyWhenLow) {
  Open();
  uart::PortSetHardwareFlow(port, true, 900, 800, 0x04 | 0x40);  // DSR, ready when low
  line.SetInputs({.dcd = true, .dsr = true, .cts = true});
  Step();
  Send("x");
  EXPECT_EQ(Queued(), 1);
  line.SetInputs({.dcd = true, .dsr = false, .cts = true});
  Step();
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(Delivered(), "x");
}

TEST_F(UartTransmitTest, XoffFromTheFarEndHoldsSendingUntilXon) {
  Open();
  uart::PortSetSoftwareFlow(port, true, 0, 0, 0x02);
  ASSERT_EQ(commError, 0);
  line.Feed("\x13");
  Step();
  EXPECT_EQ(uart::PortSoftwareFlowState(port), 2);
  Send("wait");
  EXPECT_EQ(Queued(), 4);
  EXPECT_EQ(Delivered(), "");
  line.Feed("\x11");
  Step();
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(uart::PortSoftwareFlowState(port), 1);
  EXPECT_EQ(Delivered(), "wait");
  EXPECT_FALSE(uart::PortCharReady(port)) << "XOFF and XON are not stored";
}

TEST_F(UartTransmitTest, FlowCharsResumeAndChange) {
  Open();
  uart::PortSetSoftwareFlow(port, true, 0, 0, 0x02);
  line.Feed("\x13");
  Step();
  Send("go");
  uart::PortSetFlowChars(port, 'Q', 'Q', true);  // equal: both kept; resume still lifts the XOFF
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(Delivered(), "go");
  uart::PortSetFlowChars(port, 'Q', 'S', false);
  line.Feed("\x13S");
  Step();
  Send("!");
  EXPECT_EQ(Delivered(), "");
  EXPECT_EQ(ReceiveAll(port), "\x13");
  line.Feed("Q");
  Step();
  EXPECT_EQ(Delivered(), "!");
}

TEST_F(UartTransmitTest, FlushThrowsAwayWhatWaits) {
  Open();
  uart::PortSetHardwareFlow(port, true, 900, 800, 0x08);
  line.SetInputs({.dcd = true, .dsr = true, .cts = false});
  Step();
  Send("gone");
  line.Feed("kept?");
  Step();
  uart::PortFlush(port, false, true);
  EXPECT_EQ(Queued(), 0);
  EXPECT_TRUE(uart::PortCharReady(port));
  uart::PortFlush(port, true, false);
  EXPECT_FALSE(uart::PortCharReady(port));
  line.SetInputs({.dcd = true, .dsr = true, .cts = true});
  Step();
  EXPECT_EQ(Delivered(), "");
  Send("new");
  EXPECT_EQ(Delivered(), "new");
}

// Gives up after many questions, so a drain that never waits in the idle
// wait fails instead of spinning for ever.
struct DrainQuestions {
  static inline int asked = 0;
  static bool TooMany() { return ++asked > 100000; }
};

TEST_F(UartTransmitTest, DrainWaitsInTheIdleWaitAndTimesOutWhenHeld) {
  MachineConfig config;
  config.idleAdvancesClock = true;  // each idle wait lasts until the next tick
  NewMachine(config);
  Open();
  uart::PortSetHardwareFlow(port, true, 900, 800, 0x08);
  Send("abc");
  PortDrain(port, 100);
  EXPECT_EQ(commError, 0);
  EXPECT_EQ(Queued(), 0);

  line.SetInputs({.dcd = true, .dsr = true, .cts = false});
  Step();
  Send("abc");
  port->abortCheck = DrainQuestions::TooMany;
  DrainQuestions::asked = 0;
  const std::uint32_t before = BiosTickCount();
  PortDrain(port, 3);
  EXPECT_EQ(commError, 12923);
  EXPECT_EQ(Queued(), 3);
  EXPECT_EQ(BiosTickCount() - before, 4u);
  EXPECT_LT(DrainQuestions::asked, 10) << "one question a tick";
}

// The clock of the test below: 20 ms a look, from where the test sets it,
// through midnight. After the looks the test allows it stands still, so a
// wait that never times out ends the test rather than hanging it.
std::int64_t wrappingMicros = 0;
std::int64_t looksLeft = 0;
std::int64_t WrappingClock() {
  constexpr std::int64_t kMicrosPerDay = 86'400'000'000;
  if (looksLeft > 0) {
    --looksLeft;
    wrappingMicros = (wrappingMicros + 20'000) % kMicrosPerDay;
  }
  return wrappingMicros;
}

TEST_F(UartTransmitTest, AWaitForThrThatSpansMidnightStillEnds) {
  MachineConfig config;
  config.clock = WrappingClock;
  looksLeft = 1'000'000;
  NewMachine(config);
  Open(65521);
  FillUntilThrStaysFull();
  ASSERT_GT(Queued(), 0);
  wrappingMicros = 86'400'000'000 - 60'000;  // a tick and a bit before midnight
  looksLeft = 20'000;  // 400 s
  const std::uint32_t before = BiosTickCount();
  uart::PortSendBreak(port);  // waits for THR empty, and gives up
  const std::uint32_t after = BiosTickCount();
  EXPECT_LT(after, before) << "the wait went past midnight";
  const std::uint32_t waited = after + 1573040 - before;
  EXPECT_LE(waited, 10u) << "about the six ticks of the wait";
  EXPECT_EQ(Reg(kCom1, reg::Lcr) & 0x40, 0);
}

TEST_F(UartTransmitTest, AStuckTransmitterHangsNothingAndLosesNothing) {
  // The waits for THR are bounded in ticks: here a tick passes at every
  // third look at the clock.
  MachineConfig config;
  config.clock = [] {
    static std::int64_t micros = 0;
    return micros += 20'000;
  };
  NewMachine(config);
  Open(65521);
  const std::string text = FillUntilThrStaysFull();
  ASSERT_EQ(commError, 0);
  const std::uint16_t stuck = Queued();
  ASSERT_GT(stuck, 0);

  uart::PortSendBreak(port);  // waits for THR empty, and gives up
  EXPECT_EQ(commError, 0);
  EXPECT_EQ(Reg(kCom1, reg::Lcr) & 0x40, 0);
  line.SetCarrier(false);  // a modem status interrupt tries to send as well
  Step();
  line.SetCarrier(true);
  Step();
  EXPECT_EQ(Queued(), stuck);

  line.SetRoom(SIZE_MAX);
  for (int i = 0; i < 200 && Queued() > 0; ++i) Pass();
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(Delivered(), text);
}

}  // namespace
}  // namespace uartTest
