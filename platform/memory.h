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

class Machine;
class TextVideoRam;

// A far pointer to the text video memory that starts at a segment, for a
// loop of accesses: the memory is found once, when the pointer is made, and
// each access then costs a check against its size and the access itself.
// Accesses are those of MemRead16, MemWrite8 and MemWrite16 at
// segment:offset; a segment where no text memory starts gives a pointer of
// size 0 that reaches nothing. Made for one loop: it must not outlive the
// machine.
class TextMemoryPointer {
 public:
  explicit TextMemoryPointer(std::uint16_t segment);
  std::uint32_t Size() const { return size_; }
  bool Read16(std::uint16_t offset, std::uint16_t& value) const;
  bool Write8(std::uint16_t offset, std::uint8_t value);
  bool Write16(std::uint16_t offset, std::uint16_t value);
  // A value that stays as it is until a cell of the memory changes (0 for
  // a pointer that reaches nothing): for the main line, to know that cells
  // it drew still show what it drew.
  std::uint64_t CellStamp() const;

 private:
  Machine* machine_;
  TextVideoRam* video_ = nullptr;
  std::uint32_t size_ = 0;
};
