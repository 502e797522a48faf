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

#include "platform/pc/device_lock.h"

// An interrupt service routine: entered with interrupts disabled.
using InterruptHandler = void (*)();

// The CPU lock. Held across whole guarded scopes and handlers, so a thread
// that cannot have it sleeps. Its operations are sequentially consistent,
// as are the loads of the controller's "deliverable" flag: the machine
// thread that sees a request and cannot take the lock leaves the request
// to the lock's holder, and the holder looks for requests once it has let
// go, so one of the two always sees the other.
//
// Another thread may ask the holder to wake the machine thread once it lets
// go (a device's pump waiting for a handler's end): the request is a bit of
// the lock's own word, so the release that answers it costs nothing more.
class CpuLock {
 public:
  void lock() {
    if (!try_lock()) LockContended();
  }
  bool try_lock() {
    int expected = kFree;
    return state_.compare_exchange_strong(expected, kHeld);
  }
  // True when a wake-up of the machine thread was asked for meanwhile.
  [[nodiscard]] bool unlock() {
    const int before = state_.exchange(kFree);
    if (before & kWaiters) state_.notify_one();
    return (before & kKickAsked) != 0;
  }
  // True when the lock is held and its holder will answer the request as it
  // lets go; false when it is free (whatever held it has ended).
  bool AskKickOnRelease();

 private:
  static constexpr int kFree = 0;
  static constexpr int kHeld = 1;
  static constexpr int kWaiters = 2;
  static constexpr int kKickAsked = 4;
  void LockContended();

  std::atomic<int> state_{kFree};
};

class CpuState {
 public:
  CpuState();

  // Inline, as every guard's ends come here.
  // cli: returns whether interrupts were enabled before (the flag popf will
  // restore).
  bool DisableInterrupts() {
    if (disabledOn_ == this) return false;
    lock_.lock();
    disabledOn_ = this;
    DeviceLock::StartKeeping();
    return true;
  }
  // cli unless another thread has interrupts disabled: true when this call
  // took the lock.
  bool TryDisableInterrupts() {
    if (disabledOn_ == this || !lock_.try_lock()) return false;
    disabledOn_ = this;
    DeviceLock::StartKeeping();
    return true;
  }
  // popf of a flag that had interrupts enabled. True when the machine
  // thread must be woken (AskKickOnRelease).
  bool EnableInterrupts() {
    if (disabledOn_ != this) return false;
    // The devices' locks first: nothing holds one while waiting for the
    // CPU lock.
    DeviceLock::StopKeeping();
    disabledOn_ = nullptr;
    return lock_.unlock();
  }
  // The CPU lock held for one device access by a thread that has
  // interrupts enabled, as an IN or OUT is one instruction that no
  // interrupt comes inside: nothing is dispatched at its end (the caller
  // tells the machine thread what it must hear). The calling thread must
  // hold no device lock. True from the unlock as EnableInterrupts says.
  void LockForAccess() { lock_.lock(); }
  [[nodiscard]] bool UnlockAfterAccess() { return lock_.unlock(); }
  // See CpuLock::AskKickOnRelease.
  bool AskKickOnRelease() { return lock_.AskKickOnRelease(); }
  // The interrupt flag as the calling thread sees it.
  bool InterruptsEnabled() const { return disabledOn_ != this; }

  // Inline: every interrupt taken asks.
  InterruptHandler Vector(std::uint8_t vector) const { return vectors_[vector].load(std::memory_order_acquire); }
  void SetVector(std::uint8_t vector, InterruptHandler handler) {
    vectors_[vector].store(handler, std::memory_order_release);
  }

 private:
  // The CPU this thread has interrupts disabled on, if any. Per thread,
  // because the flag is the main line's or the machine thread's, never
  // shared.
  // Constant-initialised, so a use needs no initialisation check.
  static constinit thread_local const CpuState* disabledOn_;

  CpuLock lock_;
  std::array<std::atomic<InterruptHandler>, 256> vectors_;
};
