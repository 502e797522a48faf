// Characters from the caller into the receive buffer and out to the
// program: order, overflow, line errors, peeking, wrap-around, and both
// kinds of flow control towards the far end.

#include "uart_fixture.h"

namespace uartTest {
namespace {

// Feeds bytes from the far end of a scripted line into an open port and checks what the program
// reads, which codes it gets and what the driver sends back to slow the far end. Open installs the
// UART, opens COM1 and hooks an error handler whose log is static, so it is emptied there to keep
// earlier codes out. Arrive then lets the line run until nothing is pending, and Receive or
// ReceiveAll takes the characters out. Where the number of interrupt entries matters, Feed and a
// single Step take the place of Arrive.
struct ErrorLog {
  static inline std::vector<std::uint16_t> codes;
  static void Record(void*, std::uint16_t& code) { codes.push_back(code); }
};

class UartReceiveTest : public UartDriverTest {
 protected:
  void Open(std::uint16_t inSize = 1000, bool fifo = true) {
    line = AddUart();
    if (fifo) SetReg(kCom1, reg::Fcr, 0xC1);  // as a setup program leaves a 16550A
    port = OpenCom1(inSize, 1000);
    port->errorHandler = ErrorLog::Record;
    ErrorLog::codes.clear();
  }

  // Feeds the bytes and lets the line run until the driver has them all:
  // the time that passes lets a FIFO below its trigger level time out, once
  // for each character a full buffer throws away.
  void Arrive(std::string_view bytes) {
    line.Feed(bytes);
    // The count limits the wait: if the driver stopped taking bytes, the check below would fail
    // instead of the loop running for ever.
    for (int i = 0; i < 10000 && line.Pending() > 0; ++i) Pass();
    for (int i = 0; i < 20; ++i) Pass();
    ASSERT_EQ(line.Pending(), 0u);
  }

  std::uint8_t Receive() {
    std::uint8_t c = 0;
    uart::PortReceive(port, c);
    return c;
  }

  // A caller's host line that has stopped taking bytes, with more queued
  // than the UART gathers for it: THR stays full until the host takes some.
  std::string StickTransmitter() {
    line.SetRoom(0);
    const std::string text = Pattern(20000);
    for (std::size_t i = 0; i < text.size(); ++i) {
      uart::PortSend(port, static_cast<std::uint8_t>(text[i]));
      if (i % 1000 == 999) Step();
    }
    EXPECT_EQ(commError, 0);
    return text;
  }

  ScriptedLine::Handle line{nullptr};
  PortRecord* port = nullptr;
};

TEST_F(UartReceiveTest, ABurstIsDrainedInOneInterruptEntry) {
  for (bool fifo : {true, false}) {
    NewMachine({});
    Open(1000, fifo);
    // Wrapped after Open, which is what puts the driver's handler into the vector.
    EntryCounter::Wrap(kCom1Vector);
    const std::string burst = Pattern(fifo ? 100 : 20);  // more than the FIFO holds
    line.Feed(burst);
    Step();
    // One entry is enough only if the handler goes on reading until the UART has nothing more,
    // since the line refills it meanwhile.
    EXPECT_EQ(EntryCounter::entries, 1) << "fifo " << fifo;
    EXPECT_EQ(ReceiveAll(port), burst) << "fifo " << fifo;
    uart::PortClose(port);
  }
}

TEST_F(UartReceiveTest, CharactersComeOutInArrivalOrder) {
  Open();
  const std::string text = Pattern(700, 3) + "\x1B[A\xFF\x00\x13\x11" + Pattern(290, 5);
  Arrive(text);
  EXPECT_EQ(ReceiveAll(port), text);
  EXPECT_EQ(commError, 0);
  EXPECT_TRUE(ErrorLog::codes.empty());
}

TEST_F(UartReceiveTest, AnEmptyBufferGivesFFAnd2922) {
  Open();
  commError = 77;
  EXPECT_FALSE(uart::PortCharReady(port));
  // 0xFF can also be a real character, so it takes commError to tell that the buffer was empty.
  // The error handler sees 12922 where commError ends up with 2922.
  EXPECT_EQ(Receive(), 0xFF);
  EXPECT_EQ(commError, 2922);
  EXPECT_EQ(ErrorLog::codes, std::vector<std::uint16_t>{12922});
}

TEST_F(UartReceiveTest, TenCharactersTooManyAreCountedAndReportedOnce) {
  Open(1000);
  const std::string text = Pattern(1010);
  Arrive(text);
  std::uint16_t inFree = 1, outFree = 0, inUsed = 0, outUsed = 0;
  uart::PortBufferCounts(port, inFree, outFree, inUsed, outUsed);
  EXPECT_EQ(inUsed, 1000);
  EXPECT_EQ(inFree, 0);
  EXPECT_EQ(port->overflowCount, 10);

  EXPECT_EQ(Receive(), text[0]);
  EXPECT_EQ(commError, 12921);
  EXPECT_EQ(port->overflowCount, 0);
  EXPECT_EQ(Receive(), text[1]);
  EXPECT_EQ(commError, 0);
  // The characters dropped are the newest ten, so text[0] to text[999] come out whole. The first
  // read carried the overflow code and reset the count.
  EXPECT_EQ(ReceiveAll(port), text.substr(2, 998));
  EXPECT_EQ(ErrorLog::codes, std::vector<std::uint16_t>{12921});
}

TEST_F(UartReceiveTest, ALineErrorAndAnOverflowAreReportedOneAfterTheOther) {
  // The emulated line carries no parity or framing errors; an overrun is
  // made in loopback, where the UART raises no interrupt: seventeen bytes
  // into a sixteen-byte FIFO that nobody reads.
  Open(20);
  const std::uint8_t mcr = Reg(kCom1, reg::Mcr);
  SetReg(kCom1, reg::Mcr, static_cast<std::uint8_t>(mcr | kLoopback));
  for (char c : Pattern(17)) SetReg(kCom1, reg::Data, static_cast<std::uint8_t>(c));
  SetReg(kCom1, reg::Mcr, mcr);
  Arrive(Pattern(10, 17));  // 26 in all: 20 fit
  EXPECT_EQ(port->overflowCount, 6);

  // The line error is reported first and leaves the overflow count at 6; the next read reports the
  // overflow and clears it. Both reads still deliver their character.
  const struct {
    std::uint16_t code;
    std::uint16_t overflowAfter;
  } reads[] = {{12901, 6}, {12921, 0}, {0, 0}};
  const std::string expected = Pattern(16) + Pattern(4, 17);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Receive(), static_cast<std::uint8_t>(expected[i])) << i;
    EXPECT_EQ(commError, reads[i].code) << i;
    EXPECT_EQ(port->overflowCount, reads[i].overflowAfter) << i;
  }
  EXPECT_EQ(ReceiveAll(port), expected.substr(3));
  EXPECT_EQ(ErrorLog::codes, (std::vector<std::uint16_t>{12901, 12921}));
}

// Positions count from 1 at the oldest character; 0 and positions past the last are answered like
// an empty buffer.
TEST_F(UartReceiveTest, PeekShowsWithoutTaking) {
  Open();
  Arrive("abc");
  const struct {
    std::uint16_t position;
    std::uint8_t character;
    std::uint16_t code;
  } cases[] = {{1, 'a', 0}, {3, 'c', 0}, {2, 'b', 0}, {4, 0xFF, 2922}, {0, 0xFF, 2922}, {65535, 0xFF, 2922}};
  for (const auto& c : cases) {
    std::uint8_t got = 0;
    uart::PortPeek(port, got, c.position);
    EXPECT_EQ(got, c.character) << c.position;
    EXPECT_EQ(commError, c.code) << c.position;
  }
  EXPECT_EQ(ReceiveAll(port), "abc");
}

TEST_F(UartReceiveTest, TheBufferWrapsAround) {
  constexpr std::uint16_t kSize = 10;
  Open(kSize);
  const std::string text = Pattern(kSize + 5);
  for (char c : text) {
    Arrive(std::string(1, c));
    EXPECT_EQ(Receive(), static_cast<std::uint8_t>(c));
  }
  Arrive("W");
  // Fifteen characters have passed through, and 15 mod 10 = 5. XYZ12 then takes places 6 to 9 and
  // 0, so the '2' peeked at position 6 lies at inStart[0].
  EXPECT_EQ(port->inStart[5], 'W') << "the sixth byte of the buffer";
  // Peeking and reading across the end of the buffer.
  Arrive("XYZ12");
  std::uint8_t c = 0;
  uart::PortPeek(port, c, 6);
  EXPECT_EQ(c, '2');
  EXPECT_EQ(ReceiveAll(port), "WXYZ12");
}

TEST_F(UartReceiveTest, FlowCharactersAreStoredUnlessObeyed) {
  const struct {
    std::uint8_t swOptions;
    const char* stored;
  } cases[] = {
      {0x00, "a\x13" "b\x11" "c"},
      {0x01, "a\x13" "b\x11" "c"},
      {0x02, "abc"},
  };
  for (const auto& c : cases) {
    NewMachine({});
    Open();
    uart::PortSetSoftwareFlow(port, c.swOptions != 0, 900, 800, c.swOptions);
    ASSERT_EQ(commError, 0);
    // The literals are split because a hex escape runs on through hex digits: b and c would
    // otherwise become part of the escape before them.
    Arrive("a\x13" "b\x11" "c");
    EXPECT_EQ(ReceiveAll(port), c.stored) << int(c.swOptions);
    uart::PortClose(port);
  }
}

TEST_F(UartReceiveTest, PacingSendsXoffAtTheHighWaterAndXonBelowTheLow) {
  Open(100);
  uart::PortSetSoftwareFlow(port, true, 12, 10, 0x01);
  ASSERT_EQ(commError, 0);
  Arrive(Pattern(12));
  EXPECT_EQ(Sent(line), "");
  EXPECT_EQ(uart::PortSoftwareFlowState(port), 1);
  // The level is checked before the new character is stored: the twelfth found 11 waiting and
  // passed, this one finds 12 and sends XOFF.
  Arrive("m");  // arrives with 12 waiting
  EXPECT_EQ(Sent(line), "\x13");
  EXPECT_EQ(uart::PortSoftwareFlowState(port), 3);
  Arrive("n");  // still above: no second XOFF
  EXPECT_EQ(Sent(line), "");
  for (int i = 0; i < 4; ++i) Receive();  // 10 left
  EXPECT_EQ(Sent(line), "");
  Receive();  // 9 left
  EXPECT_EQ(Sent(line), "\x11");
  EXPECT_EQ(uart::PortSoftwareFlowState(port), 1);
}

TEST_F(UartReceiveTest, AnXoffThatFindsThrFullGoesFirstOnceThrEmpties) {
  line = AddUart();
  port = OpenCom1(100, 30000);
  uart::PortSetSoftwareFlow(port, true, 12, 10, 0x01);
  const std::string text = StickTransmitter();
  Arrive(Pattern(13));  // the 13th arrives with 12 waiting
  EXPECT_EQ(uart::PortSoftwareFlowState(port), 3);
  EXPECT_EQ(line.Written(), "");

  line.SetRoom(SIZE_MAX);
  std::string out;
  for (int i = 0; i < 200 && out.size() < text.size() + 1; ++i) out += Sent(line);
  // What the UART held when THR filled (gathered, and one byte in THR),
  // then the XOFF, then the rest of the buffer.
  const std::size_t held = 16384 + 1;
  EXPECT_EQ(out, text.substr(0, held) + "\x13" + text.substr(held));
  EXPECT_EQ(uart::PortSoftwareFlowState(port), 3);
}

TEST_F(UartReceiveTest, AnOwedXoffIsForgottenOnceTheBufferDrains) {
  for (const bool flush : {false, true}) {
    NewMachine({});
    line = AddUart();
    port = OpenCom1(100, 30000);
    uart::PortSetSoftwareFlow(port, true, 12, 10, 0x01);
    const std::string text = StickTransmitter();
    Arrive(Pattern(13));
    if (flush) {
      uart::PortFlush(port, true, false);
    } else {
      for (int i = 0; i < 4; ++i) Receive();  // 9 left
    }
    EXPECT_EQ(uart::PortSoftwareFlowState(port), 1) << flush;
    // The far end never heard the XOFF: it hears no XON either.
    line.SetRoom(SIZE_MAX);
    std::string out;
    for (int i = 0; i < 200 && out.size() < text.size(); ++i) out += Sent(line);
    EXPECT_EQ(out, text) << flush;
    uart::PortClose(port);
  }
}

TEST_F(UartReceiveTest, AnXonQueuedBehindAFullThrKeepsTheErrorJustReported) {
  line = AddUart();
  port = OpenCom1(20, 30000);
  port->errorHandler = ErrorLog::Record;
  ErrorLog::codes.clear();
  uart::PortSetSoftwareFlow(port, true, 20, 20, 0x01);
  Arrive(Pattern(21));  // the 21st finds the buffer full: XOFF, and an overflow
  ASSERT_EQ(Sent(line), "\x13");
  const std::string text = StickTransmitter();

  // 19 left: below the low water, so the XON goes out behind what is queued.
  EXPECT_EQ(Receive(), 'a');
  EXPECT_EQ(commError, 12921);
  EXPECT_EQ(ErrorLog::codes, std::vector<std::uint16_t>{12921});
  EXPECT_EQ(uart::PortSoftwareFlowState(port), 1);
  line.SetRoom(SIZE_MAX);
  std::string out;
  for (int i = 0; i < 200 && out.size() < text.size() + 1; ++i) out += Sent(line);
  EXPECT_EQ(out, text + "\x11");
}

TEST_F(UartReceiveTest, FlushLetsAPacedFarEndGoAgain) {
  Open(100);
  uart::PortSetSoftwareFlow(port, true, 12, 10, 0x01);
  Arrive(Pattern(13));
  ASSERT_EQ(Sent(line), "\x13");
  // The flush has to send the XON itself: with the buffer empty, no read would follow to bring the
  // count below the low water.
  uart::PortFlush(port, true, false);
  EXPECT_FALSE(uart::PortCharReady(port));
  EXPECT_EQ(Sent(line), "\x11");
  EXPECT_EQ(uart::PortSoftwareFlowState(port), 1);
  Arrive("z");
  EXPECT_EQ(ReceiveAll(port), "z");
}

TEST_F(UartReceiveTest, HardwareFlowDropsAndRaisesTheFlowLine) {
  const struct {
    std::uint16_t options;
    bool dtr, rts;  // the levels while the far end is stopped
  } cases[] = {{0x02, true, false}, {0x01, false, true}, {0x03, false, false}};
  for (const auto& c : cases) {
    NewMachine({});
    Open(100);
    // Both lines start raised, so one that is down later was dropped by flow control: option 0x01
    // stands for DTR, 0x02 for RTS.
    uart::PortSetModemLines(port, true, true);
    uart::PortSetHardwareFlow(port, true, 12, 10, c.options);
    ASSERT_EQ(commError, 0);
    EXPECT_EQ(uart::PortHardwareFlowState(port), 1);
    Arrive(Pattern(13));
    EXPECT_EQ(line.Dtr(), c.dtr) << c.options;
    EXPECT_EQ(line.Rts(), c.rts) << c.options;
    EXPECT_EQ(uart::PortHardwareFlowState(port), 3);
    for (int i = 0; i < 4; ++i) Receive();  // 9 left
    Step();
    EXPECT_TRUE(line.Dtr()) << c.options;
    EXPECT_TRUE(line.Rts()) << c.options;
    EXPECT_EQ(uart::PortHardwareFlowState(port), 1);
    uart::PortClose(port);
  }
}

// For hardware flow both levels must lie between 10 and the buffer size, low not above high, and a
// line must be chosen, or the code is 18904. Software flow checks the levels only when 0x01 asks
// for pacing: 101 with 0x02 passes though the buffer holds 100.
TEST_F(UartReceiveTest, FlowSettingsOutsideTheirRangeAreRefused) {
  Open(100);
  const struct {
    bool hardware;
    std::uint16_t high, low, options, code;
  } cases[] = {
      {true, 50, 20, 0, 18904},   {true, 101, 20, 0x02, 18901}, {true, 9, 9, 0x02, 18901},
      {true, 50, 51, 0x02, 18901}, {true, 50, 9, 0x02, 18901},  {true, 100, 10, 0x02, 0},
      {false, 101, 20, 0x01, 18901}, {false, 50, 51, 0x01, 18901}, {false, 101, 20, 0x02, 0},
      {false, 100, 100, 0x03, 0},
  };
  for (const auto& c : cases) {
    if (c.hardware) {
      uart::PortSetHardwareFlow(port, true, c.high, c.low, c.options);
    } else {
      uart::PortSetSoftwareFlow(port, true, c.high, c.low, static_cast<std::uint8_t>(c.options));
    }
    EXPECT_EQ(commError, c.code) << c.hardware << " " << c.high << "/" << c.low << " " << c.options;
  }
}

}  // namespace
}  // namespace uartTest
