#include "platform/host/lines/backspace_line.h"

#include <algorithm>

std::size_t BackspaceLine::Read(std::uint8_t* data, std::size_t room) {
  constexpr std::uint8_t kDel = 0x7F;
  constexpr std::uint8_t kBackspace = 0x08;
  const std::size_t got = wire_->Read(data, room);
  std::replace(data, data + got, kDel, kBackspace);
  return got;
}
