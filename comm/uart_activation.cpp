#include "comm/uart_driver.h"
#include "comm/uart_interrupt.h"
#include "comm/uart_refusals.h"
#include "comm/uart_registers.h"
#include "comm/uart_resources.h"
#include "platform/cpu.h"

namespace {

// The IRQ's controller mask register and its bit there.
struct IrqMask {
  std::uint16_t maskPort;
  std::uint8_t bit;
};

IrqMask MaskOf(std::uint8_t irq) {
  if (irq < pic::LinesPerController) return {pic::MasterMask, static_cast<std::uint8_t>(1u << irq)};
  return {pic::SecondMask, static_cast<std::uint8_t>(1u << (irq - pic::LinesPerController))};
}

// Reading them clears what the UART has latched: line errors, modem status
// changes, a received byte, a THR-empty report.
void ClearPending(PortRecord* port, bool keep) {
  const std::uint8_t status = UartRead(port->base, uartReg::Lsr);
  const std::uint8_t modem = UartRead(port->base, uartReg::Msr);
  if (keep) {
    port->lsrFlags = status;
    port->msrShadow = modem;
  }
  UartRead(port->base, uartReg::Rbr);
  UartRead(port->base, uartReg::Iir);
}

// An IRQ line the controllers do not have is refused before anything is
// touched. PortSetResources never stores one; a record changed by hand may
// hold one, or a port index the resource table does not have.
bool RefuseBadIrq(std::uint8_t irq) {
  if (irq < pic::Lines) return false;
  commError = commCode::NoUart;
  return true;
}

}  // namespace

namespace uart {

void PortActivate(PortRecord* port, bool installVector) {
  if (RefuseNoPort(port)) return;
  InterruptGuard guard;
  const std::uint8_t irq = port->portIndex < kPortIndexes ? portResourceTable[port->portIndex].irq : pic::Lines;
  if (RefuseBadIrq(irq)) return;
  port->ierValue = ier::Idle;
  UartWrite(port->base, uartReg::Ier, 0);
  UartWrite(port->base, uartReg::Ier, port->ierValue);
  ClearPending(port, true);
  port->irq = irq;

  const IrqMask mask = MaskOf(port->irq);
  if (port->irq < pic::LinesPerController) {
    port->options &= static_cast<std::uint16_t>(~portOption::SecondPic);
  } else {
    port->options |= portOption::SecondPic;
  }
  if (installVector) SetInterruptVector(port->vector, UartEntryPoint(port->entryPoint));
  IoOut(mask.maskPort, static_cast<std::uint8_t>(IoIn(mask.maskPort) & ~mask.bit));
  if (port->irq >= pic::LinesPerController) {
    IoOut(pic::MasterMask, static_cast<std::uint8_t>(IoIn(pic::MasterMask) & ~pic::CascadeLine));
  }

  port->mcrShadow = static_cast<std::uint8_t>(UartRead(port->base, uartReg::Mcr) | mcrBit::Out2);
  UartWrite(port->base, uartReg::Mcr, port->mcrShadow);
  port->txIdle = 1;
  port->txActive = 0;
}

void PortDeactivate(PortRecord* port, bool restoreVector) {
  if (RefuseNoPort(port)) return;
  InterruptGuard guard;
  if (RefuseBadIrq(port->irq)) return;
  port->mcrShadow &= static_cast<std::uint8_t>(~mcrBit::Out2);
  UartWrite(port->base, uartReg::Mcr, port->mcrShadow);
  UartWrite(port->base, uartReg::Ier, 0);
  ClearPending(port, false);
  // The cascade stays open: other devices on the second controller use it.
  // On an AT, IRQ 2 is the cascade itself (the card's IRQ 2 arrives as
  // IRQ 9), so a port on IRQ 2 leaves its mask bit alone too.
  const IrqMask mask = MaskOf(port->irq);
  const bool cascade = mask.maskPort == pic::MasterMask && mask.bit == pic::CascadeLine;
  if (!cascade) IoOut(mask.maskPort, static_cast<std::uint8_t>(IoIn(mask.maskPort) | mask.bit));
  if (restoreVector) SetInterruptVector(port->vector, port->savedState.savedHandler);
}

void PortSetResources(std::uint8_t index, std::uint16_t base, std::uint8_t irq, std::uint8_t vector) {
  commError = commCode::None;
  if (index >= kPortIndexes) {
    commError = commCode::NoUart;
    return;
  }
  // Each value is taken on its own: an IRQ the controllers do not have is
  // refused without losing the base and vector given with it.
  PortResource& entry = portResourceTable[index];
  if (base != 0) entry.base = base;
  if (vector != 0) entry.vector = vector;
  if (irq >= pic::Lines) {
    commError = commCode::NoUart;
  } else if (irq != 0) {
    entry.irq = irq;
  }
}

}  // namespace uart
