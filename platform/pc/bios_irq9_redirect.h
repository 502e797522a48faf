#pragma once
// The AT BIOS's handler for IRQ 9. On the AT bus the pin that was IRQ 2 on
// the PC reaches the second controller's IR1 (IRQ 9, vector 71h); the BIOS
// leaves that line open and hands each of its interrupts on to vector 0Ah,
// so a card and a program set up for IRQ 2 work unchanged.

#include <cstdint>

constexpr std::uint8_t kIrq9Vector = 0x71;
constexpr std::uint8_t kIrq2Vector = 0x0A;

// Ends the interrupt at the second controller and runs vector 0Ah's
// handler, which ends it at the first as an IRQ 2 handler does; with none
// there, it ends it at the first itself. Installed at vector 71h when the
// machine powers on.
void BiosIrq9Redirect();
