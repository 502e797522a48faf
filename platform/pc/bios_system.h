#pragma once
// The machine's identity in ROM: the model byte at F000:FFFE and the INT 15h
// AH C0h system configuration table.
//
// A plain AT: model FCh, and INT 15h C0h is unknown (carry set, AH 86h).
// With `ps2` set the machine is a PS/2 Model 50 (model FCh, submodel 04h),
// whose BIOS returns its configuration table at F000:E6F5.

#include <cstdint>

#include "platform/pc/bios_registers.h"

class Machine;

namespace romLayout {
constexpr std::uint32_t ModelByte = 0xFFFFE;       // F000:FFFE
constexpr std::uint32_t ConfigTable = 0xFE6F5;     // F000:E6F5
constexpr std::uint16_t ConfigTableSegment = 0xF000;
constexpr std::uint16_t ConfigTableOffset = 0xE6F5;
constexpr std::uint32_t ConfigTableSize = 10;      // length word and 8 bytes
}  // namespace romLayout

std::uint8_t MachineModelByte(const Machine& machine);

// A byte of the ROM the machine has; false where it has none.
bool ReadRom(const Machine& machine, std::uint32_t linear, std::uint8_t& value);

// INT 15h: AH C0h as described above; every other function unknown.
void BiosSystemService(Machine& machine, BiosRegisters& regs);
