#include "platform/pc/cpu_state.h"

#include "platform/pc/spin_lock.h"

namespace {
// The CPU this thread has interrupts disabled on, if any. Per thread, because
// the flag is the main line's or the machine thread's, never shared.
thread_local const CpuState* disabledOn = nullptr;
}  // namespace

void CpuLock::LockContended() {
  // A holder that is about to let go is waited for without sleeping.
  for (int spins = 0; spins < 100; ++spins) {
    if (state_.load(std::memory_order_relaxed) == kFree && try_lock()) return;
    CpuRelax();
  }
  while (state_.exchange(kHeldWithWaiters) != kFree) state_.wait(kHeldWithWaiters);
}

CpuState::CpuState() {
  for (auto& v : vectors_) v.store(nullptr, std::memory_order_relaxed);
}

bool CpuState::DisableInterrupts() {
  if (disabledOn == this) return false;
  lock_.lock();
  disabledOn = this;
  return true;
}

bool CpuState::TryDisableInterrupts() {
  if (disabledOn == this || !lock_.try_lock()) return false;
  disabledOn = this;
  return true;
}

void CpuState::EnableInterrupts() {
  if (disabledOn != this) return;
  disabledOn = nullptr;
  lock_.unlock();
}

bool CpuState::InterruptsEnabled() const { return disabledOn != this; }

InterruptHandler CpuState::Vector(std::uint8_t vector) const {
  return vectors_[vector].load(std::memory_order_acquire);
}

void CpuState::SetVector(std::uint8_t vector, InterruptHandler handler) {
  vectors_[vector].store(handler, std::memory_order_release);
}
