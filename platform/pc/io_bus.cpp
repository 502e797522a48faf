#include "platform/pc/io_bus.h"

IoBus::IoBus() : decoder_(std::make_unique<std::atomic<IoDevice*>[]>(kPorts)) {
  for (std::uint32_t port = 0; port < kPorts; ++port) decoder_[port].store(nullptr, std::memory_order_relaxed);
}

bool IoBus::Register(std::uint16_t first, std::uint16_t last, IoDevice* device) {
  if (device == nullptr || first > last) return false;
  std::lock_guard<std::mutex> lock(registrationMutex_);
  for (std::uint32_t port = first; port <= last; ++port) {
    if (decoder_[port].load(std::memory_order_relaxed) != nullptr) return false;
  }
  for (std::uint32_t port = first; port <= last; ++port) {
    decoder_[port].store(device, std::memory_order_release);
  }
  return true;
}

void IoBus::Unregister(IoDevice* device) {
  std::lock_guard<std::mutex> lock(registrationMutex_);
  for (std::uint32_t port = 0; port < kPorts; ++port) {
    if (decoder_[port].load(std::memory_order_relaxed) == device) decoder_[port].store(nullptr, std::memory_order_release);
  }
}
