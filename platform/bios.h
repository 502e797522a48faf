#pragma once
// PC BIOS data and services.

#include <cstdint>

constexpr std::uint32_t kTicksPerDay = 1573040;  // 0x1800B0, reset at midnight

// The tick count at 0040:006C: ticks since local midnight, 18.2 a second,
// read as one consistent 32-bit value.
std::uint32_t BiosTickCount();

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

// INT 10h video services: AH 01h cursor shape, 02h cursor position, 03h read
// cursor, 0Fh video mode, AX 1A00h/1C00h, AH 12h BL 10h/32h adapter queries.
void Int10h(BiosRegisters& regs);

// INT 15h; AH C0h returns the system configuration table at ES:BX (carry
// clear) on a PS/2-class machine, carry set with AH 86h on a plain AT.
void Int15h(BiosRegisters& regs);

// The ROM model byte at F000:FFFE (FCh for an AT).
std::uint8_t RomModelByte();
