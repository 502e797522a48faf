#include "platform/host/lines/held_input.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

HeldInput::~HeldInput() {
  if (ready_ >= 0) close(ready_);
}

void HeldInput::Add(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  if (Empty()) {
    bytes_.clear();
    taken_ = 0;
  }
  bytes_.insert(bytes_.end(), data, data + size);
  // Made when first needed. Without it (no descriptor to be had) the bytes
  // still go at the next pump that something else brings.
  if (ready_ < 0) ready_ = eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
}

std::size_t HeldInput::Take(std::uint8_t* data, std::size_t room) {
  const std::size_t n = std::min(room, bytes_.size() - taken_);
  if (n == 0) return 0;
  std::memcpy(data, bytes_.data() + taken_, n);
  taken_ += n;
  return n;
}

void HeldInput::AddPollFd(std::vector<pollfd>& fds, bool wantRead) {
  if (wantRead && !Empty() && ready_ >= 0) fds.push_back(pollfd{ready_, POLLIN, 0});
}
