#pragma once
// The CPU's interrupt flag and its 256-entry vector table.
//
// "Interrupts disabled" is holding the CPU lock: main-line code does so in an
// InterruptGuard, and the machine thread holds it for the whole time it runs
// a handler, so the two never overlap. Disabling nests (pushf/cli ... popf):
// only the outermost level takes and releases the lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/cpu.h"

class CpuState {
 public:
  CpuState();

  // cli: returns whether interrupts were enabled before (the flag popf will
  // restore).
  bool DisableInterrupts();
  // popf of a flag that had interrupts enabled.
  void EnableInterrupts();
  // The interrupt flag as the calling thread sees it.
  bool InterruptsEnabled() const;

  InterruptHandler Vector(std::uint8_t vector) const;
  void SetVector(std::uint8_t vector, InterruptHandler handler);

 private:
  std::mutex lock_;
  std::array<std::atomic<InterruptHandler>, 256> vectors_;
};
