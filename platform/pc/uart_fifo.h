#pragma once
// The queues of the emulated UART: the chip's own 16-byte FIFOs, and the
// byte ring its line side keeps received bytes in until the chip has room.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

// A 16550A FIFO. Each received character carries its own line-status flags
// (parity, framing, break), which the chip reveals in LSR only when that
// character reaches the top. With the FIFOs off the chip works as a 16450:
// the FIFO is one deep and is the holding register itself.
class SerialFifo {
 public:
  static constexpr std::size_t kDepth = 16;

  // Empties the FIFO too: the chip clears its FIFOs whenever the mode changes.
  void SetDepth(std::size_t depth) {
    depth_ = static_cast<std::uint8_t>(std::clamp<std::size_t>(depth, 1, kDepth));
    Clear();
  }
  std::size_t Depth() const { return depth_; }

  std::size_t Size() const { return count_; }
  bool Empty() const { return count_ == 0; }
  bool Full() const { return count_ == depth_; }

  // Caller checks Full() first.
  void Push(std::uint8_t value, std::uint8_t flags = 0) {
    const std::size_t at = (head_ + count_) % kDepth;
    data_[at] = value;
    flags_[at] = flags;
    ++count_;
  }

  // Caller checks Empty() first.
  std::uint8_t Pop() {
    const std::uint8_t value = data_[head_];
    head_ = static_cast<std::uint8_t>((head_ + 1) % kDepth);
    --count_;
    return value;
  }

  // The newest character is replaced (a 16450's holding register
  // overwritten); caller checks !Empty().
  void ReplaceNewest(std::uint8_t value, std::uint8_t flags = 0) {
    const std::size_t at = (head_ + count_ - 1) % kDepth;
    data_[at] = value;
    flags_[at] = flags;
  }

  // The flags of the character at the top, taken once: the chip reveals
  // them in LSR when the character gets there.
  std::uint8_t TakeFrontFlags() {
    if (count_ == 0) return 0;
    return std::exchange(flags_[head_], std::uint8_t{0});
  }

  bool AnyFlags() const {
    for (std::size_t i = 0; i < count_; ++i) {
      if (flags_[(head_ + i) % kDepth] != 0) return true;
    }
    return false;
  }

  void Clear() {
    head_ = 0;
    count_ = 0;
  }

 private:
  std::array<std::uint8_t, kDepth> data_{};
  std::array<std::uint8_t, kDepth> flags_{};
  std::uint8_t head_ = 0;
  std::uint8_t count_ = 0;
  std::uint8_t depth_ = 1;
};

// A fixed ring of bytes, oldest first.
template <std::size_t N>
class ByteRing {
 public:
  static constexpr std::size_t kCapacity = N;

  std::size_t Size() const { return count_; }
  std::size_t Room() const { return N - count_; }
  bool Empty() const { return count_ == 0; }

  // Appends as many of `size` bytes as there is room for; returns how many.
  std::size_t Append(const std::uint8_t* data, std::size_t size) {
    const std::size_t n = std::min(size, Room());
    for (std::size_t i = 0; i < n; ++i) bytes_[(head_ + count_ + i) % N] = data[i];
    count_ += n;
    return n;
  }

  // Caller checks Empty() first.
  std::uint8_t Pop() {
    const std::uint8_t value = bytes_[head_];
    head_ = (head_ + 1) % N;
    --count_;
    return value;
  }

 private:
  std::array<std::uint8_t, N> bytes_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};
