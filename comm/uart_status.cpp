/*
 * Reports a port's line and modem status and saves or restores its UART registers; a refused port
 * record leaves the UART untouched and gives status 0.
 */
#include "comm/uart_chip.h"
#include "comm/uart_driver.h"
#include "comm/uart_interrupt.h"
#include "comm/uart_refusals.h"
#include "comm/uart_registers.h"
#include "platform/cpu.h"

namespace uart {

void PortSaveState(PortRecord* port, UartSavedState& state) {
  if (RefuseNoPort(port)) return;
  UartSaveRegisters(port->base, state);
}

void PortRestoreState(PortRecord* port, const UartSavedState& state) {
  if (RefuseNoPort(port)) return;
  UartRestoreRegisters(port->base, state);
  InterruptGuard guard;
  port->lsrFlags = UartRead(port->base, uartReg::Lsr);
  port->msrShadow = UartRead(port->base, uartReg::Msr);
  // Reading RBR discards a waiting byte; reading IIR can clear a pending transmitter-empty
  // interrupt, so the call below comes after it.
  UartRead(port->base, uartReg::Rbr);
  UartRead(port->base, uartReg::Iir);
  UartServeLostThrEmpty(port);
}

std::uint8_t PortLineStatus(PortRecord* port) {
  if (RefuseNoPort(port)) return 0;
  InterruptGuard guard;
  port->lsrFlags = UartRead(port->base, uartReg::Lsr);
  return port->lsrFlags;
}

std::uint8_t PortModemStatus(PortRecord* port) {
  if (RefuseNoPort(port)) return 0;
  InterruptGuard guard;
  // The shadow is returned because reading MSR itself would clear its change bits.
  return port->msrShadow;
}

}  // namespace uart
