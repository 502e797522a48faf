#include "platform/pc/device_lock.h"

#include <thread>

namespace {
// A few microseconds: longer than any section a device lock guards.
constexpr int kSpinsBeforeYield = 200;

void Pause(int spins) {
  if (spins < kSpinsBeforeYield) {
    CpuRelax();
  } else {
    std::this_thread::yield();
  }
}
}  // namespace

constinit thread_local DeviceLock::Keeper DeviceLock::keeper_{};
constinit std::atomic<int> DeviceLock::waiting_{0};

void DeviceLock::AcquireContended() {
  waiters_.fetch_add(1, std::memory_order_relaxed);
  waiting_.fetch_add(1, std::memory_order_relaxed);
  for (int spins = 0;; ++spins) {
    if (!locked_.load(std::memory_order_relaxed) && !locked_.exchange(true, std::memory_order_acquire)) break;
    // The holder may be waiting for a lock this thread keeps.
    if (keeper_.count != 0) keeper_.HandOver();
    Pause(spins);
  }
  waiting_.fetch_sub(1, std::memory_order_relaxed);
  waiters_.fetch_sub(1, std::memory_order_relaxed);
}

void DeviceLock::Keeper::HandOver() {
  for (int i = count - 1; i >= 0; --i) {
    DeviceLock* lock = locks[i];
    if (lock->waiters_.load(std::memory_order_relaxed) == 0) continue;
    LetGo(i);
    // Until a waiter has it: taking it straight back would leave the
    // waiter spinning while this thread goes on with its next access.
    for (int spins = 0; lock->waiters_.load(std::memory_order_relaxed) > 0 &&
                        !lock->locked_.load(std::memory_order_relaxed);
         ++spins) {
      Pause(spins);
    }
  }
}
