#pragma once
// The I/O port bus, all 64K ports decoded: the serial cards of the higher
// ports (4220h and up) decode the full sixteen address bits, so none of them
// may alias a card below 400h. A port that no device decodes reads FFh (the
// floating data bus) and ignores writes.

#include <atomic>
#include <cstdint>
#include <memory>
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
  static constexpr std::uint32_t kPorts = 0x10000;
  static constexpr std::uint8_t kFloatingBus = 0xFF;

  IoBus();

  // Routes ports first..last to the device, which must outlive the bus or be
  // unregistered first. False (nothing changed) when the range is empty or
  // overlaps a device already there.
  bool Register(std::uint16_t first, std::uint16_t last, IoDevice* device);
  void Unregister(IoDevice* device);

  // Inline: every port access of the program comes through here.
  std::uint8_t In(std::uint16_t port) {
    IoDevice* device = decoder_[port].load(std::memory_order_acquire);
    return device ? device->IoRead(port) : kFloatingBus;
  }
  void Out(std::uint16_t port, std::uint8_t value) {
    IoDevice* device = decoder_[port].load(std::memory_order_acquire);
    if (device) device->IoWrite(port, value);
  }

 private:
  // One pointer per port, so a lookup is one load and never races a device
  // being registered by another thread.
  std::unique_ptr<std::atomic<IoDevice*>[]> decoder_;
  std::mutex registrationMutex_;  // makes check-then-claim of a range one step
};
