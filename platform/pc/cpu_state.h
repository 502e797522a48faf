#pragma once
// The CPU's interrupt flag and its 256-entry vector table.
//
// "Interrupts disabled" is holding the CPU lock: main-line code does so in an
// InterruptGuard, and whichever thread runs a handler holds it from entry to
// return, so the two never overlap. Disabling nests (pushf/cli ... popf):
// only the outermost level takes and releases the lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

// An interrupt service routine: entered with interrupts disabled.
using InterruptHandler = void (*)();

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

// Interrupts disabled on `cpu` for the scope, restoring the previous state.
// The machine's own form of the platform's InterruptGuard: it takes no
// pending interrupt when it ends, since its users (the interrupt dispatch)
// deliver them themselves.
class [[nodiscard]] CpuLockScope {
 public:
  explicit CpuLockScope(CpuState& cpu) : cpu_(cpu), tookLock_(cpu.DisableInterrupts()) {}
  ~CpuLockScope() {
    if (tookLock_) cpu_.EnableInterrupts();
  }
  CpuLockScope(const CpuLockScope&) = delete;
  CpuLockScope& operator=(const CpuLockScope&) = delete;
  CpuLockScope(CpuLockScope&&) = delete;
  CpuLockScope& operator=(CpuLockScope&&) = delete;

  // False when this thread had interrupts disabled already.
  bool TookLock() const { return tookLock_; }

 private:
  CpuState& cpu_;
  bool tookLock_;
};
