// The UART's line side against a scripted line: back-pressure from a full
// host, the rules that gather output into large writes, loopback cut off
// from the line, modem inputs, settings that follow the bytes sent before
// them, a break, and the bytes still held when the machine goes away.

#include <chrono>
#include <memory>
#include <string>

#include "tests/pc/uart_fixture.h"
#include "tests/support/slow_wire.h"

namespace uart_test {
namespace {

std::string Text(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 43);
  return s;
}

TEST(UartLine, AFullHostKeepsThrFullAndLosesNothing) {
  struct Case {
    std::uint8_t fcr;
    std::size_t burst;  // bytes the program writes for each THRE
  };
  const Case cases[] = {{0x00, 1}, {0x01, SerialFifo::kDepth}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.fcr));
    UartRig rig;
    rig.Out(reg::IntId, c.fcr);
    rig.line.SetRoom(0);
    const std::string text = Text(Uart16550::kGatherSize + 3000);
    // The line side's buffer fills, then THR (or the FIFO) holds the rest.
    std::size_t sent = rig.SendPolled(text, c.burst);
    EXPECT_EQ(sent, Uart16550::kGatherSize + c.burst);
    rig.Step(5);
    EXPECT_EQ(rig.In(reg::LineStatus) & (lsr::ThrEmpty | lsr::TxEmpty), 0);
    EXPECT_EQ(rig.line.Written(), "");

    rig.line.SetRoom(1000);  // some room: THR moves on, then it is full again
    rig.Step();
    EXPECT_EQ(rig.line.Written(), text.substr(0, 1000));
    EXPECT_TRUE(rig.In(reg::LineStatus) & lsr::ThrEmpty);
    sent += rig.SendPolled(text.substr(sent), c.burst);
    // Full again: the line side's buffer and some of the last burst.
    EXPECT_EQ(rig.In(reg::LineStatus) & lsr::ThrEmpty, 0);
    EXPECT_GT(sent - 1000, Uart16550::kGatherSize);
    EXPECT_LE(sent - 1000, Uart16550::kGatherSize + c.burst);

    rig.line.SetRoom(SIZE_MAX);
    rig.Step();
    sent += rig.SendPolled(text.substr(sent), c.burst);
    EXPECT_EQ(sent, text.size());
    rig.uart->OnIdle();
    rig.Step();
    EXPECT_EQ(rig.line.Written(), text);
  }
}

TEST(UartLine, AFullHostIsWaitedForByItsDescriptorNotByTheClock) {
  UartRig rig;
  rig.line.SetRoom(0);
  rig.SendPolled(Text(5000));
  rig.Step();
  // Nothing to do until the line is writable: no deadline to spin on.
  EXPECT_LT(rig.uart->NextPumpIn().count(), 0);
}

TEST(UartLine, OutputIsGatheredUntil4KbOrAMillisecondOrTheProgramIdles) {
  struct Case {
    const char* name;
    std::size_t bytes;
    std::int64_t waitMicros;  // before the first look
    bool idle;
    bool writtenAtFirst;
  };
  const Case cases[] = {
      {"a few bytes wait", 10, 0, false, false},
      {"just under 4 KB waits", 4095, 0, false, false},
      {"4 KB go at once", 4096, 0, false, true},
      {"0.999 ms is not yet", 10, 999, false, false},
      {"1 ms after the first byte", 10, 1000, false, true},
      {"the program goes idle", 10, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UartRig rig;
    const std::string text = Text(c.bytes);
    EXPECT_EQ(rig.SendPolled(text), text.size());
    if (c.idle) rig.uart->OnIdle();
    rig.pc.machine().AdvanceMicros(c.waitMicros);
    rig.Step();
    EXPECT_EQ(rig.line.Written(), c.writtenAtFirst ? text : "");
    EXPECT_EQ(rig.line.WriteCalls(), c.writtenAtFirst ? 1u : 0u);
    if (!c.writtenAtFirst) {
      EXPECT_LE(rig.uart->NextPumpIn().count(), 1000 - c.waitMicros);
      rig.Advance(1000 - c.waitMicros);
      EXPECT_EQ(rig.line.Written(), text);
      EXPECT_EQ(rig.line.WriteCalls(), 1u);
    }
  }
}

TEST(UartLine, AStreamLeavesInLargeWrites) {
  UartRig rig;
  const std::string text = Text(256 * 1024);
  std::size_t sent = 0;
  while (sent < text.size()) {
    sent += rig.SendPolled(text.substr(sent, 1500));
    rig.Step();
  }
  rig.uart->OnIdle();
  rig.Step();
  EXPECT_EQ(rig.line.Written(), text);
  EXPECT_LE(rig.line.WriteCalls(), text.size() / Uart16550::kFlushAtBytes + 1);
}

TEST(UartLine, AHungUpLineTakesEverythingSoTheProgramNeverStalls) {
  UartRig rig;
  rig.line.SetRoom(0);
  rig.SendPolled(Text(Uart16550::kGatherSize + 100));
  EXPECT_EQ(rig.In(reg::LineStatus) & lsr::ThrEmpty, 0);
  rig.line.HangUp();
  rig.Step();
  EXPECT_TRUE(rig.In(reg::LineStatus) & lsr::ThrEmpty);
  const std::string more = Text(100000);
  std::size_t sent = 0;
  for (int round = 0; round < 20 && sent < more.size(); ++round) {
    sent += rig.SendPolled(more.substr(sent));
    rig.Step();
  }
  EXPECT_EQ(sent, more.size());
  EXPECT_EQ(rig.In(reg::ModemStatus) & (msr::Dcd | msr::DeltaDcd), msr::DeltaDcd);
}

TEST(UartLine, LoopbackIsCutOffFromTheLine) {
  UartRig rig;
  rig.line.Feed("xy");
  rig.Out(reg::ModemControl, mcr::Loopback);
  rig.Step();
  EXPECT_EQ(rig.In(reg::LineStatus) & lsr::DataReady, 0);  // nothing read from the line
  EXPECT_EQ(rig.line.Pending(), 2u);
  rig.Out(reg::Data, 'L');
  EXPECT_EQ(rig.ReadAll(), "L");

  struct Case {
    std::uint8_t mcr;
    std::uint8_t inputs;  // MSR's upper half
  };
  const Case cases[] = {
      {mcr::Rts, msr::Cts},
      {mcr::Dtr, msr::Dsr},
      {mcr::Out1, msr::Ri},
      {mcr::Out2, msr::Dcd},
      {mcr::Dtr | mcr::Rts | mcr::Out1 | mcr::Out2, msr::Cts | msr::Dsr | msr::Ri | msr::Dcd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mcr));
    rig.Out(reg::ModemControl, mcr::Loopback | c.mcr);
    rig.line.SetInputs(ModemInputs{});  // the line's own lines do not show
    rig.Step();
    EXPECT_EQ(rig.In(reg::ModemStatus) & 0xF0, c.inputs);
    EXPECT_FALSE(rig.line.Dtr());
    EXPECT_FALSE(rig.line.Rts());
  }
  rig.uart->OnIdle();
  rig.Step();
  EXPECT_EQ(rig.line.Written(), "");

  rig.line.SetInputs(ModemInputs{true, true, true, false});
  rig.Out(reg::ModemControl, mcr::Dtr);
  rig.Step();
  EXPECT_EQ(rig.In(reg::ModemStatus) & 0xF0, msr::Dcd | msr::Dsr | msr::Cts);
  EXPECT_EQ(rig.ReadAll(), "xy");
  EXPECT_TRUE(rig.line.Dtr());
}

TEST(UartLine, ALineChangeFollowsTheBytesSentBeforeIt) {
  UartRig rig;
  rig.SendPolled("at 9600");
  rig.SetDivisor(3);
  rig.SendPolled("at 38400");
  rig.Step();
  const auto history = rig.line.FormatHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].format.divisor, 3);
  EXPECT_EQ(history[0].afterBytes, 7u);
  rig.uart->OnIdle();
  rig.Step();
  EXPECT_EQ(rig.line.Written(), "at 9600at 38400");
}

TEST(UartLine, ABreakReachesTheLineForAFrameHoweverShortTheProgramHeldIt) {
  UartRig rig;
  rig.SetDivisor(12);
  rig.SendPolled("before");
  // A driver's break: a zero character, break on, wait for TEMT, break off.
  rig.SendPolled(std::string(1, '\0'));
  rig.Out(reg::LineControl, lcr::EightBits | lcr::Break);
  EXPECT_TRUE(rig.In(reg::LineStatus) & lsr::TxEmpty);
  rig.Out(reg::LineControl, lcr::EightBits);
  rig.SendPolled("after");
  rig.Step();
  auto history = rig.line.FormatHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_TRUE(history[0].format.breakOn);
  EXPECT_EQ(history[0].afterBytes, 7u);
  rig.Advance(1000);  // under one frame at 9600 baud
  EXPECT_EQ(rig.line.FormatHistory().size(), 1u);
  EXPECT_EQ(rig.line.Written(), std::string("before") + '\0');
  rig.Advance(100);
  history = rig.line.FormatHistory();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_FALSE(history[1].format.breakOn);
  rig.uart->OnIdle();
  rig.Step();
  EXPECT_EQ(rig.line.Written(), std::string("before") + '\0' + "after");
}

TEST(UartLine, WhatIsStillHeldReachesTheLineWhenTheMachineGoesAway) {
  struct Case {
    bool paced;
    std::uint8_t fcr;
  };
  const Case cases[] = {{false, 0x00}, {true, 0x00}, {true, 0x01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.paced << " " << int(c.fcr));
    ScriptedLine::Handle line(nullptr);
    {
      auto rig = std::make_unique<UartRig>(Config(UartChip::Ns16550A, c.paced));
      line = rig->line;
      rig->Out(reg::IntId, c.fcr);
      for (char ch : std::string("goodbye")) rig->Out(reg::Data, static_cast<std::uint8_t>(ch));
      rig->Step();
      EXPECT_EQ(line.Written(), "");
    }
    EXPECT_EQ(line.Written(), c.fcr ? "goodbye" : c.paced ? "ge" : "goodbye");
  }
}

// A line that takes bytes before it shows itself writable, as a TCP socket
// with much queued does: what the UART still holds at the end reaches it
// all the same, as long as it keeps taking bytes.
TEST(UartLine, WhatIsStillHeldReachesALineThatTakesItBeforeItShowsWritable) {
  std::string written;
  const std::string text = Text(5000);
  {
    ManualMachine pc;
    Uart16550* uart =
        InstallUart(pc.machine(), Config(), std::make_unique<SlowWire>(written, std::chrono::milliseconds(300)));
    ASSERT_NE(uart, nullptr);
    IoOut(static_cast<std::uint16_t>(kBase + reg::IntId), 0x01);
    for (char ch : text) IoOut(kBase + reg::Data, static_cast<std::uint8_t>(ch));
    pc.Step();
    EXPECT_EQ(written, "");
  }
  EXPECT_EQ(written.size(), text.size());
  EXPECT_TRUE(written == text);
}

TEST(UartLine, ReceivedBytesArriveInOrderAsTheProgramReads) {
  UartRig rig;
  rig.line.Feed("hello, ");
  rig.Step();
  rig.line.Feed("world");
  EXPECT_EQ(rig.ReadAll(), "hello, ");
  rig.Step();
  EXPECT_EQ(rig.ReadAll(), "world");
  EXPECT_EQ(rig.In(reg::Data), 'd');  // RBR keeps the last character
}

}  // namespace
}  // namespace uart_test
