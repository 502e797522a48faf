#pragma once
// The PC/AT pair of 8259A interrupt controllers: the master at 20h/21h with
// vectors from 08h, the slave at A0h/A1h with vectors from 70h, cascaded on
// the master's IR2. Edge-triggered with fixed priority (IR0 highest) and
// fully nested in-service handling, as the BIOS programs them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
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
  // the caller must call NoticeRequest once its lock is gone.
  [[nodiscard]] bool DriveLine(int line, bool high);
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

  // Registers both controllers' ports on the bus.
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
  static int PendingLine(std::uint8_t irr, std::uint8_t imr, std::uint8_t isr);
  static int PendingLine(const Chip& chip);
  std::uint8_t MasterRequests() const;  // IRR with IR2 following the slave's output
  int DeliverableLine() const;  // on the master, with the cascade: -1 for none
  void CommandWrite(Chip& chip, std::uint8_t value);
  void DataWrite(Chip& chip, std::uint8_t value);
  static void NonSpecificEoi(Chip& chip);

  // Every access that changes the chips' state ends here, with the mutex
  // held: it works out whether a request may interrupt now and publishes
  // it. True when one may, and none could before: the caller then tells
  // onRequest_, after letting go of the mutex.
  bool Update();

  DeviceLock mutex_{LockLevel::Controller};
  Chip master_;
  Chip slave_;
  std::atomic<bool> deliverable_{false};
  std::function<void()> onRequest_;
};
