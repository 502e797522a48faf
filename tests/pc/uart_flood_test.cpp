// A flood from the caller while the main line takes its own interrupts: one
// entry of the interrupt routine takes no more than the UART's line side
// held when it began, however fast the machine thread reads the line
// meanwhile, so the main line always gets the CPU back. Built for
// ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/cpu.h"
#include "platform/io.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart16550.h"
#include "tests/support/scripted_line.h"

namespace {

using namespace ns16550;

constexpr std::uint16_t kBase = 0x2F8;
constexpr int kIrq = 3;
constexpr std::uint8_t kVector = 0x0B;

// The routine's tally, touched only with interrupts disabled.
std::size_t largestEntry = 0;
std::size_t received = 0;

// Takes every received byte, one per pass of the IIR loop (the FIFO is
// off), as long as the UART has one.
void Interrupt() {
  std::size_t taken = 0;
  for (std::uint8_t id = IoIn(kBase + reg::IntId); !(id & iir::NonePending); id = IoIn(kBase + reg::IntId)) {
    if ((id & 0x06) == iir::RxData) {
      IoIn(kBase + reg::Data);
      ++taken;
    } else {
      IoIn(kBase + reg::LineStatus);
      IoIn(kBase + reg::ModemStatus);
    }
  }
  IoOut(0x20, 0x20);
  IoOut(kBase + reg::IntEnable, 0);
  IoOut(kBase + reg::IntEnable, ier::RxData);
  largestEntry = std::max(largestEntry, taken);
  received += taken;
}

TEST(UartFlood, OneHandlerEntryTakesAtMostWhatTheLineSideHeldWhenItBegan) {
  MachineConfig config;
  config.threaded = true;
  Machine machine(config);
  auto pair = MakeScriptedLine();
  ScriptedLine::Handle line = pair.handle;
  UartConfig uart;
  uart.base = kBase;
  uart.irq = kIrq;
  ASSERT_NE(InstallUart(machine, uart, std::move(pair.line)), nullptr);
  largestEntry = 0;
  received = 0;
  SetInterruptVector(kVector, Interrupt);
  IoOut(0x21, static_cast<std::uint8_t>(IoIn(0x21) & ~(1 << kIrq)));
  IoOut(kBase + reg::ModemControl, mcr::Out2);
  IoOut(kBase + reg::IntEnable, ier::RxData);
  machine.Start();

  // The caller sends as fast as the door takes it, a socket's readiness
  // waking the machine thread.
  std::atomic<bool> stop{false};
  std::thread caller([&] {
    const std::string chunk(64 * 1024, 'f');
    while (!stop.load()) {
      if (line.Pending() < 4 * chunk.size()) line.Feed(chunk);
      machine.KickMachineThread();
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });

  // The main line runs in short guarded scopes, taking its interrupts as
  // each ends, while the machine thread pumps the line beside it: 8 MB, or
  // what a slow machine takes in 5 s, but at least 256 KB: a loaded machine
  // gets up to a minute for those.
  constexpr std::size_t kFlood = 8 * 1024 * 1024;
  constexpr std::size_t kThrough = 256 * 1024;
  const auto start = std::chrono::steady_clock::now();
  const auto enough = start + std::chrono::seconds(5);
  const auto giveUp = start + std::chrono::seconds(60);
  std::size_t got = 0;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (got >= kFlood || now >= giveUp || (got >= kThrough && now >= enough)) break;
    InterruptGuard guard;
    got = received;
    // Long enough for the UART's request to come in meanwhile: it is then
    // taken here, as the guard ends.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    while (std::chrono::steady_clock::now() < until) {
    }
  }
  stop.store(true);
  caller.join();
  machine.Stop();
  EXPECT_GE(got, kThrough) << "the flood went through";
  // What the staging held at the entry, one read of the line racing its
  // start, and the receiver.
  EXPECT_LE(largestEntry, 2 * Uart16550::kStagingSize + 16);
}

}  // namespace
