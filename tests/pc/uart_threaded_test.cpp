// The UART on a threaded machine: a driver-like interrupt routine feeds
// THR from a ring the main line fills under InterruptGuards and drains the
// receiver into a ring the main line empties, while the machine thread
// pumps the line. Every byte must arrive, in order, both ways. Built for
// ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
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

// The driver's state: plain on purpose, since only the CPU lock keeps the
// main line and the interrupt routine apart.
template <std::size_t N>
struct Ring {
  std::array<std::uint8_t, N> bytes{};
  std::size_t read = 0;
  std::size_t count = 0;
  bool Full() const { return count == bytes.size(); }
  void Push(std::uint8_t b) {
    bytes[(read + count) % bytes.size()] = b;
    ++count;
  }
  std::uint8_t Pop() {
    const std::uint8_t b = bytes[read];
    read = (read + 1) % bytes.size();
    --count;
    return b;
  }
};
Ring<1024> out;
Ring<128 * 1024> in;  // more than the caller sends: the main line may lag
bool txIdle = true;
std::size_t dropped = 0;

void StartTransmit() {
  IoOut(kBase + reg::IntEnable, ier::Implemented);
  txIdle = false;
  while (!(IoIn(kBase + reg::LineStatus) & lsr::ThrEmpty)) {
  }
  IoOut(kBase + reg::Data, out.Pop());
}

void Interrupt() {
  for (std::uint8_t id = IoIn(kBase + reg::IntId); !(id & iir::NonePending); id = IoIn(kBase + reg::IntId)) {
    switch (id & 0x06) {
      case iir::ThrEmpty:
        txIdle = true;
        if (out.count > 0) {
          StartTransmit();
        } else {
          IoOut(kBase + reg::IntEnable, ier::RxData | ier::LineStatus | ier::ModemStatus);
        }
        break;
      case iir::RxData:
        do {
          const std::uint8_t b = IoIn(kBase + reg::Data);
          if (in.Full()) {
            ++dropped;
            break;
          }
          in.Push(b);
        } while (IoIn(kBase + reg::LineStatus) & lsr::DataReady);
        break;
      case iir::LineStatus:
        IoIn(kBase + reg::LineStatus);
        break;
      default:
        IoIn(kBase + reg::ModemStatus);
    }
  }
  IoOut(0x20, 0x20);
  const std::uint8_t enabled = IoIn(kBase + reg::IntEnable);
  IoOut(kBase + reg::IntEnable, 0);
  IoOut(kBase + reg::IntEnable, enabled);
}

std::string Pattern(std::size_t n, std::size_t seed) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 31 + seed + i / 251) & 0xFF);
  return s;
}

bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A threaded machine with the UART at kBase wired to a scripted line; the
// machine thread starts when the test says.
struct ThreadedUart {
  ThreadedUart() : machine(Threaded()), line(nullptr) {
    auto pair = MakeScriptedLine();
    line = pair.handle;
    UartConfig uart;
    uart.base = kBase;
    uart.irq = kIrq;
    installed = InstallUart(machine, uart, std::move(pair.line)) != nullptr;
  }
  static MachineConfig Threaded() {
    MachineConfig config;
    config.threaded = true;
    return config;
  }
  Machine machine;
  ScriptedLine::Handle line;
  bool installed = false;
};

TEST(UartThreaded, EveryByteArrivesInOrderBothWays) {
  ThreadedUart rig;
  Machine& machine = rig.machine;
  ScriptedLine::Handle& line = rig.line;
  ASSERT_EQ(Machine::Current(), &machine);
  ASSERT_TRUE(rig.installed);
  out.read = out.count = 0;
  in.read = in.count = 0;
  txIdle = true;
  dropped = 0;
  SetInterruptVector(kVector, Interrupt);
  IoOut(0x21, static_cast<std::uint8_t>(IoIn(0x21) & ~(1 << kIrq)));
  IoOut(kBase + reg::IntId, 0xC1);
  IoOut(kBase + reg::ModemControl, mcr::Out2 | mcr::Dtr | mcr::Rts);
  IoOut(kBase + reg::IntEnable, ier::RxData | ier::LineStatus | ier::ModemStatus);
  machine.Start();

  const std::string toCaller = Pattern(200'000, 1);
  const std::string fromCaller = Pattern(100'000, 2);
  std::thread caller([&] {
    for (std::size_t at = 0; at < fromCaller.size(); at += 977) {
      line.Feed(std::string_view(fromCaller).substr(at, 977));
      machine.KickMachineThread();  // as a socket's readiness would
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });

  std::string received;
  auto drain = [&] {
    InterruptGuard guard;
    while (in.count > 0) received += static_cast<char>(in.Pop());
  };
  std::size_t sent = 0;
  while (sent < toCaller.size()) {
    {
      InterruptGuard guard;
      while (sent < toCaller.size() && !out.Full()) out.Push(static_cast<std::uint8_t>(toCaller[sent++]));
      if (txIdle) StartTransmit();
    }
    drain();
  }
  caller.join();
  EXPECT_TRUE(WaitFor([&] {
    drain();
    // A socket stays readable while it holds bytes: the scripted line has
    // no descriptor to say so.
    if (line.Pending() > 0) machine.KickMachineThread();
    return received.size() >= fromCaller.size();
  }));
  EXPECT_TRUE(WaitFor([&] { return line.Written().size() >= toCaller.size(); }));
  machine.Stop();
  EXPECT_EQ(dropped, 0u);
  EXPECT_EQ(received, fromCaller);
  EXPECT_EQ(line.Written(), toCaller);
}

// A main line that polls LSR with interrupts disabled, waiting for a full
// line to take its bytes, must see THR empty once the host line has room:
// the machine thread that hands the bytes over needs the UART's registers
// meanwhile.
TEST(UartThreaded, AGuardedWaitForThrSeesAFullLineDrain) {
  ThreadedUart rig;
  Machine& machine = rig.machine;
  ScriptedLine::Handle& line = rig.line;
  ASSERT_TRUE(rig.installed);
  line.SetRoom(0);
  machine.Start();

  // More than the UART gathers for its line: THR stays full.
  const std::string text = Pattern(Uart16550::kGatherSize + 100, 3);
  std::size_t sent = 0;
  ASSERT_TRUE(WaitFor([&] {
    while (sent < text.size() && (IoIn(kBase + reg::LineStatus) & lsr::ThrEmpty)) {
      IoOut(kBase + reg::Data, static_cast<std::uint8_t>(text[sent++]));
    }
    return !(IoIn(kBase + reg::LineStatus) & lsr::ThrEmpty);
  }));
  ASSERT_LT(sent, text.size());

  bool emptied = false;
  {
    InterruptGuard guard;
    line.SetRoom(SIZE_MAX);
    machine.KickMachineThread();  // as the socket turning writable would
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!emptied && std::chrono::steady_clock::now() < deadline) {
      emptied = (IoIn(kBase + reg::LineStatus) & lsr::ThrEmpty) != 0;
    }
  }
  EXPECT_TRUE(emptied);
  while (sent < text.size()) {
    if (IoIn(kBase + reg::LineStatus) & lsr::ThrEmpty) IoOut(kBase + reg::Data, static_cast<std::uint8_t>(text[sent++]));
  }
  EXPECT_TRUE(WaitFor([&] { return line.Written().size() >= text.size(); }));
  machine.Stop();
  EXPECT_EQ(line.Written(), text);
}

}  // namespace
