#pragma once
// The CPU's interrupt flag and the interrupt vector table.

#include <cstdint>

class CpuState;

// Interrupts disabled for the guard's scope, nesting like pushf/cli ... popf:
// the destructor restores the previous state. A handler runs with interrupts
// disabled from entry to return, and main-line code in a guard never overlaps
// a handler.
class [[nodiscard]] InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  InterruptGuard(InterruptGuard&&) = delete;
  InterruptGuard& operator=(InterruptGuard&&) = delete;

 private:
  CpuState* cpu_;
  bool wasEnabled_;
};

// The interrupt flag as the calling code sees it: false inside a guard and
// inside an interrupt handler.
bool InterruptsEnabled();

using InterruptHandler = void (*)();

InterruptHandler GetInterruptVector(std::uint8_t vector);
void SetInterruptVector(std::uint8_t vector, InterruptHandler handler);
