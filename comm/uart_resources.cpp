#include "comm/uart_resources.h"

#include "platform/bios.h"
#include "platform/memory.h"

std::array<PortResource, kPortIndexes> portResourceTable = kInitialPortResources;

namespace {
constexpr std::uint8_t kModelAt = 0xFC;  // also the PS/2 Models 50 and 60
constexpr std::uint8_t kGetConfiguration = 0xC0;
constexpr std::uint16_t kTableModel = 2;
constexpr std::uint16_t kTableSubmodel = 3;
constexpr std::uint8_t kSubmodelUnset = 0x80;
// Submodels of model FCh up to 3 are ATs and the XT/286; from 4 on, PS/2s.
constexpr std::uint8_t kLastAtSubmodel = 3;
}  // namespace

bool IsPs2Machine() {
  // FDh and up are the PC, XT and PCjr, which have no configuration call.
  if (RomModelByte() > kModelAt) return false;
  BiosRegisters regs;
  regs.SetAh(kGetConfiguration);
  regs.es = 0;
  regs.bx = 0;
  Int15h(regs);
  if (regs.carry || (regs.es == 0 && regs.bx == 0)) return false;
  std::uint8_t model = 0;
  std::uint8_t submodel = 0;
  if (!MemRead8(regs.es, static_cast<std::uint16_t>(regs.bx + kTableModel), model) ||
      !MemRead8(regs.es, static_cast<std::uint16_t>(regs.bx + kTableSubmodel), submodel)) {
    return false;
  }
  if (submodel & kSubmodelUnset) return false;
  return model < kModelAt || (model == kModelAt && submodel > kLastAtSubmodel);
}
