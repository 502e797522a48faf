#pragma once
// The I/O port bus, all 64K ports decoded: the serial cards of the higher
// ports (4220h and up) decode the full sixteen address bits, so none of them
// may alias a card below 400h. A port that no device decodes reads FFh (the
// floating data bus) and ignores writes.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

// A device seen through a range of I/O ports. Called on the thread that does
// the I/O (main line, or a handler on the machine thread); the device guards
// its registers with a mutex of its own and must not take the CPU lock.
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual std::uint8_t IoRead(std::uint16_t port) = 0;
  virtual void IoWrite(std::uint16_t port, std::uint8_t value) = 0;
};

// What the bus calls for one port: a device may give each of its ports
// functions of their own, so that an access reaches the register's code
// without a dispatch on the port inside the device (the program makes a
// dozen accesses for every byte it sends). Same calling rules as IoDevice.
struct PortHandler {
  std::uint8_t (*read)(void* context, std::uint16_t port);
  void (*write)(void* context, std::uint16_t port, std::uint8_t value);
  void* context;
  const IoDevice* device;  // the device the port belongs to (Unregister)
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
  // The same with a handler of the device's for each port from `first` on;
  // the handlers stay where they are, and must outlive the bus or be
  // unregistered first.
  bool Register(std::uint16_t first, std::span<const PortHandler> handlers);
  void Unregister(IoDevice* device);

  // Inline: every port access of the program comes through here.
  std::uint8_t In(std::uint16_t port) {
    const PortHandler* handler = Decode(port);
    return handler ? handler->read(handler->context, port) : kFloatingBus;
  }
  void Out(std::uint16_t port, std::uint8_t value) {
    if (const PortHandler* handler = Decode(port)) handler->write(handler->context, port, value);
  }

 private:
  // The ISA ports below 400h, where every standard device sits, in one
  // table (8 KB): a lookup there is one load. Above, the decoder in blocks
  // of 256 ports, a block made when a device first claims a port in it: a
  // PC decodes a handful of ranges up there, and a full table of 64K
  // pointers would be half a megabyte written at power-on and never read.
  // A lookup is at most two loads and never races a device being
  // registered by another thread; a block, once made, stays until the bus
  // goes, and so does a handler the bus made for a device.
  static constexpr std::uint32_t kIsaPorts = 0x400;
  static constexpr unsigned kBlockBits = 8;
  static constexpr std::uint32_t kBlockPorts = 1u << kBlockBits;
  static constexpr std::uint32_t kBlocks = kPorts / kBlockPorts;
  using Block = std::array<std::atomic<const PortHandler*>, kBlockPorts>;

  const PortHandler* Decode(std::uint16_t port) const {
    if (port < kIsaPorts) [[likely]] return isa_[port].load(std::memory_order_acquire);
    const Block* block = blocks_[port >> kBlockBits].load(std::memory_order_acquire);
    return block ? (*block)[port & (kBlockPorts - 1)].load(std::memory_order_acquire) : nullptr;
  }
  // Where a port's handler is kept, its block made if need be (under the
  // registration mutex).
  std::atomic<const PortHandler*>& Slot(std::uint32_t port);
  bool Claim(std::uint16_t first, std::uint32_t count, const PortHandler* handlers, std::size_t stride);

  std::array<std::atomic<const PortHandler*>, kIsaPorts> isa_{};
  std::array<std::atomic<Block*>, kBlocks> blocks_{};
  std::mutex registrationMutex_;  // makes check-then-claim of a range one step
  std::vector<std::unique_ptr<PortHandler>> deviceHandlers_;  // under the mutex
};
