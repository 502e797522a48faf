/*
 * Answers identity queries from constants, with `ps2` deciding how much there is to find.
 * BiosSystemService returns only the table's address, in ES:BX; the bytes themselves come from
 * ReadRom. Both test the same flag, so the address is handed out only where the table can be read.
 */
#include "platform/pc/bios_system.h"

#include <array>

#include "platform/pc/machine.h"

namespace {
constexpr std::uint8_t kModelAt = 0xFC;
constexpr std::uint8_t kSubmodelModel50 = 0x04;
constexpr std::uint8_t kGetConfiguration = 0xC0;
constexpr std::uint8_t kUnsupported = 0x86;

// Feature byte 1: second 8259, real-time clock, INT 15h 4Fh keyboard hook,
// extended BIOS data area, Micro Channel.
constexpr std::uint8_t kModel50Features = 0x76;

// The leading word does not count itself: 10 bytes in all, so it holds 8.
constexpr std::array<std::uint8_t, romLayout::ConfigTableSize> kModel50Table = {
    0x08, 0x00,         // bytes that follow
    kModelAt, kSubmodelModel50,
    0x00,               // BIOS revision
    kModel50Features, 0x00, 0x00, 0x00, 0x00,
};
}  // namespace

std::uint8_t MachineModelByte(const Machine&) { return kModelAt; }

bool ReadRom(const Machine& machine, std::uint32_t linear, std::uint8_t& value) {
  if (linear == romLayout::ModelByte) {
    value = MachineModelByte(machine);
    return true;
  }
  if (machine.Config().ps2 && linear >= romLayout::ConfigTable &&
      linear < romLayout::ConfigTable + romLayout::ConfigTableSize) {
    value = kModel50Table[linear - romLayout::ConfigTable];
    return true;
  }
  return false;
}

void BiosSystemService(Machine& machine, BiosRegisters& regs) {
  if (regs.ah() == kGetConfiguration && machine.Config().ps2) {
    // Must name the place ReadRom serves: F000h * 16 + E6F5h = FE6F5h, the linear ConfigTable.
    regs.es = romLayout::ConfigTableSegment;
    regs.bx = romLayout::ConfigTableOffset;
    regs.SetAh(0);
    regs.carry = false;
    return;
  }
  regs.SetAh(kUnsupported);
  regs.carry = true;
}
