#pragma once
// PC BIOS data and services.

#include <cstdint>

#include "platform/pc/bios_registers.h"
#include "platform/pc/bios_ticks.h"

// The tick count at 0040:006C: ticks since local midnight, 18.2 a second,
// read as one consistent 32-bit value. Like the PC's timer it takes the
// time of day once at power-on and counts on from there, so it goes back
// only when it wraps at its own midnight, never with the host's clock.
std::uint32_t BiosTickCount();
// The length of its day, kTicksPerDay, is the machine's (bios_ticks.h).

// The register image of the BIOS calls (BiosRegisters) is the machine's.

// INT 10h video services: AH 01h cursor shape, 02h cursor position, 03h read
// cursor, 0Fh video mode, AX 1A00h/1C00h, AH 12h BL 10h/32h adapter queries.
void Int10h(BiosRegisters& regs);

// INT 15h; AH C0h returns the system configuration table at ES:BX (carry
// clear) on a PS/2-class machine, carry set with AH 86h on a plain AT.
void Int15h(BiosRegisters& regs);

// The ROM model byte at F000:FFFE (FCh for an AT).
std::uint8_t RomModelByte();
