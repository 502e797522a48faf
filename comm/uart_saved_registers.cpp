/*
 * Copies a UART's settings into a UartSavedState and writes them back: interrupt enables, modem
 * control, line control, divisor, a 16550A's FIFO state and the interrupt handler. The vector is
 * found by looking up the base address in portResourceTable, so a base not listed there leaves the
 * handler alone.
 */
#include "comm/uart_chip.h"
#include "comm/uart_registers.h"
#include "comm/uart_resources.h"
#include "platform/cpu.h"

namespace {
constexpr std::uint8_t kRestoredTrigger = 8;
}  // namespace

void UartSaveRegisters(std::uint16_t base, UartSavedState& state) {
  state.savedIer = UartRead(base, uartReg::Ier);
  state.savedMcr = UartRead(base, uartReg::Mcr);
  state.savedLcr = UartRead(base, uartReg::Lcr);
  {
    InterruptGuard guard;
    UartWrite(base, uartReg::Lcr, static_cast<std::uint8_t>(state.savedLcr | lcr::Dlab));
    state.savedDll = UartRead(base, uartReg::Dll);
    state.savedDlm = UartRead(base, uartReg::Dlm);
    UartWrite(base, uartReg::Lcr, state.savedLcr);
  }
  if (UartDetect(base, false) == UartType::Ns16550A) state.savedFifo = UartRead(base, uartReg::Iir);
  for (const PortResource& entry : portResourceTable) {
    if (entry.base == base) {
      state.savedHandler = GetInterruptVector(entry.vector);
      break;
    }
  }
}

void UartRestoreRegisters(std::uint16_t base, const UartSavedState& state) {
  UartWrite(base, uartReg::Ier, state.savedIer);
  UartWrite(base, uartReg::Mcr, state.savedMcr);
  {
    InterruptGuard guard;
    UartWrite(base, uartReg::Lcr, static_cast<std::uint8_t>(state.savedLcr | lcr::Dlab));
    UartWrite(base, uartReg::Dll, state.savedDll);
    UartWrite(base, uartReg::Dlm, state.savedDlm);
    UartWrite(base, uartReg::Lcr, state.savedLcr);
  }
  if (UartDetect(base, false) == UartType::Ns16550A) {
    // savedFifo is IIR as it was read: 0xC1 & 0xC0 gives 0xC0, so the FIFO was on. The chip does
    // not report its trigger level, hence the fixed one.
    const bool wasOn = (state.savedFifo & iir::FifoMask) == iir::FifoOn;
    UartSetFifo(base, wasOn, wasOn ? kRestoredTrigger : 0);
  }
  for (const PortResource& entry : portResourceTable) {
    if (entry.base == base) SetInterruptVector(entry.vector, state.savedHandler);
  }
}
