/*
 * Lookups take no lock: a slot changes between null and a finished handler in one atomic store,
 * and the mutex serialises only changes to the table. Both forms of Register end in Claim, which
 * checks the whole range before it fills a slot. Unregister goes by the device pointer in each
 * handler, so it serves both forms.
 */
#include "platform/pc/io_bus.h"

namespace {
std::uint8_t DeviceRead(void* context, std::uint16_t port) { return static_cast<IoDevice*>(context)->IoRead(port); }
void DeviceWrite(void* context, std::uint16_t port, std::uint8_t value) {
  static_cast<IoDevice*>(context)->IoWrite(port, value);
}
}  // namespace

IoBus::~IoBus() {
  for (std::atomic<Block*>& block : blocks_) delete block.load(std::memory_order_relaxed);
}

bool IoBus::Register(std::uint16_t first, std::uint16_t last, IoDevice* device) {
  if (device == nullptr || first > last) return false;
  std::lock_guard<std::mutex> lock(registrationMutex_);
  auto handler = std::make_unique<PortHandler>(PortHandler{DeviceRead, DeviceWrite, device, device});
  // Stride 0 points the whole range at this one handler. On an overlap no slot was stored, so
  // freeing it on return leaves nothing dangling.
  if (!Claim(first, static_cast<std::uint32_t>(last - first) + 1, handler.get(), 0)) return false;
  deviceHandlers_.push_back(std::move(handler));
  return true;
}

bool IoBus::Register(std::uint16_t first, std::span<const PortHandler> handlers) {
  if (handlers.empty() || first + handlers.size() > kPorts) return false;
  std::lock_guard<std::mutex> lock(registrationMutex_);
  return Claim(first, static_cast<std::uint32_t>(handlers.size()), handlers.data(), 1);
}

bool IoBus::Claim(std::uint16_t first, std::uint32_t count, const PortHandler* handlers, std::size_t stride) {
  // A range ending at FFFFh gives 10000h here, so the loops count in 32 bits; a 16-bit port would
  // wrap to 0 and never reach it.
  const std::uint32_t end = first + count;
  for (std::uint32_t port = first; port < end; ++port) {
    if (Decode(static_cast<std::uint16_t>(port)) != nullptr) return false;
  }
  for (std::uint32_t port = first; port < end; ++port) {
    Slot(port).store(handlers + (port - first) * stride, std::memory_order_release);
  }
  return true;
}

std::atomic<const PortHandler*>& IoBus::Slot(std::uint32_t port) {
  if (port < kIsaPorts) return isa_[port];
  // Port 4220h lands in block 42h, entry 20h.
  std::atomic<Block*>& slot = blocks_[port >> kBlockBits];
  Block* block = slot.load(std::memory_order_relaxed);
  if (block == nullptr) {
    block = new Block{};
    // Released: a reader that finds the block finds its empty ports.
    slot.store(block, std::memory_order_release);
  }
  return (*block)[port & (kBlockPorts - 1)];
}

void IoBus::Unregister(IoDevice* device) {
  std::lock_guard<std::mutex> lock(registrationMutex_);
  const auto clear = [device](std::atomic<const PortHandler*>& port) {
    const PortHandler* handler = port.load(std::memory_order_relaxed);
    // Only the slot is cleared: another thread may have loaded the pointer just before and still
    // be calling through it.
    if (handler != nullptr && handler->device == device) port.store(nullptr, std::memory_order_release);
  };
  for (std::atomic<const PortHandler*>& port : isa_) clear(port);
  for (std::atomic<Block*>& slot : blocks_) {
    Block* block = slot.load(std::memory_order_relaxed);
    if (block == nullptr) continue;
    for (std::atomic<const PortHandler*>& port : *block) clear(port);
  }
}
