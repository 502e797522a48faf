#pragma once
// Bytes a line has for the UART that no descriptor shows any more: what did
// not fit the room of the read that brought them in. While any are held, a
// descriptor that is always readable joins the machine thread's poll, so
// they go to the UART at the next pump rather than when the caller next
// types.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <poll.h>

class HeldInput {
 public:
  HeldInput() = default;
  ~HeldInput();
  HeldInput(const HeldInput&) = delete;
  HeldInput& operator=(const HeldInput&) = delete;

  void Add(const std::uint8_t* data, std::size_t size);
  // Moves at most `room` of the oldest bytes to `data`; returns how many.
  std::size_t Take(std::uint8_t* data, std::size_t room);
  bool Empty() const { return taken_ == bytes_.size(); }
  std::size_t Size() const { return bytes_.size() - taken_; }
  // The wake-up, when bytes are held and the UART has room for them.
  void AddPollFd(std::vector<pollfd>& fds, bool wantRead);

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t taken_ = 0;
  int ready_ = -1;  // an eventfd whose count never drops to 0
};
