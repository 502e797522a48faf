// The UART on a threaded machine: a driver-like interrupt routine feeds
// THR from a ring the main line fills under InterruptGuards and drains the
// receiver into a ring the main line empties, while the machine thread
// pumps the line. Every byte must arrive, in order, both ways. Built for
// ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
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

// What an IER write that enables the THR-empty interrupt asks for, with the
// line empty: one request, served once. The write is made by the main line
// outside a guard (the machine thread takes the interrupt), inside one (the
// guard's end takes it on the main line), or with the line masked at the
// 8259 and unmasked outside a guard. In the first half a caller's bytes
// raise the same line from the machine thread's pump meanwhile; the second
// half is quiet, so no other wake-up of the machine thread hides one that
// went missing. A request lost on the way hangs the wait; one served twice
// shows in the count.
// Atomic: the main line waits for them outside a guard, whose end would
// take the request itself.
std::atomic<std::size_t> thrEmptyServed{0};
std::atomic<std::size_t> bytesTaken{0};

void ServeThrEmptyOnce() {
  for (std::uint8_t id = IoIn(kBase + reg::IntId); !(id & iir::NonePending); id = IoIn(kBase + reg::IntId)) {
    if ((id & 0x06) == iir::ThrEmpty) {
      // Counted once it is off again: the main line's next write must find
      // it off to ask for another.
      IoOut(kBase + reg::IntEnable, ier::RxData);
      thrEmptyServed.fetch_add(1);
    } else if ((id & 0x06) == iir::RxData) {
      while (IoIn(kBase + reg::LineStatus) & lsr::DataReady) {
        IoIn(kBase + reg::Data);
        bytesTaken.fetch_add(1);
      }
    } else {
      IoIn(kBase + reg::LineStatus);
      IoIn(kBase + reg::ModemStatus);
    }
  }
  IoOut(0x20, 0x20);
}

TEST(UartThreaded, EachThrEmptyRequestIsServedOnceWhicheverThreadTakesIt) {
  ThreadedUart rig;
  Machine& machine = rig.machine;
  ScriptedLine::Handle& line = rig.line;
  ASSERT_TRUE(rig.installed);
  thrEmptyServed.store(0);
  bytesTaken.store(0);
  SetInterruptVector(kVector, ServeThrEmptyOnce);
  const std::uint8_t unmasked = static_cast<std::uint8_t>(IoIn(0x21) & ~(1 << kIrq));
  IoOut(0x21, unmasked);
  IoOut(kBase + reg::ModemControl, mcr::Out2 | mcr::Dtr | mcr::Rts);
  IoOut(kBase + reg::IntEnable, ier::RxData);
  machine.Start();

  const std::string fromCaller = Pattern(50'000, 4);
  std::thread caller([&] {
    for (std::size_t at = 0; at < fromCaller.size(); at += 97) {
      line.Feed(std::string_view(fromCaller).substr(at, 97));
      machine.KickMachineThread();  // as a socket's readiness would
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  constexpr std::size_t kRequests = 30000;
  std::size_t lostAt = kRequests;
  std::size_t extra = 0;
  for (std::size_t i = 0; i < kRequests && lostAt == kRequests && extra == 0; ++i) {
    if (i == kRequests / 2) caller.join();
    switch (i % 3) {
      case 0:
        IoOut(kBase + reg::IntEnable, ier::RxData | ier::ThrEmpty);
        break;
      case 1: {
        InterruptGuard guard;
        IoOut(kBase + reg::IntEnable, ier::RxData | ier::ThrEmpty);
        break;
      }
      default:
        IoOut(0x21, static_cast<std::uint8_t>(unmasked | (1 << kIrq)));
        IoOut(kBase + reg::IntEnable, ier::RxData | ier::ThrEmpty);
        // In the quiet half the machine thread has gone back to sleep by
        // the unmask, which alone must wake it.
        if (i >= kRequests / 2) std::this_thread::sleep_for(std::chrono::microseconds(50));
        IoOut(0x21, unmasked);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (thrEmptyServed.load() <= i && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    const std::size_t served = thrEmptyServed.load();
    if (served <= i) lostAt = i;
    if (served > i + 1) extra = served - (i + 1);
  }
  if (caller.joinable()) caller.join();
  EXPECT_EQ(lostAt, kRequests) << "request " << lostAt << " was never served";
  EXPECT_EQ(extra, 0u) << "a request was served twice";
  EXPECT_TRUE(WaitFor([&] {
    if (line.Pending() > 0) machine.KickMachineThread();
    return bytesTaken.load() >= fromCaller.size();
  }));
  machine.Stop();
  EXPECT_EQ(bytesTaken.load(), fromCaller.size());
}

// A caller who reset the connection is found by the write that hands it the
// program's bytes, before any read has seen the end: a hung-up line has
// nothing left to wake the machine thread with, so the carrier's drop must
// come from that pump, or a door idle at its prompt never hears of it.
TEST(UartThreaded, AHangUpFoundByAWriteDropsTheCarrier) {
  ThreadedUart rig;
  Machine& machine = rig.machine;
  ASSERT_TRUE(rig.installed);
  machine.Start();
  ASSERT_TRUE(IoIn(kBase + reg::ModemStatus) & msr::Dcd);
  rig.line.ResetOnNextWrite();
  IoOut(kBase + reg::Data, 'x');
  EXPECT_TRUE(WaitFor([] { return !(IoIn(kBase + reg::ModemStatus) & msr::Dcd); }));
  machine.Stop();
}

}  // namespace
