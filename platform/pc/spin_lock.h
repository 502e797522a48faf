#pragma once
// The lock of a device's registers. Every section it guards is a few dozen
// instructions (one register access, or the line side's bookkeeping), taken
// at most by the main line and the machine thread, so waiting is a spin on
// a cached load rather than a trip into the kernel; a holder that has lost
// its core (a loaded host) is given the core after a short while.
// BasicLockable: std::lock_guard and std::unique_lock take it.

#include <atomic>
#include <thread>

// The pause a spinning core takes between two looks at a lock.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

class SpinLock {
 public:
  void lock() {
    if (locked_.exchange(true, std::memory_order_acquire)) LockContended();
  }

  bool try_lock() {
    return !locked_.load(std::memory_order_relaxed) && !locked_.exchange(true, std::memory_order_acquire);
  }

  void unlock() { locked_.store(false, std::memory_order_release); }

 private:
  // A few microseconds: longer than any section the lock guards.
  static constexpr int kSpinsBeforeYield = 200;

  // Out of line, so that taking a free lock stays a few instructions
  // wherever it is inlined.
  [[gnu::noinline]] void LockContended() {
    do {
      for (int spins = 0; locked_.load(std::memory_order_relaxed); ++spins) {
        if (spins < kSpinsBeforeYield) {
          CpuRelax();
        } else {
          std::this_thread::yield();
        }
      }
    } while (locked_.exchange(true, std::memory_order_acquire));
  }

  std::atomic<bool> locked_{false};
};
