#pragma once
// The lock of a device's registers (a UART, the 8259 pair). Every section
// it guards is a few dozen instructions, so a thread that finds it taken
// spins on a cached load rather than going into the kernel.
//
// A byte sent by the driver touches the UART's registers about ten times
// and the controllers' several more, all while the CPU lock is held (in a
// guard, or in the handler the guard's end takes). Taking a lock costs a
// locked instruction, so a thread that has interrupts disabled keeps each
// device lock it takes until it enables them again: the whole byte then
// pays for each lock once. A thread that waits for a device lock says so,
// and a keeper that sees it lets go of what it keeps between sections, at
// its next device access or while it waits for a lock itself; so nothing
// the keeper polls for (THR emptying on a full line) is held up, and two
// threads never wait for each other. Each section still runs whole under
// the lock: keeping only leaves the lock taken between sections.
//
// BasicLockable: std::lock_guard takes it.

#include <atomic>

#include "platform/pc/spin_lock.h"

class DeviceLock {
 public:
  DeviceLock() = default;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

  void lock() {
    Keeper& me = keeper_;
    if (keptBy_.load(std::memory_order_relaxed) == &me) {
      // Only this thread stores itself there: the lock is this thread's.
      if (waiting_.load(std::memory_order_relaxed) == 0) [[likely]] {
        ++depth_;
        return;
      }
      me.HandOverIdle();
      if (keptBy_.load(std::memory_order_relaxed) == &me) {  // in use: cannot go now
        ++depth_;
        return;
      }
    }
    Acquire();
    if (me.keeping && me.count < Keeper::kMax) me.Keep(this);
  }

  void unlock() {
    Keeper& me = keeper_;
    if (keptBy_.load(std::memory_order_relaxed) == &me) {
      if (--depth_ == 0 && !me.keeping) [[unlikely]] me.LetGo(this);
      return;
    }
    Release();
  }

  // The calling thread has disabled interrupts: locks it takes from now on
  // are kept.
  static void StartKeeping() { keeper_.keeping = true; }
  // The calling thread enables interrupts again: every kept lock goes.
  static void StopKeeping() {
    Keeper& me = keeper_;
    me.keeping = false;
    // Inline, as every guard's end comes here.
    for (int i = me.count - 1; i >= 0; --i) {
      DeviceLock* lock = me.locks[i];
      if (lock->depth_ != 0) continue;  // goes at its section's end
      lock->keptBy_.store(nullptr, std::memory_order_relaxed);
      lock->Release();
      me.locks[i] = me.locks[--me.count];
    }
  }
  // The calling thread is about to block (a sleep, a join) on something
  // that may need a lock it keeps; it goes on keeping what it takes later.
  static void LetGoOfKept() {
    if (keeper_.count != 0) keeper_.LetGoOfIdle();
  }

 private:
  // A thread's kept locks.
  struct Keeper {
    static constexpr int kMax = 4;
    DeviceLock* locks[kMax];
    int count;
    bool keeping;

    void Keep(DeviceLock* lock);
    void LetGo(DeviceLock* lock);
    // Lets go of every kept lock not in a section now.
    void LetGoOfIdle();
    // The same, each handed to the thread that waits for it.
    void HandOverIdle();
  };

  void Acquire() {
    if (locked_.exchange(true, std::memory_order_acquire)) AcquireContended();
  }
  void Release() { locked_.store(false, std::memory_order_release); }
  // Out of line, so that taking a free lock stays a few instructions
  // wherever it is inlined.
  [[gnu::noinline]] void AcquireContended();

  // Constant-initialised (all zero), so a use needs no initialisation check.
  static constinit thread_local Keeper keeper_;
  // Threads spinning for any device lock: one load tells a keeper whether
  // to look at what it keeps.
  static constinit std::atomic<int> waiting_;

  std::atomic<bool> locked_{false};
  // The thread keeping the lock between sections, if one does.
  std::atomic<const Keeper*> keptBy_{nullptr};
  // Threads spinning for this lock.
  std::atomic<int> waiters_{0};
  // Sections of the keeper's open on the lock; the lock guards it.
  int depth_ = 0;
};
