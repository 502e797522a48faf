#include "platform/memory.h"

#include "platform/pc/machine.h"
#include "platform/pc/memory_map.h"
#include "platform/pc/text_video_ram.h"

// Reads are not activity: a loop that only watches the tick count is idle.

bool MemRead8(std::uint16_t segment, std::uint16_t offset, std::uint8_t& value) {
  return MemoryRead8(CurrentMachine(), segment, offset, value);
}

bool MemWrite8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  Machine& machine = CurrentMachine();
  machine.NoteActivity();
  return MemoryWrite8(machine, segment, offset, value);
}

bool MemRead16(std::uint16_t segment, std::uint16_t offset, std::uint16_t& value) {
  return MemoryRead16(CurrentMachine(), segment, offset, value);
}

bool MemWrite16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  Machine& machine = CurrentMachine();
  machine.NoteActivity();
  return MemoryWrite16(machine, segment, offset, value);
}

std::uint32_t VideoMemorySize(std::uint16_t segment) {
  Machine& machine = CurrentMachine();
  const std::uint32_t base = TextMemoryBase(machine);
  return static_cast<std::uint32_t>(segment) << 4 == base ? machine.Video().SizeBytes() : 0;
}
