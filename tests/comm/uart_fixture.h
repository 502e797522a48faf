#pragma once
// The UART driver on a manual-mode machine: emulated UARTs wired to scripted
// lines, the driver installed as at start-up, and ways to look at what a
// user of the hardware sees (registers, controller masks, interrupt
// entries, the bytes on the line).

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "comm/port_layer.h"
#include "comm/uart_driver.h"
#include "platform/bios.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/io.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/pic8259.h"
#include "platform/pc/uart16550.h"
#include "tests/support/manual_machine.h"
#include "tests/support/scripted_line.h"

namespace uartTest {

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint16_t kCom2 = 0x2F8;
constexpr std::uint8_t kCom1Vector = 0x0C;

// Register offsets and the bits the tests look at, as the data sheet has
// them (the driver's own names are not used, so a wrong one shows).
namespace reg {
constexpr std::uint8_t Data = 0, Ier = 1, Iir = 2, Fcr = 2, Lcr = 3, Mcr = 4, Lsr = 5, Msr = 6, Scr = 7;
}
constexpr std::uint8_t kDlab = 0x80;
constexpr std::uint8_t kOut2 = 0x08;
constexpr std::uint8_t kLoopback = 0x10;

// Counts the entries into the handler of a vector, then runs it.
struct EntryCounter {
  static inline InterruptHandler inner = nullptr;
  static inline int entries = 0;
  static void Handler() {
    ++entries;
    if (inner) inner();
  }
  static void Wrap(std::uint8_t vector) {
    inner = GetInterruptVector(vector);
    entries = 0;
    SetInterruptVector(vector, Handler);
  }
};

// Stands on the controllers' ports in front of the controllers and records
// every write to them, in order.
class PicRecorder : public IoDevice {
 public:
  explicit PicRecorder(Machine& machine) : machine_(machine) {
    machine_.Io().Unregister(&machine_.Pic());
    machine_.Io().Register(picPort::MasterCommand, picPort::MasterData, this);
    machine_.Io().Register(picPort::SlaveCommand, picPort::SlaveData, this);
  }
  ~PicRecorder() override {
    machine_.Io().Unregister(this);
    machine_.Pic().Attach(machine_.Io());
  }
  std::uint8_t IoRead(std::uint16_t port) override { return machine_.Pic().IoRead(port); }
  void IoWrite(std::uint16_t port, std::uint8_t value) override {
    writes.emplace_back(port, value);
    machine_.Pic().IoWrite(port, value);
  }
  // The writes to the command ports (EOIs), leaving out the masks.
  std::vector<std::pair<std::uint16_t, std::uint8_t>> Commands() const {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> commands;
    for (const auto& w : writes) {
      if (w.first == picPort::MasterCommand || w.first == picPort::SlaveCommand) commands.push_back(w);
    }
    return commands;
  }
  std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;

 private:
  Machine& machine_;
};

class UartDriverTest : public testing::Test {
 protected:
  UartDriverTest() { NewMachine({}); }

  void SetUp() override {
    savedExit = ExitProc();
    PortLayerInit();
    UartDriverInit();
    TickTimerInit();
  }

  void TearDown() override {
    if (ExitProc() == PortLayerExit) PortLayerExit();
    SetExitProc(savedExit);
  }

  // A fresh machine with no UART; ports left open on the old one are
  // forgotten with it.
  void NewMachine(MachineConfig config) {
    portRegistry.fill(nullptr);
    holder.reset();
    holder.emplace(config);
  }

  Machine& machine() { return holder->machine(); }
  void Step(int times = 1) { holder->Step(times); }
  // Steps with time passing: four character times at 9600 baud, so a FIFO
  // below its trigger level times out and gathered output reaches the line.
  void Pass() {
    machine().AdvanceMicros(5000);
    Step();
  }
  // What reached the caller since last asked.
  std::string Sent(ScriptedLine::Handle& line) {
    for (int i = 0; i < 3; ++i) Pass();
    return line.TakeWritten();
  }

  // A UART at `base` on IRQ `irq` whose line the test drives.
  // Paced, it sends one character time per byte of the machine's clock.
  ScriptedLine::Handle AddUart(std::uint16_t base = kCom1, std::uint8_t irq = 4,
                               UartChip chip = UartChip::Ns16550A, bool paced = false) {
    ScriptedLinePair pair = MakeScriptedLine();
    ScriptedLine::Handle handle = pair.handle;
    EXPECT_NE(InstallUart(machine(), UartConfig{base, irq, chip, paced}, std::move(pair.line)), nullptr);
    Step();  // the UART hears the line's modem inputs
    return handle;
  }

  static std::uint8_t Reg(std::uint16_t base, std::uint8_t offset) {
    return IoIn(static_cast<std::uint16_t>(base + offset));
  }
  static void SetReg(std::uint16_t base, std::uint8_t offset, std::uint8_t value) {
    IoOut(static_cast<std::uint16_t>(base + offset), value);
  }
  static std::uint16_t Divisor(std::uint16_t base) {
    InterruptGuard guard;
    const std::uint8_t lcr = Reg(base, reg::Lcr);
    SetReg(base, reg::Lcr, static_cast<std::uint8_t>(lcr | kDlab));
    const std::uint16_t divisor = static_cast<std::uint16_t>(Reg(base, 1) << 8 | Reg(base, 0));
    SetReg(base, reg::Lcr, lcr);
    return divisor;
  }
  static void SetDivisor(std::uint16_t base, std::uint16_t divisor) {
    InterruptGuard guard;
    const std::uint8_t lcr = Reg(base, reg::Lcr);
    SetReg(base, reg::Lcr, static_cast<std::uint8_t>(lcr | kDlab));
    SetReg(base, 0, static_cast<std::uint8_t>(divisor));
    SetReg(base, 1, static_cast<std::uint8_t>(divisor >> 8));
    SetReg(base, reg::Lcr, lcr);
  }

  // Opens index 0 (COM1) and expects it to succeed.
  PortRecord* OpenCom1(std::uint16_t inSize = 1000, std::uint16_t outSize = 1000) {
    PortRecord* port = nullptr;
    uart::PortOpen(port, 0, inSize, outSize);
    EXPECT_EQ(commError, 0);
    EXPECT_NE(port, nullptr);
    return port;
  }

  // Everything the caller has sent so far, taken out of the receive buffer.
  static std::string ReceiveAll(PortRecord* port) {
    std::string got;
    while (uart::PortCharReady(port)) {
      std::uint8_t c = 0;
      uart::PortReceive(port, c);
      got.push_back(static_cast<char>(c));
    }
    return got;
  }

  static std::string Pattern(std::size_t n, std::size_t seed = 0) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>('a' + (i + seed) % 26));
    return bytes;
  }

  std::optional<ManualMachine> holder;
  ExitProcedure savedExit = nullptr;
};

}  // namespace uartTest
