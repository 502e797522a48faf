/*
 * Forwards BIOS services to whichever machine is current at the call, so nothing is cached here;
 * only the video call also counts as activity.
 */
#include "platform/bios.h"

#include "platform/pc/bios_system.h"
#include "platform/pc/bios_video.h"
#include "platform/pc/machine.h"

std::uint32_t BiosTickCount() { return CurrentMachine().TickCount(); }

void Int10h(BiosRegisters& regs) {
  Machine& machine = CurrentMachine();
  machine.NoteActivity();  // the cursor is output too
  BiosVideoService(machine, regs);
}

void Int15h(BiosRegisters& regs) { BiosSystemService(CurrentMachine(), regs); }

std::uint8_t RomModelByte() { return MachineModelByte(CurrentMachine()); }
