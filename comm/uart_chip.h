#pragma once
// The UART chip itself, on a base address, before and after a port owns it:
// is one there, which kind it is, its FIFO, and its registers saved at open
// and put back at close.

#include <cstdint>

#include "comm/port_record.h"

enum class UartType : std::uint8_t {
  None = 0,
  Ins8250B = 1,  // no scratch register; no IER re-arm at the end of an interrupt
  Ns16450 = 2,   // or an 8250A: scratch register, no FIFO
  Ns16550 = 3,   // FIFO bits read 10: the FIFO does not work
  Ns16550A = 4,  // working 16-byte FIFOs
};

// The bits that read 0 on every 8250-family UART: IER's top four, IIR's
// 0x30, MCR's top three. A floating bus (no card) reads FFh and fails.
bool UartPresent(std::uint16_t base);

// IER reads back the 0 written to it; IER is left as it was.
bool UartIerWritable(std::uint16_t base);

// Classifies the UART by its scratch register and its FIFO bits. A FIFO that
// was off is turned off again; one that was on stays on, at trigger level
// 14. An 8250B's scratch register is left holding F0h. A chip whose FIFO
// bits read 01 has no defined type and is taken for a 16450.
UartType UartDetect(std::uint16_t base, bool testPresence);

// FIFO on at the trigger level (1, 4, 8 or 14; a level between two rounds
// down), or off.
void UartSetFifo(std::uint16_t base, bool enable, std::uint8_t trigger);

// IER, MCR, LCR, the divisor, the FIFO state (16550A only) and the handler
// of the vector of the first resource table entry at `base`. Sets DLAB with
// interrupts disabled.
void UartSaveRegisters(std::uint16_t base, UartSavedState& state);

// Writes back what UartSaveRegisters read, turns a 16550A's FIFO on (trigger
// level 8) or off as it was, and puts the saved handler back into the vector
// of every resource table entry at `base`.
void UartRestoreRegisters(std::uint16_t base, const UartSavedState& state);
