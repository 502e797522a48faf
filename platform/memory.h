#pragma once
// Real-mode memory as the system touches it: the text video memory at
// B800h (B000h in mode 7) and the BIOS data area at 0040h. Anything else
// reads 0 and ignores writes.

#include <cstdint>

constexpr std::uint16_t kColourTextSegment = 0xB800;
constexpr std::uint16_t kMonoTextSegment = 0xB000;
constexpr std::uint16_t kBiosDataSegment = 0x0040;

// False (and nothing read or written) outside the memory that exists.
bool MemRead8(std::uint16_t segment, std::uint16_t offset, std::uint8_t& value);
bool MemWrite8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
bool MemRead16(std::uint16_t segment, std::uint16_t offset, std::uint16_t& value);
bool MemWrite16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);

// Size in bytes of the text video memory at a segment (0 for one without).
std::uint32_t VideoMemorySize(std::uint16_t segment);
