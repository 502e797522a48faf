#include "platform/pc/cpu_state.h"

#include "platform/pc/cpu_relax.h"

constinit thread_local const CpuState* CpuState::disabledOn_ = nullptr;

void CpuLock::LockContended() {
  // A holder that is about to let go is waited for without sleeping.
  for (int spins = 0; spins < 100; ++spins) {
    if (state_.load(std::memory_order_relaxed) == kFree && try_lock()) return;
    CpuRelax();
  }
  for (;;) {
    // The waiters' bit stays once this thread has the lock: another may
    // still be waiting.
    const int before = state_.fetch_or(kHeld | kWaiters);
    if (!(before & kHeld)) return;
    state_.wait(before | kHeld | kWaiters);
  }
}

bool CpuLock::AskKickOnRelease() {
  int state = state_.load();
  while (state & kHeld) {
    if ((state & kKickAsked) || state_.compare_exchange_weak(state, state | kKickAsked)) return true;
  }
  return false;
}

CpuState::CpuState() {
  for (auto& v : vectors_) v.store(nullptr, std::memory_order_relaxed);
}
