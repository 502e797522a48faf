/*
 * Reads the wire, then rewrites only the bytes actually received.
 */
#include "platform/host/lines/backspace_line.h"

std::size_t BackspaceLine::Read(std::uint8_t* data, std::size_t room) {
  const std::size_t got = wire_->Read(data, room);
  DelToBackspace(data, got);
  return got;
}
