#pragma once
// The CPU's interrupt flag and the interrupt vector table.

#include <cstdint>

#include "platform/pc/cpu_state.h"
#include "platform/pc/machine.h"

// Interrupts disabled for the guard's scope, nesting like pushf/cli ... popf:
// the destructor restores the previous state. A handler runs with interrupts
// disabled from entry to return, and main-line code in a guard never overlaps
// a handler. As STI does on a real CPU, the end of the outermost guard takes
// an interrupt that became pending meanwhile, on this thread, before the
// guard's scope is left.
//
// Inline: the UART driver takes a guard or two for every byte it sends.
class [[nodiscard]] InterruptGuard {
 public:
  InterruptGuard() : machine_(&CurrentMachine()), wasEnabled_(machine_->Cpu().DisableInterrupts()) {}
  ~InterruptGuard() {
    if (wasEnabled_) machine_->EnableInterrupts();
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  InterruptGuard(InterruptGuard&&) = delete;
  InterruptGuard& operator=(InterruptGuard&&) = delete;

 private:
  Machine* machine_;
  bool wasEnabled_;
};

// The interrupt flag as the calling code sees it: false inside a guard and
// inside an interrupt handler.
bool InterruptsEnabled();

// HLT: waits for the next interrupt, key or clock tick, at most one tick,
// and tells the devices the program is idle first (a line gathering output
// sends it). Returns at once when something happened since the last wait.
void HaltUntilInterrupt();

// InterruptHandler (platform/pc/cpu_state.h): a routine entered with
// interrupts disabled.
InterruptHandler GetInterruptVector(std::uint8_t vector);
void SetInterruptVector(std::uint8_t vector, InterruptHandler handler);
