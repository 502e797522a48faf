#include "video/video_unit.h"

#include <cstddef>

#include "platform/bios.h"
#include "platform/io.h"
#include "platform/memory.h"

VideoUnit videoUnit;

namespace {

constexpr std::uint16_t kCgaStatusPort = 0x3DA;

// CGA status register bits.
namespace cgaStatus {
constexpr std::uint8_t Retrace = 0x01;          // horizontal or vertical retrace: memory is free
constexpr std::uint8_t VerticalRetrace = 0x08;  // long enough for any access
}  // namespace cgaStatus

constexpr std::uint16_t kBytesPerRow = 160;
constexpr std::uint8_t kColumns = 80;

// INT 10h functions and answers of the adapter queries.
constexpr std::uint16_t kGetVideoMode = 0x0F00;
constexpr std::uint16_t kVideoStateSize = 0x1C00;
constexpr std::uint8_t kVideoStateAnswer = 0x1C;
constexpr std::uint16_t kAlternateSelect = 0x1200;
constexpr std::uint8_t kVideoAddressing = 0x32;
constexpr std::uint8_t kAlternateSelectAnswer = 0x12;
constexpr std::uint8_t kEgaInformation = 0x10;
constexpr std::uint8_t kEgaColour = 0;
constexpr std::uint8_t kEgaMono = 1;

// The CGA's single-ported memory shows snow when the CPU gets in while the
// beam reads it. A vertical retrace leaves time for an access at once; else
// let a horizontal retrace already under way pass, since its end may be
// near, and go in at the start of the next one.
void WaitForRetrace() {
  for (;;) {
    std::uint8_t status = IoIn(kCgaStatusPort);
    if (status & cgaStatus::VerticalRetrace) return;
    if (!(status & cgaStatus::Retrace)) break;
  }
  while (!(IoIn(kCgaStatusPort) & cgaStatus::Retrace)) {
  }
}

void BeforeAccess() {
  if (videoUnit.waitRetrace) WaitForRetrace();
}

// Bytes of video memory that hold whole screen rows.
std::uint32_t ScreenBytes(const TextMemoryPointer& screen) { return screen.Size() - screen.Size() % kBytesPerRow; }

// Offset of (column, row) when `cells` cells from there all lie on the
// screen; false otherwise.
bool CellOffset(const TextMemoryPointer& screen, std::uint8_t row, std::uint8_t column, std::size_t cells,
                std::uint16_t& offset) {
  if (row == 0 || column == 0 || column > kColumns) return false;
  std::size_t start = (row - 1u) * kBytesPerRow + (column - 1u) * 2u;
  if (start + cells * 2u > ScreenBytes(screen)) return false;
  offset = static_cast<std::uint16_t>(start);
  return true;
}

bool IsVga() {
  BiosRegisters regs;
  regs.ax = kVideoStateSize;
  regs.cx = 0xFFFF;
  Int10h(regs);
  return regs.al() == kVideoStateAnswer;
}

bool IsMcga() {
  BiosRegisters regs;
  regs.ax = kAlternateSelect;
  regs.SetBl(kVideoAddressing);
  Int10h(regs);
  return regs.al() == kAlternateSelectAnswer;
}

// An EGA answers the information call by changing CX; BH says which kind it
// is, and it is the active display only when the mode is of that kind.
bool IsActiveEga(std::uint8_t mode) {
  BiosRegisters regs;
  regs.SetAh(kAlternateSelectAnswer);
  regs.SetBl(kEgaInformation);
  regs.SetBh(0xFF);
  regs.cx = 0xFFFF;
  Int10h(regs);
  if (regs.cx == 0xFFFF) return false;
  if (regs.bh() == kEgaColour) return mode != kMonoTextMode;
  if (regs.bh() == kEgaMono) return mode == kMonoTextMode;
  return false;
}

}  // namespace

void VideoInit() {
  videoUnit.textSegment = GetVideoMode() == kMonoTextMode ? kMonoTextSegment : kColourTextSegment;
  videoUnit.waitRetrace = DetectAdapter() == adapterClass::Cga ? 1 : 0;
}

std::uint8_t GetVideoMode() {
  BiosRegisters regs;
  regs.ax = kGetVideoMode;
  Int10h(regs);
  videoUnit.videoMode = regs.al();
  return videoUnit.videoMode;
}

std::uint8_t DetectAdapter() {
  std::uint8_t mode = GetVideoMode();
  std::uint8_t found;
  if (IsVga()) {
    found = adapterClass::Vga;
  } else if (IsMcga()) {
    found = adapterClass::Mcga;
  } else if (IsActiveEga(mode)) {
    found = adapterClass::Ega;
  } else {
    found = mode == kMonoTextMode ? adapterClass::Mda : adapterClass::Cga;
  }
  videoUnit.adapterClass = found;
  return found;
}

bool PutVideoText(std::string_view text, std::uint8_t row, std::uint8_t column, std::uint8_t attribute) {
  TextMemoryPointer screen(videoUnit.textSegment);
  std::uint16_t offset;
  if (!CellOffset(screen, row, column, text.size(), offset)) return false;
  for (char c : text) {
    std::uint16_t word = static_cast<std::uint16_t>(attribute << 8 | static_cast<std::uint8_t>(c));
    BeforeAccess();
    if (!screen.Write16(offset, word)) return false;
    offset += 2;
  }
  return true;
}

bool PutVideoChars(std::string_view text, std::uint8_t row, std::uint8_t column) {
  TextMemoryPointer screen(videoUnit.textSegment);
  std::uint16_t offset;
  if (!CellOffset(screen, row, column, text.size(), offset)) return false;
  for (char c : text) {
    BeforeAccess();
    if (!screen.Write8(offset, static_cast<std::uint8_t>(c))) return false;
    offset += 2;
  }
  return true;
}

bool PutVideoAttr(std::uint16_t count, std::uint8_t row, std::uint8_t column, std::uint8_t attribute) {
  TextMemoryPointer screen(videoUnit.textSegment);
  std::uint16_t offset;
  if (!CellOffset(screen, row, column, count, offset)) return false;
  for (std::uint16_t i = 0; i < count; ++i) {
    BeforeAccess();
    if (!screen.Write8(static_cast<std::uint16_t>(offset + 1), attribute)) return false;
    offset += 2;
  }
  return true;
}

bool CopyFromVideo(std::uint16_t sourceOffset, std::uint16_t* destination, std::uint16_t count) {
  const TextMemoryPointer screen(videoUnit.textSegment);
  if (sourceOffset + count * 2u > screen.Size()) return false;
  for (std::uint16_t i = 0; i < count; ++i) {
    BeforeAccess();
    if (!screen.Read16(sourceOffset, destination[i])) return false;
    sourceOffset += 2;
  }
  return true;
}

bool CopyToVideo(const std::uint16_t* source, std::uint16_t destinationOffset, std::uint16_t count) {
  TextMemoryPointer screen(videoUnit.textSegment);
  if (destinationOffset + count * 2u > screen.Size()) return false;
  for (std::uint16_t i = 0; i < count; ++i) {
    BeforeAccess();
    if (!screen.Write16(destinationOffset, source[i])) return false;
    destinationOffset += 2;
  }
  return true;
}
