#pragma once
// The registers a BIOS call takes and returns: AX, BX, CX, DX, ES, DI and
// the carry flag, with the 8-bit halves by name.

#include <cstdint>

// Register image for the BIOS calls that the system makes.
struct BiosRegisters {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::uint16_t es = 0, di = 0;
  bool carry = false;

  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
  std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
  std::uint8_t ch() const { return static_cast<std::uint8_t>(cx >> 8); }
  std::uint8_t cl() const { return static_cast<std::uint8_t>(cx); }
  std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
  std::uint8_t dl() const { return static_cast<std::uint8_t>(dx); }
  void SetAh(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
  void SetAl(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
  void SetBh(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0x00FF) | (v << 8)); }
  void SetBl(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0xFF00) | v); }
  void SetCh(std::uint8_t v) { cx = static_cast<std::uint16_t>((cx & 0x00FF) | (v << 8)); }
  void SetCl(std::uint8_t v) { cx = static_cast<std::uint16_t>((cx & 0xFF00) | v); }
  void SetDh(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0x00FF) | (v << 8)); }
  void SetDl(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0xFF00) | v); }
};
