// A whole exchange on a threaded machine: the caller sends and receives at
// the same time, the handler runs on the machine thread (bytes arriving,
// THR emptied by the line side) and on the main thread (at a guard's end).
// Built for ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "comm/port_layer.h"
#include "comm/uart_driver.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/io.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart16550.h"
#include "tests/support/scripted_line.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(20);

std::string Pattern(std::size_t n, std::size_t seed) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(' ' + (i * 7 + seed) % 95));
  return bytes;
}

TEST(UartThreaded, SendAndReceiveAtOnceWithTheHandlerOnBothThreads) {
  MachineConfig config;
  config.threaded = true;
  Machine machine(config);
  ASSERT_EQ(Machine::Current(), &machine);
  ScriptedLinePair pair = MakeScriptedLine();
  ScriptedLine::Handle line = pair.handle;
  ASSERT_NE(InstallUart(machine, UartConfig{0x3F8, 4, UartChip::Ns16550A, false}, std::move(pair.line)), nullptr);
  const ExitProcedure savedExit = ExitProc();
  PortLayerInit();
  UartDriverInit();
  TickTimerInit();
  machine.Start();

  IoOut(0x3FA, 0xC1);  // FIFO on, as a setup program leaves it
  PortRecord* port = nullptr;
  uart::PortOpen(port, 0, 1000, 1000);
  ASSERT_EQ(commError, 0);
  uart::PortSetLine(port, 115200, 0, 8, 1);
  uart::PortSetModemLines(port, true, true);
  // The caller stops while RTS is down, so nothing is lost to a full buffer.
  uart::PortSetHardwareFlow(port, true, 500, 100, 0x02);
  ASSERT_EQ(commError, 0);

  const std::string toCaller = Pattern(60000, 1);
  const std::string fromCaller = Pattern(60000, 2);
  const Clock::time_point deadline = Clock::now() + kDeadline;

  std::thread caller([&] {
    constexpr std::size_t kChunk = 64;
    for (std::size_t at = 0; at < fromCaller.size() && Clock::now() < deadline;) {
      if (line.Rts() && line.Pending() == 0) {
        line.Feed(std::string_view(fromCaller).substr(at, kChunk));
        at += kChunk;
      }
      machine.KickMachineThread();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });

  std::string received;
  std::size_t sent = 0;
  while ((received.size() < fromCaller.size() || sent < toCaller.size()) && Clock::now() < deadline) {
    while (uart::PortCharReady(port)) {
      std::uint8_t c = 0;
      uart::PortReceive(port, c);
      ASSERT_EQ(commError, 0);
      received.push_back(static_cast<char>(c));
    }
    while (sent < toCaller.size() && PortOutputFree(port) > 0) {
      uart::PortSend(port, static_cast<std::uint8_t>(toCaller[sent++]));
    }
    HaltUntilInterrupt();
  }
  caller.join();
  PortDrain(port, 100);
  EXPECT_EQ(commError, 0);
  while (line.Written().size() < toCaller.size() && Clock::now() < deadline) {
    machine.KickMachineThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  EXPECT_EQ(received.size(), fromCaller.size());
  EXPECT_TRUE(received == fromCaller) << "bytes from the caller lost or out of order";
  EXPECT_EQ(line.Written().size(), toCaller.size());
  EXPECT_TRUE(line.Written() == toCaller) << "bytes to the caller lost or out of order";
  EXPECT_EQ(port->overflowCount, 0);

  uart::PortClose(port);
  machine.Stop();
  PortLayerExit();
  SetExitProc(savedExit);
}

}  // namespace
