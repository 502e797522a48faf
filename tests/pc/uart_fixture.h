#pragma once
// A manual machine with one UART on a scripted line, reached through the
// I/O ports as a program reaches it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/cpu.h"
#include "platform/io.h"
#include "platform/pc/uart16550.h"
#include "tests/support/manual_machine.h"
#include "tests/support/scripted_line.h"

namespace uart_test {

using namespace ns16550;

constexpr std::uint16_t kBase = 0x3F8;
constexpr std::uint8_t kIrq = 4;
constexpr std::uint8_t kVector = 0x0C;

inline UartConfig Config(UartChip chip = UartChip::Ns16550A, bool paced = false) {
  UartConfig config;
  config.base = kBase;
  config.irq = kIrq;
  config.chip = chip;
  config.paced = paced;
  return config;
}

class UartRig {
 public:
  explicit UartRig(const UartConfig& config = Config()) : UartRig(config, MakeScriptedLine()) {}

  std::uint8_t In(std::uint8_t offset) { return IoIn(static_cast<std::uint16_t>(kBase + offset)); }
  void Out(std::uint8_t offset, std::uint8_t value) { IoOut(static_cast<std::uint16_t>(kBase + offset), value); }

  void SetDivisor(std::uint16_t divisor, std::uint8_t lineControl = lcr::EightBits) {
    Out(reg::LineControl, lcr::Dlab);
    Out(reg::Data, static_cast<std::uint8_t>(divisor & 0xFF));
    Out(reg::IntEnable, static_cast<std::uint8_t>(divisor >> 8));
    Out(reg::LineControl, lineControl);
  }

  // THR written the way a polling program does: `burst` bytes (one, or a
  // FIFO's worth) each time THRE is set. Returns how many bytes the UART
  // took before THR stayed full.
  std::size_t SendPolled(const std::string& bytes, std::size_t burst = 1) {
    std::size_t sent = 0;
    while (sent < bytes.size() && (In(reg::LineStatus) & lsr::ThrEmpty)) {
      for (std::size_t i = 0; i < burst && sent < bytes.size(); ++i) {
        Out(reg::Data, static_cast<std::uint8_t>(bytes[sent++]));
      }
    }
    return sent;
  }

  // Everything the receiver holds now, read while DR is set.
  std::string ReadAll() {
    std::string got;
    while (In(reg::LineStatus) & lsr::DataReady) got += static_cast<char>(In(reg::Data));
    return got;
  }

  // The IRQ line on the 8259 opened, as a driver does.
  static void UnmaskIrq() { IoOut(0x21, static_cast<std::uint8_t>(IoIn(0x21) & ~(1 << kIrq))); }

  void Step(int times = 1) { pc.Step(times); }
  // Moves the devices' clock on and lets the machine pump once.
  void Advance(std::int64_t micros) {
    pc.machine().AdvanceMicros(micros);
    pc.Step();
  }

  ManualMachine pc;
  ScriptedLine::Handle line;
  Uart16550* uart = nullptr;

 private:
  UartRig(const UartConfig& config, ScriptedLinePair pair) : line(pair.handle) {
    uart = InstallUart(pc.machine(), config, std::move(pair.line));
    EXPECT_NE(uart, nullptr);
  }
};

}  // namespace uart_test
