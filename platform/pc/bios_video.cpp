#include "platform/pc/bios_video.h"

#include "platform/pc/machine.h"
#include "platform/pc/text_video_ram.h"

namespace {
namespace fn {
constexpr std::uint8_t SetCursorShape = 0x01;
constexpr std::uint8_t SetCursorPosition = 0x02;
constexpr std::uint8_t ReadCursor = 0x03;
constexpr std::uint8_t AlternateSelect = 0x12;  // subfunction in BL
constexpr std::uint8_t GetVideoMode = 0x0F;
constexpr std::uint8_t DisplayCombination = 0x1A;
constexpr std::uint8_t VideoState = 0x1C;
}  // namespace fn

namespace alternate {
constexpr std::uint8_t EgaInformation = 0x10;
constexpr std::uint8_t VideoAddressing = 0x32;
}  // namespace alternate

constexpr std::uint8_t kMonoMode = 7;
constexpr std::uint8_t kTextColumns = 80;

// Display combination codes (AX 1A00h, BL).
constexpr std::uint8_t kDccVgaMono = 0x07;
constexpr std::uint8_t kDccVgaColour = 0x08;
constexpr std::uint8_t kDccMcgaMono = 0x0B;
constexpr std::uint8_t kDccMcgaColour = 0x0C;

// EGA information (AH 12h BL 10h): 256K of memory, no feature bits, and the
// switch settings of an enhanced colour display or a monochrome one.
constexpr std::uint8_t kEgaMemory256K = 0x03;
constexpr std::uint8_t kEgaSwitchesColour = 0x09;
constexpr std::uint8_t kEgaSwitchesMono = 0x0B;

// AH 1Ch: 64-byte blocks needed to save hardware, BIOS data and DAC state.
constexpr std::uint16_t kVideoStateBlocks = 0x000D;

void EgaInformation(BiosRegisters& regs, bool mono) {
  regs.SetBh(mono ? 1 : 0);
  regs.SetBl(kEgaMemory256K);
  regs.SetCh(0);
  regs.SetCl(mono ? kEgaSwitchesMono : kEgaSwitchesColour);
}
}  // namespace

void BiosVideoService(Machine& machine, BiosRegisters& regs) {
  TextVideoRam& video = machine.Video();
  const VideoAdapter adapter = machine.Config().adapter;
  const bool monoMode = machine.VideoMode() == kMonoMode;
  switch (regs.ah()) {
    case fn::SetCursorShape:
      video.SetCursorShape(regs.ch(), regs.cl());
      return;
    case fn::SetCursorPosition:
      if (regs.bh() == 0) video.SetCursor(regs.dh(), regs.dl());
      return;
    case fn::ReadCursor:
      regs.SetCh(video.CursorStart());
      regs.SetCl(video.CursorEnd());
      if (regs.bh() == 0) {
        regs.SetDh(static_cast<std::uint8_t>(video.CursorRow()));
        regs.SetDl(static_cast<std::uint8_t>(video.CursorColumn()));
      } else {
        regs.dx = 0;
      }
      return;
    case fn::GetVideoMode:
      regs.SetAl(machine.VideoMode());
      regs.SetAh(kTextColumns);
      regs.SetBh(0);
      return;
    case fn::DisplayCombination:
      if (regs.al() != 0) return;
      if (adapter == VideoAdapter::Vga) {
        regs.SetAl(fn::DisplayCombination);
        regs.bx = monoMode ? kDccVgaMono : kDccVgaColour;
      } else if (adapter == VideoAdapter::Mcga) {
        regs.SetAl(fn::DisplayCombination);
        regs.bx = monoMode ? kDccMcgaMono : kDccMcgaColour;
      }
      return;
    case fn::VideoState:
      if (adapter == VideoAdapter::Vga && regs.al() == 0) {
        regs.SetAl(fn::VideoState);
        regs.bx = kVideoStateBlocks;
      }
      return;
    case fn::AlternateSelect:
      if (regs.bl() == alternate::EgaInformation) {
        // A VGA keeps the EGA's call; its display is mono when the mode is.
        if (adapter == VideoAdapter::Vga) EgaInformation(regs, monoMode);
        if (adapter == VideoAdapter::EgaColour) EgaInformation(regs, false);
        if (adapter == VideoAdapter::EgaMono) EgaInformation(regs, true);
      } else if (regs.bl() == alternate::VideoAddressing) {
        if (adapter == VideoAdapter::Vga || adapter == VideoAdapter::Mcga) regs.SetAl(fn::AlternateSelect);
      }
      return;
    default:
      return;
  }
}
