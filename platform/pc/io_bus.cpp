/*
 * Claims and frees port ranges under a mutex, while lookups read the same atomic pointers without
 * taking it.
 */
#include "platform/pc/io_bus.h"

IoBus::~IoBus() {
  for (std::atomic<Block*>& block : blocks_) delete block.load(std::memory_order_relaxed);
}

bool IoBus::Register(std::uint16_t first, std::uint16_t last, IoDevice* device) {
  if (device == nullptr || first > last) return false;
  std::lock_guard<std::mutex> lock(registrationMutex_);
  // The counter is 32 bits wide because a 16-bit one would wrap at FFFFh and never pass `last`.
  // The whole range is checked before any port is stored, so a refusal changes nothing.
  for (std::uint32_t port = first; port <= last; ++port) {
    if (Decode(static_cast<std::uint16_t>(port)) != nullptr) return false;
  }
  for (std::uint32_t port = first; port <= last; ++port) {
    // Port 3DAh, for example, is entry DAh of block 3.
    std::atomic<Block*>& slot = blocks_[port >> kBlockBits];
    Block* block = slot.load(std::memory_order_relaxed);
    if (block == nullptr) {
      block = new Block{};
      // Released: a reader that finds the block finds its empty ports.
      slot.store(block, std::memory_order_release);
    }
    (*block)[port & (kBlockPorts - 1)].store(device, std::memory_order_release);
  }
  return true;
}

// Emptied blocks are kept, as a lookup on another thread may still be reading one.
void IoBus::Unregister(IoDevice* device) {
  std::lock_guard<std::mutex> lock(registrationMutex_);
  for (std::atomic<Block*>& slot : blocks_) {
    Block* block = slot.load(std::memory_order_relaxed);
    if (block == nullptr) continue;
    for (std::atomic<IoDevice*>& port : *block) {
      if (port.load(std::memory_order_relaxed) == device) port.store(nullptr, std::memory_order_release);
    }
  }
}
