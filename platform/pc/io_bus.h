#pragma once
// The I/O port bus. ISA cards decode ten address bits, so the bus knows ports
// 000h-3FFh; a port that no device decodes reads FFh (the floating data bus)
// and ignores writes.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

// A device seen through a range of I/O ports. Called on the thread that does
// the I/O (main line, or a handler on the machine thread); the device guards
// its registers with a mutex of its own and must not take the CPU lock.
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual std::uint8_t IoRead(std::uint16_t port) = 0;
  virtual void IoWrite(std::uint16_t port, std::uint8_t value) = 0;
};

class IoBus {
 public:
  static constexpr std::uint16_t kPorts = 0x400;
  static constexpr std::uint8_t kFloatingBus = 0xFF;

  IoBus();

  // Routes ports first..last to the device, which must outlive the bus or be
  // unregistered first. False (nothing changed) when the range leaves the
  // decoded ports or overlaps a device already there.
  bool Register(std::uint16_t first, std::uint16_t last, IoDevice* device);
  void Unregister(IoDevice* device);

  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);

 private:
  // One pointer per port, so a lookup is one load and never races a device
  // being registered by another thread.
  std::array<std::atomic<IoDevice*>, kPorts> decoder_;
  std::mutex registrationMutex_;  // makes check-then-claim of a range one step
};
