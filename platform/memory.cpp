#include "platform/memory.h"

#include "platform/pc/machine.h"
#include "platform/pc/memory_map.h"
#include "platform/pc/text_video_ram.h"

namespace {

// Where the current machine's text memory lies, found once a machine: the
// video unit and the status bar store a cell at a time, and each store
// should cost little more than the store.
struct TextWindow {
  const Machine* machine = nullptr;
  std::uint64_t serial = 0;
  std::uint32_t base = 0;  // linear address of its first byte
  TextVideoRam* video = nullptr;
};
TextWindow window;

const TextWindow& TextWindowOf(Machine& machine) {
  if (window.machine != &machine || window.serial != machine.Serial()) {
    window = TextWindow{&machine, machine.Serial(), TextMemoryBase(machine), &machine.Video()};
  }
  return window;
}

// The offset into the text memory of `bytes` bytes at segment:offset, when
// all of them lie in it.
bool InText(const TextWindow& text, std::uint16_t segment, std::uint16_t offset, std::uint32_t bytes,
            std::uint32_t& at) {
  at = (static_cast<std::uint32_t>(segment) << 4) + offset - text.base;
  return at < text.video->SizeBytes() && text.video->SizeBytes() - at >= bytes;
}

}  // namespace

// Reads are not activity: a loop that only watches the tick count is idle.

bool MemRead8(std::uint16_t segment, std::uint16_t offset, std::uint8_t& value) {
  return MemoryRead8(CurrentMachine(), segment, offset, value);
}

bool MemWrite8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  Machine& machine = CurrentMachine();
  machine.NoteActivity();
  const TextWindow& text = TextWindowOf(machine);
  if (std::uint32_t at = 0; InText(text, segment, offset, 1, at)) return text.video->Write8(at, value);
  return MemoryWrite8(machine, segment, offset, value);
}

bool MemRead16(std::uint16_t segment, std::uint16_t offset, std::uint16_t& value) {
  Machine& machine = CurrentMachine();
  const TextWindow& text = TextWindowOf(machine);
  if (std::uint32_t at = 0; InText(text, segment, offset, 2, at)) return text.video->Read16(at, value);
  return MemoryRead16(machine, segment, offset, value);
}

bool MemWrite16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  Machine& machine = CurrentMachine();
  machine.NoteActivity();
  const TextWindow& text = TextWindowOf(machine);
  if (std::uint32_t at = 0; InText(text, segment, offset, 2, at)) return text.video->Write16(at, value);
  return MemoryWrite16(machine, segment, offset, value);
}

std::uint32_t VideoMemorySize(std::uint16_t segment) {
  const TextWindow& text = TextWindowOf(CurrentMachine());
  return static_cast<std::uint32_t>(segment) << 4 == text.base ? text.video->SizeBytes() : 0;
}

TextMemoryPointer::TextMemoryPointer(std::uint16_t segment) : machine_(&CurrentMachine()) {
  const TextWindow& text = TextWindowOf(*machine_);
  if (static_cast<std::uint32_t>(segment) << 4 != text.base) return;
  video_ = text.video;
  size_ = video_->SizeBytes();
}

bool TextMemoryPointer::Read16(std::uint16_t offset, std::uint16_t& value) const {
  if (offset >= size_ || size_ - offset < 2) return false;
  return video_->Read16(offset, value);
}

std::uint64_t TextMemoryPointer::CellStamp() const { return video_ ? video_->CellStamp() : 0; }

bool TextMemoryPointer::Write8(std::uint16_t offset, std::uint8_t value) {
  machine_->NoteActivity();
  if (offset >= size_) return false;
  return video_->Write8(offset, value);
}

bool TextMemoryPointer::Write16(std::uint16_t offset, std::uint16_t value) {
  machine_->NoteActivity();
  if (offset >= size_ || size_ - offset < 2) return false;
  return video_->Write16(offset, value);
}
