#pragma once
// The lock of a device's registers (a UART). Every section
// it guards is a few dozen instructions, so a thread that finds it taken
// spins on a cached load rather than going into the kernel.
//
// A byte sent by the driver touches the UART's registers about ten times,
// all while the CPU lock is held (in a guard, or in the handler the guard's
// end takes). The 8259 pair has no lock of its own: the CPU lock guards it
// (pic8259.h). Taking a lock costs a
// locked instruction, so a thread that has interrupts disabled keeps each
// device lock it takes until it enables them again: the whole byte then
// pays for each lock once. A thread that waits for a device lock says so,
// and a keeper that sees it lets go of what it keeps, at its next device
// access or while it waits for a lock itself; so nothing the keeper polls
// for (THR emptying on a full line) is held up, and two threads never wait
// for each other. Each section still runs whole under the lock: keeping
// only leaves the lock taken between sections.
//
// A device's section takes no other device lock. So when a thread takes a
// lock, none it keeps is in a section of its own, and it may let go of any
// of them then.
//
// BasicLockable: std::lock_guard takes it.

#include <atomic>

#include "platform/pc/cpu_relax.h"

class DeviceLock {
 public:
  DeviceLock() = default;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

  void lock() { (void)LockKept(); }

  void unlock() {
    // A kept lock stays taken until the keeping ends.
    if (keptBy_.load(std::memory_order_relaxed) == &keeper_) return;
    Release();
  }

  // lock(), and whether the lock is kept now: unlock() would then do
  // nothing, and a section that knows it needs no unlock at all (Section).
  // A section's own lock is never let go inside it: a section takes no
  // other device lock, so it never hands over.
  bool LockKept() {
    Keeper& me = keeper_;
    if (keptBy_.load(std::memory_order_relaxed) == &me) {
      // Only this thread stores itself there: the lock is this thread's.
      if (waiting_.load(std::memory_order_relaxed) == 0) [[likely]] return true;
      me.HandOver();
      if (keptBy_.load(std::memory_order_relaxed) == &me) return true;
    }
    Acquire();
    if (me.keeping && me.count < Keeper::kMax) {
      me.Keep(this);
      return true;
    }
    return false;
  }
  // The calling thread keeps the lock and no thread waits for it: a
  // section may run with no lock() or unlock(), which would do nothing.
  bool KeptHere() const {
    return keptBy_.load(std::memory_order_relaxed) == &keeper_ && waiting_.load(std::memory_order_relaxed) == 0;
  }
  // KeptHere, or else the lock taken and kept now when it is free and the
  // calling thread keeps what it takes (it has interrupts disabled): the
  // first access of a guard or handler then runs as the ones after it.
  bool KeepHere() {
    if (KeptHere()) [[likely]] return true;
    Keeper& me = keeper_;
    if (!me.keeping || me.count >= Keeper::kMax || keptBy_.load(std::memory_order_relaxed) == &me) return false;
    if (locked_.load(std::memory_order_relaxed) || locked_.exchange(true, std::memory_order_acquire)) return false;
    me.Keep(this);
    return true;
  }
  // The unlock() of a section whose LockKept() said false.
  void UnlockTaken() { Release(); }

  // A section under the lock, as std::lock_guard, less the unlock of a
  // lock kept.
  class [[nodiscard]] Section {
   public:
    explicit Section(DeviceLock& lock) : lock_(lock), kept_(lock.LockKept()) {}
    ~Section() {
      if (!kept_) lock_.UnlockTaken();
    }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

   private:
    DeviceLock& lock_;
    const bool kept_;
  };

  // The calling thread has disabled interrupts: locks it takes from now on
  // are kept.
  static void StartKeeping() { keeper_.keeping = true; }
  // The calling thread enables interrupts again, in no section of a
  // device's: every kept lock goes. Inline, as every guard's end comes here.
  static void StopKeeping() {
    keeper_.keeping = false;
    LetGoOfKept();
  }
  // The calling thread is about to block (a sleep, a join) on something
  // that may need a lock it keeps, in no section of a device's; it goes on
  // keeping what it takes later.
  static void LetGoOfKept() {
    Keeper& me = keeper_;
    while (me.count != 0) me.LetGo(me.count - 1);
  }

 private:
  // A thread's kept locks.
  struct Keeper {
    static constexpr int kMax = 4;
    DeviceLock* locks[kMax];
    int count;
    bool keeping;

    void Keep(DeviceLock* lock) {
      lock->keptBy_.store(this, std::memory_order_relaxed);
      locks[count++] = lock;
    }
    void LetGo(int index) {
      DeviceLock* lock = locks[index];
      locks[index] = locks[--count];
      lock->keptBy_.store(nullptr, std::memory_order_relaxed);
      lock->Release();
    }
    // Lets go of each kept lock that a thread waits for, and waits until
    // that thread has it.
    void HandOver();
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
  // The thread keeping the lock, if one does.
  std::atomic<const Keeper*> keptBy_{nullptr};
  // Threads spinning for this lock.
  std::atomic<int> waiters_{0};
};
