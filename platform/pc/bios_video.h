#pragma once
// INT 10h video services as the machine's adapter answers them.

#include "platform/pc/bios_registers.h"

class Machine;

// AH 01h cursor shape, 02h/03h cursor position (page 0), 0Fh video mode;
// the adapter queries AX 1A00h (display combination), AH 1Ch (state buffer
// size), AH 12h BL 10h (EGA information) and BL 32h (video addressing), each
// answered only by the adapters that have it. Other functions leave the
// registers as they were, as a BIOS without them does.
void BiosVideoService(Machine& machine, BiosRegisters& regs);
