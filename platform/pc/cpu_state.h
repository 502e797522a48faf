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

// An interrupt service routine: entered with interrupts disabled.
using InterruptHandler = void (*)();

// The CPU lock. Held across whole guarded scopes and handlers, so a thread
// that cannot have it sleeps. Its operations are sequentially consistent:
// the machine thread leaves a request to the lock's holder when it cannot
// take the lock, and the holder looks for requests once it has let go, so
// one of the two always sees the other.
class CpuLock {
 public:
  void lock() {
    if (!try_lock()) LockContended();
  }
  bool try_lock() {
    int expected = kFree;
    return state_.compare_exchange_strong(expected, kHeld);
  }
  void unlock() {
    if (state_.exchange(kFree) == kHeldWithWaiters) state_.notify_one();
  }

 private:
  static constexpr int kFree = 0;
  static constexpr int kHeld = 1;
  static constexpr int kHeldWithWaiters = 2;
  void LockContended();

  std::atomic<int> state_{kFree};
};

class CpuState {
 public:
  CpuState();

  // cli: returns whether interrupts were enabled before (the flag popf will
  // restore).
  bool DisableInterrupts();
  // cli unless another thread has interrupts disabled: true when this call
  // took the lock.
  bool TryDisableInterrupts();
  // popf of a flag that had interrupts enabled.
  void EnableInterrupts();
  // The interrupt flag as the calling thread sees it.
  bool InterruptsEnabled() const;

  InterruptHandler Vector(std::uint8_t vector) const;
  void SetVector(std::uint8_t vector, InterruptHandler handler);

 private:
  CpuLock lock_;
  std::array<std::atomic<InterruptHandler>, 256> vectors_;
};
