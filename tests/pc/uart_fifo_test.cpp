// The 16550A's FIFOs: trigger levels, the character time-out, the reset
// bits, per-character errors, and overruns: only when the program leaves
// the UART unread (loopback), never from a fast host line.

#include <string>

#include "tests/pc/uart_fixture.h"

namespace uart_test {
namespace {

std::string Bytes(std::size_t n, std::size_t seed = 0) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 7 + seed) & 0xFF);
  return s;
}

TEST(UartFifo, ReceivedDataInterruptWaitsForTheTriggerLevel) {
  struct Case {
    std::uint8_t fcr;
    std::size_t trigger;
  };
  const Case cases[] = {{0x01, 1}, {0x41, 4}, {0x81, 8}, {0xC1, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    UartRig rig;
    rig.Out(reg::IntId, c.fcr);
    rig.Out(reg::IntEnable, ier::RxData);
    rig.line.Feed(Bytes(c.trigger - 1));
    rig.Step();
    EXPECT_EQ(rig.In(reg::IntId), iir::FifoEnabled | iir::NonePending);
    EXPECT_EQ(rig.In(reg::LineStatus) & lsr::DataReady, c.trigger > 1 ? lsr::DataReady : 0);
    rig.line.Feed("!");
    rig.Step();
    EXPECT_EQ(rig.In(reg::IntId), iir::FifoEnabled | iir::RxData);
    rig.In(reg::Data);  // one below the trigger again
    EXPECT_EQ(rig.In(reg::IntId), iir::FifoEnabled | iir::NonePending);
  }
}

TEST(UartFifo, BytesBelowTheTriggerTimeOutAfterFourCharacterTimes) {
  struct Case {
    std::uint16_t divisor;
    std::uint8_t lcr;
    std::int64_t fourCharsMicros;  // rounded up
  };
  const Case cases[] = {
      {1, 0x03, 348},      // 115200 8N1: 4 x 86.8 us
      {12, 0x03, 4167},    // 9600 8N1
      {48, 0x1A, 16667},   // 2400 7E1
      {384, 0x07, 146667}, // 300 8N2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.divisor);
    UartRig rig;
    rig.SetDivisor(c.divisor, c.lcr);
    rig.Out(reg::IntId, 0xC1);
    rig.Out(reg::IntEnable, ier::RxData);
    rig.line.Feed("abc");
    rig.Step();
    EXPECT_EQ(rig.In(reg::IntId), iir::FifoEnabled | iir::NonePending);
    EXPECT_LE(rig.uart->NextPumpIn().count(), c.fourCharsMicros);
    rig.Advance(c.fourCharsMicros - 2);
    EXPECT_EQ(rig.In(reg::IntId), iir::FifoEnabled | iir::NonePending);
    rig.Advance(2);
    EXPECT_EQ(rig.In(reg::IntId), iir::FifoEnabled | iir::Timeout);
    EXPECT_EQ(rig.In(reg::Data), 'a');  // a read clears it and starts the count again
    EXPECT_EQ(rig.In(reg::IntId), iir::FifoEnabled | iir::NonePending);
    rig.Advance(c.fourCharsMicros);
    EXPECT_EQ(rig.In(reg::IntId), iir::FifoEnabled | iir::Timeout);
    EXPECT_EQ(rig.ReadAll(), "bc");
    rig.Advance(c.fourCharsMicros * 2);
    EXPECT_EQ(rig.In(reg::IntId), iir::FifoEnabled | iir::NonePending);  // empty: no time-out
  }
}

TEST(UartFifo, NewBytesRestartTheTimeOut) {
  UartRig rig;
  rig.SetDivisor(12);
  rig.Out(reg::IntId, 0xC1);
  rig.Out(reg::IntEnable, ier::RxData);
  rig.line.Feed("a");
  rig.Step();
  rig.Advance(3000);
  rig.line.Feed("b");
  rig.Step();
  rig.Advance(3000);  // 6 ms after the first byte, 3 ms after the second
  EXPECT_EQ(rig.In(reg::IntId), iir::FifoEnabled | iir::NonePending);
  rig.Advance(1200);
  EXPECT_EQ(rig.In(reg::IntId), iir::FifoEnabled | iir::Timeout);
}

TEST(UartFifo, ResetBitsAndModeChangesEmptyTheFifos) {
  UartRig rig(Config(UartChip::Ns16550A, true));
  rig.SetDivisor(12);
  rig.Out(reg::IntId, 0x01);
  rig.line.Feed("abcd");
  rig.Step();
  rig.Out(reg::IntId, 0x01 | fcr::ResetRx);
  EXPECT_EQ(rig.In(reg::LineStatus) & lsr::DataReady, 0);
  rig.line.Feed("e");
  rig.Step();
  EXPECT_EQ(rig.ReadAll(), "e");

  rig.Out(reg::Data, '1');  // into the shift register
  rig.Out(reg::Data, '2');
  rig.Out(reg::Data, '3');
  EXPECT_EQ(rig.In(reg::LineStatus) & (lsr::ThrEmpty | lsr::TxEmpty), 0);
  rig.Out(reg::IntEnable, ier::ThrEmpty);
  rig.In(reg::IntId);
  rig.Out(reg::IntId, 0x01 | fcr::ResetTx);
  // THR is empty and says so; the shift register keeps its character.
  EXPECT_EQ(rig.In(reg::LineStatus) & (lsr::ThrEmpty | lsr::TxEmpty), lsr::ThrEmpty);
  EXPECT_EQ(rig.In(reg::IntId), iir::FifoEnabled | iir::ThrEmpty);
  rig.Advance(1100);
  EXPECT_EQ(rig.In(reg::LineStatus) & lsr::TxEmpty, lsr::TxEmpty);
  rig.uart->OnIdle();
  rig.Step();
  EXPECT_EQ(rig.line.Written(), "1");

  rig.line.Feed("fg");
  rig.Step();
  rig.Out(reg::IntId, 0x00);  // FIFO off: both FIFOs cleared
  EXPECT_EQ(rig.In(reg::LineStatus) & lsr::DataReady, 0);
  EXPECT_EQ(rig.In(reg::IntId) & iir::FifoEnabled, 0);
}

TEST(UartFifo, AFastHostLineNeverOverrunsTheReceiver) {
  struct Case {
    std::uint8_t fcr;
    std::size_t sent;
  };
  const Case cases[] = {{0x00, 10000}, {0xC1, 10000}, {0x01, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.fcr));
    UartRig rig;
    rig.Out(reg::IntId, c.fcr);
    const std::string sent = Bytes(c.sent, 3);
    rig.line.Feed(sent);
    rig.Step(20);  // the program leaves it unread for a while
    EXPECT_EQ(rig.In(reg::LineStatus) & lsr::Errors, 0);
    // Whatever the chip and its staging cannot hold stays in the host.
    if (c.sent > Uart16550::kStagingSize + SerialFifo::kDepth) {
      EXPECT_GT(rig.line.Pending(), 0u);
    }
    std::string got;
    std::uint8_t errors = 0;
    for (int round = 0; round < 10 && got.size() < sent.size(); ++round) {
      for (std::uint8_t status = rig.In(reg::LineStatus); status & lsr::DataReady;
           status = rig.In(reg::LineStatus)) {
        errors |= status & lsr::Errors;
        got += static_cast<char>(rig.In(reg::Data));
      }
      rig.Step();
    }
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(got, sent);
  }
}

TEST(UartFifo, OverrunOnlyWhenTheProgramLeavesTheUartUnread) {
  struct Case {
    std::uint8_t fcr;
    std::size_t sent;
    const char* kept;  // what the receiver holds after the overrun
  };
  // A 16450's holding register takes the new character over the unread
  // one; a full 16550A FIFO keeps its sixteen and loses the newcomer.
  const Case cases[] = {
      {0x00, 2, "B"},
      {0xC1, 17, "ABCDEFGHIJKLMNOP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.fcr));
    UartRig rig;
    rig.Out(reg::IntId, c.fcr);
    rig.Out(reg::ModemControl, mcr::Loopback);
    for (std::size_t i = 0; i + 1 < c.sent; ++i) rig.Out(reg::Data, static_cast<std::uint8_t>('A' + i));
    EXPECT_EQ(rig.In(reg::LineStatus) & lsr::Overrun, 0);
    rig.Out(reg::Data, static_cast<std::uint8_t>('A' + c.sent - 1));
    EXPECT_EQ(rig.In(reg::LineStatus) & lsr::Overrun, lsr::Overrun);
    EXPECT_EQ(rig.ReadAll(), c.kept);
    rig.uart->OnIdle();
    rig.Step();
    EXPECT_EQ(rig.line.Written(), "");  // loopback sends nothing to the line
  }
}

TEST(UartFifo, ACharactersErrorShowsWhenItReachesTheTop) {
  UartRig rig;
  rig.Out(reg::IntId, 0xC1);
  rig.Out(reg::ModemControl, mcr::Loopback);
  rig.Out(reg::Data, 'a');
  rig.Out(reg::LineControl, lcr::EightBits | lcr::Break);  // a zero with the break flag
  rig.Out(reg::LineControl, lcr::EightBits);
  rig.Out(reg::Data, 'b');
  const std::uint8_t idle = lsr::DataReady | lsr::ThrEmpty | lsr::TxEmpty;
  EXPECT_EQ(rig.In(reg::LineStatus), idle | lsr::FifoError);
  EXPECT_EQ(rig.In(reg::Data), 'a');
  EXPECT_EQ(rig.In(reg::LineStatus), idle | lsr::FifoError | lsr::Break);
  EXPECT_EQ(rig.In(reg::LineStatus), idle);
  EXPECT_EQ(rig.In(reg::Data), 0);
  EXPECT_EQ(rig.In(reg::Data), 'b');
  EXPECT_EQ(rig.In(reg::LineStatus), lsr::ThrEmpty | lsr::TxEmpty);
}

TEST(UartFifo, TransmitFifoTakesSixteenWhilePaced) {
  UartRig rig(Config(UartChip::Ns16550A, true));
  rig.SetDivisor(12);
  rig.Out(reg::IntId, 0x01);
  for (int i = 0; i < 17; ++i) rig.Out(reg::Data, static_cast<std::uint8_t>('a' + i));  // one in the shift register
  EXPECT_EQ(rig.In(reg::LineStatus) & lsr::ThrEmpty, 0);
  rig.Out(reg::Data, 'z');  // the FIFO is full: lost
  for (int i = 0; i < 17; ++i) rig.Advance(1042);
  EXPECT_EQ(rig.In(reg::LineStatus) & lsr::TxEmpty, lsr::TxEmpty);
  rig.uart->OnIdle();
  rig.Step();
  EXPECT_EQ(rig.line.Written(), "abcdefghijklmnopq");
}

}  // namespace
}  // namespace uart_test
