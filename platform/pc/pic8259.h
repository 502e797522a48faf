#pragma once
// The PC/AT pair of 8259A interrupt controllers: the master at 20h/21h with
// vectors from 08h, the slave at A0h/A1h with vectors from 70h, cascaded on
// the master's IR2. Edge-triggered with fixed priority (IR0 highest) and
// fully nested in-service handling, as the BIOS programs them.

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/pc/cpu_state.h"
#include "platform/pc/device_lock.h"
#include "platform/pc/io_bus.h"

namespace picPort {
constexpr std::uint16_t MasterCommand = 0x20;
constexpr std::uint16_t MasterData = 0x21;
constexpr std::uint16_t SlaveCommand = 0xA0;
constexpr std::uint16_t SlaveData = 0xA1;
}  // namespace picPort

// Command-port writes: ICW1 has bit 4 set; OCW3 has bit 3 set; OCW2 neither.
namespace picCommand {
constexpr std::uint8_t Icw1 = 0x10;
constexpr std::uint8_t Icw1NeedsIcw4 = 0x01;
constexpr std::uint8_t Icw1Single = 0x02;
constexpr std::uint8_t Ocw3 = 0x08;
constexpr std::uint8_t Ocw3ReadRegister = 0x02;  // with bit 0: 1 ISR, 0 IRR
constexpr std::uint8_t Ocw3ReadIsr = 0x01;
constexpr std::uint8_t Ocw2Eoi = 0x20;
constexpr std::uint8_t Ocw2Specific = 0x40;
constexpr std::uint8_t Ocw2LevelMask = 0x07;
}  // namespace picCommand

constexpr int kIrqLines = 16;
constexpr int kCascadeLine = 2;
// On the AT bus the pin that was IRQ2 reaches the slave's IR1 (IRQ9).
constexpr int kRedirectedIrq2 = 9;

// What a device drives an IRQ line through. The device only records the
// line's level, as a count of its changes (odd: high); the controllers take
// the edges in when they next look at their inputs, which they do before
// anything that shows or uses what the lines did (see Pic8259Pair).
//
// One device drives a line alone, holding a lock of its own, so a load and
// a store do. A line with more drivers than one (two UARTs on IRQ 4, or
// SetLine beside a device) is shared: each change is then one atomic step,
// and each driver's change wins over the one before, as on ISA where two
// cards on one line fight over it.
class IrqInput {
 public:
  // The line's new level; false when it was at that level already, else
  // the count of changes it made.
  bool Set(bool high, std::uint32_t& now) {
    std::uint32_t changes = changes_.load(std::memory_order_relaxed);
    if (((changes & 1) != 0) == high) return false;
    if (!shared_.load(std::memory_order_relaxed)) [[likely]] {
      now = changes + 1;
      changes_.store(now, std::memory_order_release);
      return true;
    }
    while (!changes_.compare_exchange_weak(changes, changes + 1, std::memory_order_acq_rel,
                                           std::memory_order_relaxed)) {
      if (((changes & 1) != 0) == high) return false;
    }
    now = changes + 1;
    return true;
  }
  std::uint32_t Changes() const { return changes_.load(std::memory_order_acquire); }

 private:
  friend class Pic8259Pair;
  std::atomic<std::uint32_t> changes_{0};
  // The controllers' side, under the CPU lock: the count of changes the
  // last look took in, and the request bit the input drives.
  std::uint32_t seen_ = 0;
  std::uint8_t* irr_ = nullptr;
  std::uint8_t bit_ = 0;
  std::atomic<bool> shared_{false};
};

// The controllers' state is guarded by the CPU lock: every access to it
// comes from a thread that holds it (an interrupt's acknowledge, a handler,
// a guarded port access) or takes it for the access alone (a port access
// with interrupts enabled), as a real CPU's IN and OUT never have an
// interrupt inside them. A device never takes the CPU lock (it drives its
// line while it holds its own lock), so it records its line's level in its
// IrqInput. When the CPU lock's holder drives a line (the main line in a
// guard, any handler) the change is taken in at once, IRR included, and
// only the choice of the request to deliver waits for the next decision.
// A change made elsewhere (a device's pump, the main line outside a guard)
// is taken in at the next look, which every read, decision and change of
// the chips' state begins with.
//
// Why taking an edge later gives the same IRR, ISR and deliveries as
// taking it at once. An edge-triggered input does this to its IRR bit: a
// rising edge sets it; a fall clears it (a request withdrawn, or one
// acknowledged already); nothing else of the line's touches it. So after
// any run of changes the bit is the line's last level, whatever came
// between (a pulse leaves it clear, high-low-high leaves it set: a new
// edge), and a line with no change since the last look leaves the bit as
// the acknowledge, an ICW1 or an earlier look left it. Everything else
// that reads or changes IRR (the acknowledge, a port read or write, an
// EOI) holds the CPU lock and looks first, so it sees exactly what taking
// each edge at once would have left. A change made elsewhere is visible to
// a holder as soon as anything orders it before that holder (the device's
// lock, the CPU lock); a look that misses it is the order in which the two
// were concurrent.
//
// Who takes a request, and when, stays as it was: a rise made by the CPU
// lock's holder marks the request due, which HasDeliverable reports, so
// the holder takes it as it lets go; a change made elsewhere sets a flag
// HasDeliverable also reports, and a rise tells onRequest, so the machine
// thread looks (at once, or when the holder lets go). A look that finds
// nothing to deliver delivers nothing: a request withdrawn before its
// acknowledge is lost, as the class says of SetLine.
class Pic8259Pair : public IoDevice {
 public:
  // `onRequest` runs (with no lock held) whenever a request may have become
  // deliverable: a line rose, a mask opened, an in-service bit cleared.
  Pic8259Pair(CpuState& cpu, std::function<void()> onRequest);

  // The input a device drives line 0-15 through (IRQ 2 is IRQ 9's, as on
  // the AT bus), for as long as it holds the line. `owner` is the lock the
  // device holds when it drives the line: a second driver of the line takes
  // it while it makes the line shared.
  IrqInput& ClaimLine(int line, DeviceLock& owner);
  void ReleaseLine(int line, DeviceLock& owner);

  // Puts a device's line at `high`, with the device's lock held. True when
  // the caller must call NoticeRequest once its lock is gone. Inline: a
  // UART's line rises and falls for every byte the program sends.
  [[nodiscard]] bool DriveLine(IrqInput& input, bool high) {
    if (!cpu_.InterruptsEnabled()) {
      DriveLineHeld(input, high);
      return false;
    }
    std::uint32_t changes;
    if (!input.Set(high, changes)) return false;
    lookWanted_.store(true, std::memory_order_release);
    return high;
  }
  // DriveLine by a thread that has interrupts disabled (holds the CPU
  // lock): the edge is taken in now, and the request, if there is one, as
  // this thread lets go of the lock.
  void DriveLineHeld(IrqInput& input, bool high) {
    std::uint32_t changes;
    if (!input.Set(high, changes)) return;
    TakeInput(input, changes);
    if (high) state_.store(state_.load(std::memory_order_relaxed) | kLookDue, std::memory_order_release);
  }

  // Level of IRQ line 0-15, for a driver with no lock of its own (a test, a
  // device's pump): the line is shared from its first use here. A rising
  // edge latches a request; a line that falls before the request is
  // acknowledged withdraws it (the real chip would then give a spurious
  // IR7, which nothing here wants). A line held high gives no second
  // request. The caller holds no device lock.
  void SetLine(int line, bool high);
  // Tells onRequest that a request may have become deliverable.
  void NoticeRequest();
  void Raise(int line) { SetLine(line, true); }
  void Lower(int line) { SetLine(line, false); }

  // The vector of the highest-priority deliverable request, marked in
  // service (the INTA cycle); none when nothing may interrupt now. With the
  // CPU lock held.
  std::optional<std::uint8_t> Acknowledge();
  // Whether a request may interrupt now, or may once the inputs are looked
  // at. Two loads: the CPU asks at the end of every guarded scope.
  // Sequentially consistent with the CPU lock (see CpuLock).
  bool HasDeliverable() const { return state_.load() != 0 || lookWanted_.load(); }

  // A non-specific EOI on the controller(s) that served `vector`, as the
  // BIOS's default handler does for an IRQ that has no handler. With the
  // CPU lock held.
  void EndOfInterrupt(std::uint8_t vector);

  std::uint8_t IoRead(std::uint16_t port) override;
  void IoWrite(std::uint16_t port, std::uint8_t value) override;

  // Registers both controllers' ports on the bus, each port with a handler
  // of its own.
  bool Attach(IoBus& bus);

 private:
  struct Chip {
    std::uint8_t imr = 0;  // interrupt mask register: 1 = line masked
    std::uint8_t irr = 0;  // interrupt request register
    std::uint8_t isr = 0;  // in-service register
    std::uint8_t vectorBase = 0;
    // Hidden state: which register a command-port read returns, and where
    // an initialisation sequence is.
    bool readIsr = false;
    int icwExpected = 0;  // 0: none; else the next ICW number (2-4)
    bool needsIcw4 = false;
    bool single = false;
  };
  // state_: a request may interrupt now (Update found one); the CPU lock's
  // holder raised a line since the last Update.
  static constexpr std::uint8_t kDeliverable = 1;
  static constexpr std::uint8_t kLookDue = 2;

  // The CPU lock for one access: taken when the calling thread has
  // interrupts enabled, and then, once let go, onRequest told if a request
  // may interrupt or the machine thread asked for a wake-up.
  class CpuSection {
   public:
    explicit CpuSection(Pic8259Pair& pic) : pic_(pic), taken_(pic.cpu_.InterruptsEnabled()) {
      if (taken_) pic_.cpu_.LockForAccess();
    }
    ~CpuSection() {
      if (!taken_) return;
      const bool kickAsked = pic_.cpu_.UnlockAfterAccess();
      if (kickAsked || pic_.HasDeliverable()) pic_.NoticeRequest();
    }
    CpuSection(const CpuSection&) = delete;
    CpuSection& operator=(const CpuSection&) = delete;

   private:
    Pic8259Pair& pic_;
    const bool taken_;
  };

  static int HighestBit(std::uint8_t bits);  // lowest-numbered set bit, -1 for none
  // Lowest-numbered unmasked request that outranks everything in service.
  static int PendingLine(std::uint8_t irr, std::uint8_t imr, std::uint8_t isr) {
    const std::uint8_t requests = irr & static_cast<std::uint8_t>(~imr);
    if (requests == 0) return -1;
    const int request = std::countr_zero(requests);
    // A line in service at this or a higher priority holds the request back.
    return request < std::countr_zero(isr) ? request : -1;
  }
  static int PendingLine(const Chip& chip) { return PendingLine(chip.irr, chip.imr, chip.isr); }
  // IRR with IR2 following the slave's output.
  std::uint8_t MasterRequests() const {
    std::uint8_t irr = master_.irr;
    if (PendingLine(slave_) >= 0) irr |= static_cast<std::uint8_t>(1u << kCascadeLine);
    return irr;
  }
  // On the master, with the cascade: -1 for none.
  int DeliverableLine() const { return PendingLine(MasterRequests(), master_.imr, master_.isr); }
  void CommandWrite(Chip& chip, std::uint8_t value);
  void DataWrite(Chip& chip, std::uint8_t value);
  static void NonSpecificEoi(Chip& chip);
  // With claimMutex_ held: every change of the input's level is atomic
  // from now on.
  void MakeShared(int input);
  static int InputOf(int line) { return line == kCascadeLine ? kRedirectedIrq2 : line; }

  // Takes in what the inputs did since the last look (see the class's
  // comment): true when anything may have moved, and the caller must then
  // Update (an access that changes the chips' state does anyway). With the
  // CPU lock held; every access of the chips' state begins with it.
  [[nodiscard]] bool TakeInputs() {
    bool moved = updateDue_ || (state_.load(std::memory_order_relaxed) & kLookDue) != 0;
    updateDue_ = false;
    // Cleared before the inputs are read: a change recorded after that sets
    // the flag again. Only an exchange may clear it.
    if (!lookWanted_.load(std::memory_order_relaxed) || !lookWanted_.exchange(false, std::memory_order_acq_rel)) {
      return moved;
    }
    for (std::uint16_t lines = claimed_.load(std::memory_order_acquire); lines != 0;
         lines &= static_cast<std::uint16_t>(lines - 1)) {
      const int line = std::countr_zero(lines);
      const std::uint32_t changes = inputs_[line].Changes();
      if (changes != inputs_[line].seen_) TakeInput(inputs_[line], changes);
    }
    updateDue_ = false;
    return true;
  }
  // An input's change, with the CPU lock held: its request bit is its last
  // level, whatever came between.
  void TakeInput(IrqInput& input, std::uint32_t changes) {
    input.seen_ = changes;
    if (changes & 1) {
      *input.irr_ |= input.bit_;
    } else {
      *input.irr_ &= static_cast<std::uint8_t>(~input.bit_);
    }
    updateDue_ = true;
  }

  // Every access that changes the chips' state ends here, with the CPU lock
  // held: it works out whether a request may interrupt now and publishes
  // it. The lock's holder takes it as it lets go (HasDeliverable), or a
  // CpuSection tells onRequest_ once its lock is gone.
  void Update() {
    deliverableLine_ = DeliverableLine();
    // Every writer holds the CPU lock: the state is stored only when it
    // changes. A release store is enough for the hand-over at the CPU lock,
    // which rests on the readers' sequentially consistent loads (CpuLock).
    const std::uint8_t after = deliverableLine_ >= 0 ? kDeliverable : 0;
    if (after != state_.load(std::memory_order_relaxed)) state_.store(after, std::memory_order_release);
  }

  static std::uint8_t ReadPort(void* self, std::uint16_t port);
  static void WritePort(void* self, std::uint16_t port, std::uint8_t value);

  // The bus's handlers of the command and data ports of each controller.
  const std::array<PortHandler, 2> ports_{
      {{ReadPort, WritePort, this, this}, {ReadPort, WritePort, this, this}}};
  CpuState& cpu_;
  Chip master_;
  Chip slave_;
  std::atomic<std::uint8_t> state_{0};
  // A change recorded by a thread that does not hold the CPU lock: the
  // inputs are to be read at the next look.
  std::atomic<bool> lookWanted_{false};
  // An input was taken in since the last Update (CPU lock).
  bool updateDue_ = false;
  int deliverableLine_ = -1;  // DeliverableLine() as the last Update found it
  std::array<IrqInput, kIrqLines> inputs_;
  // Inputs that have had a driver: those a look reads.
  std::atomic<std::uint16_t> claimed_{0};
  // Drivers of each input, and the lock of a line's one driver; under
  // claimMutex_, which is never taken with a device lock held.
  std::mutex claimMutex_;
  std::array<int, kIrqLines> drivers_{};
  std::array<DeviceLock*, kIrqLines> owners_{};
  std::function<void()> onRequest_;
};
