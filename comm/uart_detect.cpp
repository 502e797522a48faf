/*
 * Identifies a UART from its base address alone by writing to registers and looking at what reads
 * back, and switches its FIFO. UartDetect can run both presence tests first; then the scratch
 * register and, if that holds, the FIFO bits of IIR decide the kind. No function here uses a port
 * record or takes an interrupt guard itself.
 */
#include "comm/uart_chip.h"
#include "comm/uart_registers.h"

namespace {
constexpr std::uint8_t kScratchPattern = 0xF0;
}  // namespace

bool UartPresent(std::uint16_t base) {
  return (UartRead(base, uartReg::Ier) & ier::AlwaysZero) == 0 &&
         (UartRead(base, uartReg::Iir) & iir::AlwaysZero) == 0 &&
         (UartRead(base, uartReg::Mcr) & mcr::AlwaysZero) == 0;
}

bool UartIerWritable(std::uint16_t base) {
  const std::uint8_t kept = UartRead(base, uartReg::Ier);
  UartWrite(base, uartReg::Ier, 0);
  const bool writable = UartRead(base, uartReg::Ier) == 0;
  UartWrite(base, uartReg::Ier, kept);
  return writable;
}

UartType UartDetect(std::uint16_t base, bool testPresence) {
  if (testPresence && (!UartPresent(base) || !UartIerWritable(base))) return UartType::None;

  const std::uint8_t scratch = UartRead(base, uartReg::Scr);
  UartWrite(base, uartReg::Scr, kScratchPattern);
  if (UartRead(base, uartReg::Scr) != kScratchPattern) return UartType::Ins8250B;
  UartWrite(base, uartReg::Scr, scratch);

  // Enabling the FIFO is the only way to see whether there is one; a FIFO
  // that was on before stays on, at the trigger level just written.
  const std::uint8_t before = UartRead(base, uartReg::Iir);
  UartWrite(base, uartReg::Fcr, fcr::Enable | fcr::Trigger14);
  const std::uint8_t after = UartRead(base, uartReg::Iir);
  // Judged by the state read before the probe. The result below rests on `after`, read while the
  // FIFO was enabled, so switching it off here does not change it.
  if ((before & iir::FifoMask) != iir::FifoOn) {
    UartWrite(base, uartReg::Fcr, fcr::Enable);
    UartWrite(base, uartReg::Fcr, fcr::Off);
  }

  switch (after & iir::FifoMask) {
    case iir::FifoOn:
      return UartType::Ns16550A;
    case iir::FifoUnusable:
      return UartType::Ns16550;
    default:
      return UartType::Ns16450;
  }
}

void UartSetFifo(std::uint16_t base, bool enable, std::uint8_t trigger) {
  UartWrite(base, uartReg::Fcr, fcr::Enable);
  if (!enable) {
    UartWrite(base, uartReg::Fcr, fcr::Off);
    return;
  }
  // Levels at or above 14 keep this value. A trigger of 10 fails the tests against 4 and 8 but
  // passes the one against 14, so it gets level 8; 0 gets level 1.
  std::uint8_t level = fcr::Trigger14;
  if (trigger < 4) {
    level = fcr::Trigger1;
  } else if (trigger < 8) {
    level = fcr::Trigger4;
  } else if (trigger < 14) {
    level = fcr::Trigger8;
  }
  UartWrite(base, uartReg::Fcr, static_cast<std::uint8_t>(fcr::Enable | level));
}
