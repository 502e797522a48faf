#pragma once
// Busy-waits on the UART's line status, always bounded: a UART that never
// reports what is waited for must not hang the program. Run with interrupts
// disabled. The line errors the reads clear in the UART are kept in the
// port's lsrFlags, so none goes unreported.

#include <cstdint>

#include "comm/port_record.h"
#include "comm/uart_registers.h"

// One read of LSR: whether all of `bits` are set. Inline: the start of every
// byte sent asks once.
inline bool UartLsrHas(PortRecord* port, std::uint8_t bits) {
  const std::uint8_t status = UartRead(port->base, uartReg::Lsr);
  port->lsrFlags |= static_cast<std::uint8_t>(status & lsr::ErrorBits);
  return (status & bits) == bits;
}

// Reads LSR until all of `bits` are set, at most `reads` times; whether
// they came.
bool UartWaitForLsr(PortRecord* port, std::uint8_t bits, std::uint32_t reads);

// The same, for as long as a character may take to leave at the slowest
// speed the driver sets: THRE and TEMT while sending.
bool UartWaitForSending(PortRecord* port, std::uint8_t bits);
