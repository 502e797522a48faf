#pragma once
// Real-mode addresses the machine decodes: the text video memory (at B8000h,
// or B0000h in mode 7), the BIOS data area at 400h (kept by the BIOS and
// read-only here), and the ROM bytes of bios_system.h. Addresses are
// segment * 16 + offset, so any segment:offset form of a byte reaches it.

#include <cstdint>

class Machine;

namespace biosData {
constexpr std::uint32_t Base = 0x400;
constexpr std::uint32_t Size = 0x100;
constexpr std::uint16_t VideoMode = 0x49;
constexpr std::uint16_t Columns = 0x4A;         // word
constexpr std::uint16_t PageSize = 0x4C;        // word, bytes
constexpr std::uint16_t CursorPosition = 0x50;  // word per page: column, then row
constexpr std::uint16_t CursorShape = 0x60;     // word: end line, then start line
constexpr std::uint16_t ActivePage = 0x62;
constexpr std::uint16_t CrtcPort = 0x63;        // word
constexpr std::uint16_t TickCount = 0x6C;       // dword
constexpr std::uint16_t MidnightFlag = 0x70;    // byte, non-zero once the tick count has wrapped
constexpr std::uint16_t RowsMinusOne = 0x84;
}  // namespace biosData

// The linear address at which the machine's text memory starts.
std::uint32_t TextMemoryBase(const Machine& machine);

bool MemoryRead8(Machine& machine, std::uint16_t segment, std::uint16_t offset, std::uint8_t& value);
bool MemoryWrite8(Machine& machine, std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
// A word within one cell of the video memory is read and written whole, so
// the drawing thread never sees half a cell.
bool MemoryRead16(Machine& machine, std::uint16_t segment, std::uint16_t offset, std::uint16_t& value);
bool MemoryWrite16(Machine& machine, std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
