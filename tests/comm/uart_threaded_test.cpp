// A whole exchange on a threaded machine: the caller sends and receives at
// the same time, the handler runs on the machine thread (bytes arriving,
// THR emptied by the line side) and on the main thread (at a guard's end).
// Built for ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

// Which threads the port's handler ran on.
struct ThreadsSeen {
  static inline InterruptHandler inner = nullptr;
  static inline std::thread::id mainThread;
  static inline std::atomic<int> onMain{0};
  static inline std::atomic<int> elsewhere{0};
  static void Handler() {
    (std::this_thread::get_id() == mainThread ? onMain : elsewhere).fetch_add(1);
    inner();
  }
  static void Wrap(std::uint8_t vector) {
    mainThread = std::this_thread::get_id();
    inner = GetInterruptVector(vector);
    SetInterruptVector(vector, Handler);
  }
};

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
  // The caller stops while RTS is down. RTS reaches the line a little
  // late, so the caller also keeps no more than a window of bytes on their
  // way: nothing is lost to a full buffer however slowly either side runs.
  uart::PortSetHardwareFlow(port, true, 300, 100, 0x02);
  ASSERT_EQ(commError, 0);

  const std::string toCaller = Pattern(20000, 1);
  const std::string fromCaller = Pattern(20000, 2);
  ThreadsSeen::Wrap(0x0C);
  const Clock::time_point deadline = Clock::now() + kDeadline;
  std::atomic<std::size_t> receivedCount{0};

  std::thread caller([&] {
    constexpr std::size_t kChunk = 64;
    constexpr std::size_t kWindow = 600;
    for (std::size_t at = 0; at < fromCaller.size() && Clock::now() < deadline;) {
      if (line.Rts() && at - receivedCount.load() + kChunk <= kWindow) {
        line.Feed(std::string_view(fromCaller).substr(at, kChunk));
        at += kChunk;
      }
      machine.KickMachineThread();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });

  std::string received;
  std::size_t sent = 0;
  std::vector<std::uint16_t> errors;
  while ((received.size() < fromCaller.size() || sent < toCaller.size()) && Clock::now() < deadline) {
    while (uart::PortCharReady(port)) {
      std::uint8_t c = 0;
      uart::PortReceive(port, c);
      if (commError != 0) errors.push_back(commError);
      received.push_back(static_cast<char>(c));
      receivedCount.store(received.size());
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

  EXPECT_TRUE(errors.empty()) << errors.size() << " errors, the first " << errors.front();
  EXPECT_EQ(received.size(), fromCaller.size());
  EXPECT_TRUE(received == fromCaller) << "bytes from the caller lost or out of order";
  EXPECT_EQ(line.Written().size(), toCaller.size());
  EXPECT_TRUE(line.Written() == toCaller) << "bytes to the caller lost or out of order";
  EXPECT_EQ(port->overflowCount, 0);
  EXPECT_GT(ThreadsSeen::onMain.load(), 0);
  EXPECT_GT(ThreadsSeen::elsewhere.load(), 0);

  uart::PortClose(port);
  machine.Stop();
  PortLayerExit();
  SetExitProc(savedExit);
}

}  // namespace
