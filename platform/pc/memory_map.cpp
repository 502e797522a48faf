/*
 * Decodes real-mode memory accesses by turning segment:offset into a linear address and trying the
 * text memory, then the BIOS data area, then the ROM bytes. BIOS data has no storage here: each
 * byte is computed on request from the machine's video state and clock. Writes reach only the text
 * memory and the midnight flag. The bool results tell the caller whether the access was decoded.
 */
#include "platform/pc/memory_map.h"

#include "platform/pc/bios_system.h"
#include "platform/pc/machine.h"
#include "platform/pc/text_video_ram.h"

namespace {
constexpr std::uint32_t kColourTextBase = 0xB8000;
constexpr std::uint32_t kMonoTextBase = 0xB0000;
constexpr std::uint8_t kMonoMode = 7;
constexpr std::uint16_t kColourCrtc = 0x3D4;
constexpr std::uint16_t kMonoCrtc = 0x3B4;
constexpr std::uint8_t kColumns = 80;

// The sum is not cut to 20 bits, so FFFF:0010 gives 100000h and does not wrap to 0.
std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) {
  return (static_cast<std::uint32_t>(segment) << 4) + offset;
}

// Bytes of a little-endian word or dword.
std::uint8_t ByteOf(std::uint32_t value, unsigned index) { return static_cast<std::uint8_t>(value >> (8 * index)); }

// Words are served a byte at a time, low byte first: in mode 7 the CRTC port 3B4h reads as B4h at
// 63h and 03h at 64h. Offsets with no case read as 0, which also supplies the high byte of the
// column count.
std::uint8_t BiosDataByte(Machine& machine, std::uint32_t offset) {
  TextVideoRam& video = machine.Video();
  const std::uint8_t mode = machine.VideoMode();
  switch (offset) {
    case biosData::VideoMode: return mode;
    case biosData::Columns: return kColumns;
    case biosData::PageSize: return ByteOf(video.SizeBytes(), 0);
    case biosData::PageSize + 1: return ByteOf(video.SizeBytes(), 1);
    case biosData::CursorPosition: return static_cast<std::uint8_t>(video.CursorColumn());
    case biosData::CursorPosition + 1: return static_cast<std::uint8_t>(video.CursorRow());
    case biosData::CursorShape: return video.CursorEnd();
    case biosData::CursorShape + 1: return video.CursorStart();
    case biosData::CrtcPort: return ByteOf(mode == kMonoMode ? kMonoCrtc : kColourCrtc, 0);
    case biosData::CrtcPort + 1: return ByteOf(mode == kMonoMode ? kMonoCrtc : kColourCrtc, 1);
    case biosData::RowsMinusOne: return static_cast<std::uint8_t>(video.Rows() - 1);
    case biosData::MidnightFlag: return machine.MidnightPassed() ? 1 : 0;
    default: break;
  }
  // Offset 6Eh, for example, gives index 2, bits 16 to 23 of the count.
  if (offset >= biosData::TickCount && offset < biosData::TickCount + 4u) {
    return ByteOf(machine.TickCount(), offset - biosData::TickCount);
  }
  return 0;
}

// Where a linear address falls: in the text memory (offset into it), else none.
bool InText(Machine& machine, std::uint32_t linear, std::uint32_t& offset) {
  const std::uint32_t base = TextMemoryBase(machine);
  // On false, `offset` is left as the caller set it.
  if (linear < base || linear - base >= machine.Video().SizeBytes()) return false;
  offset = linear - base;
  return true;
}
}  // namespace

std::uint32_t TextMemoryBase(const Machine& machine) {
  return machine.VideoMode() == kMonoMode ? kMonoTextBase : kColourTextBase;
}

bool MemoryRead8(Machine& machine, std::uint16_t segment, std::uint16_t offset, std::uint8_t& value) {
  const std::uint32_t linear = Linear(segment, offset);
  std::uint32_t textOffset = 0;
  if (InText(machine, linear, textOffset)) return machine.Video().Read8(textOffset, value);
  if (linear >= biosData::Base && linear < biosData::Base + biosData::Size) {
    value = BiosDataByte(machine, linear - biosData::Base);
    return true;
  }
  if (ReadRom(machine, linear, value)) return true;
  value = 0;
  return false;
}

bool MemoryWrite8(Machine& machine, std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  const std::uint32_t linear = Linear(segment, offset);
  // The midnight flag is the one BIOS data byte a program writes: DOS clears
  // it when it has counted the day.
  if (linear == biosData::Base + biosData::MidnightFlag) {
    // A nonzero value is accepted but changes nothing, because the flag is worked out from the
    // clock and not stored.
    if (value == 0) machine.ClearMidnight();
    return true;
  }
  std::uint32_t textOffset = 0;
  if (!InText(machine, linear, textOffset)) return false;
  return machine.Video().Write8(textOffset, value);
}

bool MemoryRead16(Machine& machine, std::uint16_t segment, std::uint16_t offset, std::uint16_t& value) {
  const std::uint32_t linear = Linear(segment, offset);
  std::uint32_t textOffset = 0, textOffsetHigh = 0;
  // A word that straddles the end of the text memory fails this test and goes byte by byte below.
  if (InText(machine, linear, textOffset) && InText(machine, linear + 1, textOffsetHigh)) {
    return machine.Video().Read16(textOffset, value);
  }
  // Elsewhere both bytes must exist; segment wrap-around is not modelled.
  std::uint8_t low = 0, high = 0;
  // At offset FFFFh the cast below would wrap to 0 and fetch the high byte from the segment's
  // start, so the read fails first.
  if (offset == 0xFFFF || !MemoryRead8(machine, segment, offset, low) ||
      !MemoryRead8(machine, segment, static_cast<std::uint16_t>(offset + 1), high)) {
    value = 0;
    return false;
  }
  value = static_cast<std::uint16_t>(high << 8 | low);
  return true;
}

bool MemoryWrite16(Machine& machine, std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  const std::uint32_t linear = Linear(segment, offset);
  std::uint32_t textOffset = 0, textOffsetHigh = 0;
  // Both bytes are checked before anything is stored, so a refused word leaves no half behind.
  if (!InText(machine, linear, textOffset) || !InText(machine, linear + 1, textOffsetHigh)) return false;
  return machine.Video().Write16(textOffset, value);
}
