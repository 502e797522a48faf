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
#include <optional>

#include "platform/pc/io_bus.h"
#include "platform/pc/device_lock.h"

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

class Pic8259Pair : public IoDevice {
 public:
  // `onRequest` runs (with no lock held) whenever a request may have become
  // deliverable: a line rose, a mask opened, an in-service bit cleared.
  explicit Pic8259Pair(std::function<void()> onRequest);

  // Level of IRQ line 0-15 as the device drives it. A rising edge latches a
  // request; a line that falls before the request is acknowledged withdraws
  // it (the real chip would then give a spurious IR7, which nothing here
  // wants). A line held high gives no second request.
  void SetLine(int line, bool high);
  // SetLine for a device that drives its line while it holds a lock of its
  // own, so the line follows the device's changes in their order. True when
  // the caller must call NoticeRequest once its lock is gone. Inline: a
  // UART's line rises and falls for every byte the program sends.
  [[nodiscard]] bool DriveLine(int line, bool high) {
    if (line < 0 || line >= kIrqLines) return false;
    if (line == kCascadeLine) line = kRedirectedIrq2;
    Chip& chip = line < 8 ? master_ : slave_;
    const auto bit = static_cast<std::uint8_t>(1u << (line & 7));
    DeviceLock::Section section(mutex_);
    if (high) {
      if (chip.lineLevels & bit) return false;  // no edge: nothing changes
      chip.lineLevels |= bit;
      chip.irr |= bit;
    } else {
      chip.lineLevels &= static_cast<std::uint8_t>(~bit);
      // A request acknowledged already (or never latched): nothing to
      // withdraw, and what may interrupt is as it was.
      if (!(chip.irr & bit)) return false;
      chip.irr &= static_cast<std::uint8_t>(~bit);
    }
    return Update();
  }
  // Tells onRequest that a request may have become deliverable.
  void NoticeRequest();
  void Raise(int line) { SetLine(line, true); }
  void Lower(int line) { SetLine(line, false); }

  // The vector of the highest-priority deliverable request, marked in
  // service (the INTA cycle); none when nothing may interrupt now.
  std::optional<std::uint8_t> Acknowledge();
  // Whether a request may interrupt now. One load: the CPU asks at the end
  // of every guarded scope. Sequentially consistent with the CPU lock (see
  // CpuLock).
  bool HasDeliverable() const { return deliverable_.load(); }

  // A non-specific EOI on the controller(s) that served `vector`, as the
  // BIOS's default handler does for an IRQ that has no handler.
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
    // Hidden state: the line levels (for edge detection), which register a
    // command-port read returns, and where an initialisation sequence is.
    std::uint8_t lineLevels = 0;
    bool readIsr = false;
    int icwExpected = 0;  // 0: none; else the next ICW number (2-4)
    bool needsIcw4 = false;
    bool single = false;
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

  // Every access that changes the chips' state ends here, with the mutex
  // held: it works out whether a request may interrupt now and publishes
  // it. True when one may, and none could before: the caller then tells
  // onRequest_, after letting go of the mutex.
  bool Update() {
    deliverableLine_ = DeliverableLine();
    const bool now = deliverableLine_ >= 0;
    // Every writer holds the mutex: the flag is stored only when it changes.
    // A release store is enough for the hand-over at the CPU lock, which
    // rests on the readers' sequentially consistent loads (CpuLock).
    const bool before = deliverable_.load(std::memory_order_relaxed);
    if (now != before) deliverable_.store(now, std::memory_order_release);
    return now && !before;
  }

  static std::uint8_t ReadPort(void* self, std::uint16_t port);
  static void WritePort(void* self, std::uint16_t port, std::uint8_t value);

  // The bus's handlers of the command and data ports of each controller.
  const std::array<PortHandler, 2> ports_{
      {{ReadPort, WritePort, this, this}, {ReadPort, WritePort, this, this}}};
  DeviceLock mutex_{LockLevel::Controller};
  Chip master_;
  Chip slave_;
  std::atomic<bool> deliverable_{false};
  int deliverableLine_ = -1;  // DeliverableLine() as the last Update found it
  std::function<void()> onRequest_;
};
