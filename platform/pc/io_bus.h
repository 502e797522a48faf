#pragma once
// The I/O port bus, all 64K ports decoded: the serial cards of the higher
// ports (4220h and up) decode the full sixteen address bits, so none of them
// may alias a card below 400h. A port that no device decodes reads FFh (the
// floating data bus) and ignores writes.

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
  static constexpr std::uint32_t kPorts = 0x10000;
  static constexpr std::uint8_t kFloatingBus = 0xFF;

  IoBus() = default;
  ~IoBus();
  IoBus(const IoBus&) = delete;
  IoBus& operator=(const IoBus&) = delete;

  // Routes ports first..last to the device, which must outlive the bus or be
  // unregistered first. False (nothing changed) when the range is empty or
  // overlaps a device already there.
  bool Register(std::uint16_t first, std::uint16_t last, IoDevice* device);
  void Unregister(IoDevice* device);

  // Inline: every port access of the program comes through here.
  std::uint8_t In(std::uint16_t port) {
    IoDevice* device = Decode(port);
    return device ? device->IoRead(port) : kFloatingBus;
  }
  void Out(std::uint16_t port, std::uint8_t value) {
    if (IoDevice* device = Decode(port)) device->IoWrite(port, value);
  }

 private:
  // The decoder in blocks of 256 ports, a block made when a device first
  // claims a port in it: a PC decodes a handful of ranges, and a full table
  // of 64K pointers would be half a megabyte written at power-on and never
  // read. A lookup is two loads and never races a device being registered
  // by another thread; a block, once made, stays until the bus goes.
  static constexpr unsigned kBlockBits = 8;
  static constexpr std::uint32_t kBlockPorts = 1u << kBlockBits;
  static constexpr std::uint32_t kBlocks = kPorts / kBlockPorts;
  using Block = std::array<std::atomic<IoDevice*>, kBlockPorts>;

  IoDevice* Decode(std::uint16_t port) const {
    const Block* block = blocks_[port >> kBlockBits].load(std::memory_order_acquire);
    return block ? (*block)[port & (kBlockPorts - 1)].load(std::memory_order_acquire) : nullptr;
  }

  std::array<std::atomic<Block*>, kBlocks> blocks_{};
  std::mutex registrationMutex_;  // makes check-then-claim of a range one step
};
