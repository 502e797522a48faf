// A paced transmitter against the fake clock: each character takes its
// frame time at the divisor and frame the program set, THR hands on to the
// shift register, and a machine that looks late still keeps the line's rate.

#include <string>

#include "tests/pc/uart_fixture.h"

namespace uart_test {
namespace {

UartConfig Paced() { return Config(UartChip::Ns16550A, true); }

std::uint8_t TxBits(UartRig& rig) { return rig.In(reg::LineStatus) & (lsr::ThrEmpty | lsr::TxEmpty); }

TEST(UartPaced, ACharacterTakesItsFrameTimeAtTheSetDivisor) {
  struct Case {
    const char* name;
    std::uint16_t divisor;
    std::uint8_t lcr;
    std::int64_t frameMicros;  // rounded up
  };
  const Case cases[] = {
      {"115200 8N1", 1, 0x03, 87},       // 86.8 us
      {"9600 8N1", 12, 0x03, 1042},      // 1041.7 us
      {"2400 7E1", 48, 0x1A, 4167},      // 10 bits
      {"300 8N2", 384, 0x07, 36667},     // 11 bits
      {"115200 5N1.5", 1, 0x04, 70},     // counted as 8 bits
      {"57600 8O2", 2, 0x0F, 209},       // 12 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UartRig rig(Paced());
    rig.SetDivisor(c.divisor, c.lcr);
    rig.Out(reg::Data, 'A');  // to the shift register at once
    rig.Out(reg::Data, 'B');  // waits in THR
    EXPECT_EQ(TxBits(rig), 0);
    EXPECT_LE(rig.uart->NextPumpIn().count(), c.frameMicros);
    rig.Advance(c.frameMicros - 1);
    EXPECT_EQ(TxBits(rig), 0);
    rig.Advance(1);
    EXPECT_EQ(TxBits(rig), lsr::ThrEmpty);  // 'A' is out, 'B' is shifting
    rig.Advance(c.frameMicros - 2);
    EXPECT_EQ(TxBits(rig), lsr::ThrEmpty);
    rig.Advance(2);
    EXPECT_EQ(TxBits(rig), lsr::ThrEmpty | lsr::TxEmpty);
    rig.uart->OnIdle();
    rig.Step();
    EXPECT_EQ(rig.line.Written(), "AB");
  }
}

TEST(UartPaced, AProgramPollingLsrSeesTheCharacterLeaveWithoutAPump) {
  UartRig rig(Paced());
  rig.SetDivisor(12);
  rig.Out(reg::Data, 'A');
  rig.pc.machine().AdvanceMicros(1041);
  EXPECT_EQ(TxBits(rig), lsr::ThrEmpty);
  rig.pc.machine().AdvanceMicros(1);
  EXPECT_EQ(TxBits(rig), lsr::ThrEmpty | lsr::TxEmpty);
}

TEST(UartPaced, LoopbackCharactersArriveAFrameLater) {
  UartRig rig(Paced());
  rig.SetDivisor(1);
  rig.Out(reg::ModemControl, mcr::Loopback);
  rig.Out(reg::Data, 'x');
  rig.Advance(86);
  EXPECT_EQ(rig.In(reg::LineStatus) & lsr::DataReady, 0);
  rig.Advance(1);
  EXPECT_EQ(rig.ReadAll(), "x");
}

TEST(UartPaced, CharactersKeepShiftingWhileTheLineHoldsABreak) {
  UartRig rig(Paced());
  rig.SetDivisor(12);  // a frame is 1041.7 us
  rig.Out(reg::Data, 'a');
  rig.Advance(500);
  rig.Out(reg::LineControl, lcr::EightBits | lcr::Break);
  rig.Out(reg::LineControl, lcr::EightBits);
  rig.Step();  // the line is at break until 1541.7 us
  rig.Out(reg::Data, 'b');
  rig.Advance(600);  // 'a' has ended, under the line's break
  // The machine thread sleeps until the break ends; nothing is due before.
  const auto next = rig.uart->NextPumpIn().count();
  EXPECT_GT(next, 0);
  EXPECT_LE(next, 442);
  rig.Advance(next);
  rig.Advance(1100);
  const auto history = rig.line.FormatHistory();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_TRUE(history[0].format.breakOn);
  EXPECT_FALSE(history[1].format.breakOn);
  EXPECT_EQ(history[1].afterBytes, 0u);
  EXPECT_EQ(rig.line.Written(), "ab");
}

// A program that finds the transmitter long dry may catch up a little, so
// a late machine thread costs the line no rate, but not by the whole time
// it was late: a burst of that size would reach the caller at once.
TEST(UartPaced, AMachineTenMillisecondsLateCatchesUpAtMostAboutAMillisecond) {
  UartRig rig(Paced());
  rig.SetDivisor(1);  // 115200 8N1: 86.8 us a frame
  rig.Out(reg::Data, 'a');
  rig.pc.machine().AdvanceMicros(10'087);  // 'a' ended 10 ms ago, unseen
  rig.SendPolled(std::string(200, 'x'));
  rig.uart->OnIdle();
  rig.Step();  // the clock stands: only what has left reaches the line
  const std::string written = rig.line.Written();
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written[0], 'a');
  // 1 ms is 11.5 frames.
  EXPECT_GE(written.size() - 1, 10u);
  EXPECT_LE(written.size() - 1, 12u);
}

// A driver sending one byte per THR-empty interrupt, its routine run at
// each pump of a machine that wakes late by a varying amount.
std::string toSend;
std::size_t nextToSend = 0;

void SendNext() {
  while (!(IoIn(kBase + reg::IntId) & iir::NonePending)) {
    if (nextToSend < toSend.size()) IoOut(kBase + reg::Data, static_cast<std::uint8_t>(toSend[nextToSend++]));
  }
  IoOut(0x20, 0x20);
  IoOut(kBase + reg::IntEnable, 0);
  IoOut(kBase + reg::IntEnable, ier::ThrEmpty);
}

TEST(UartPaced, ALateMachineThreadCostsTheLineNoRate) {
  struct Case {
    std::uint8_t fcr;
    std::int64_t lateness[4];  // microseconds between pumps, in turn
  };
  // 115200 8N1: a frame is 86.8 us. Pumps never come on a character's end,
  // and some come several frames late.
  const Case cases[] = {
      {0x00, {30, 85, 60, 17}},
      {0x00, {80, 80, 80, 80}},
      {0x01, {86, 5, 70, 40}},
      {0x00, {300, 300, 300, 300}},
      {0x00, {20, 900, 40, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lateness[0]);
    UartRig rig(Paced());
    SetInterruptVector(kVector, SendNext);
    UartRig::UnmaskIrq();
    rig.SetDivisor(1);
    rig.Out(reg::IntId, c.fcr);
    rig.Out(reg::ModemControl, mcr::Out2);
    toSend = std::string(5000, 'r');
    nextToSend = 0;
    rig.Out(reg::IntEnable, ier::ThrEmpty);
    std::int64_t elapsed = 0;
    for (int i = 0; elapsed < 100'000; ++i) {
      const std::int64_t step = std::min<std::int64_t>(c.lateness[i % 4], 100'000 - elapsed);
      rig.Advance(step);
      elapsed += step;
    }
    rig.uart->OnIdle();
    rig.Step();
    // The first byte is written at the first pump; from then on one
    // character every 86.8 us.
    const std::size_t expected = static_cast<std::size_t>((100'000 - c.lateness[0]) * 1000 / 86'805);
    EXPECT_GE(rig.line.Written().size(), expected - 1);
    EXPECT_LE(rig.line.Written().size(), expected + 1);
  }
}

}  // namespace
}  // namespace uart_test
