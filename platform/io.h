#pragma once
// Byte input and output on the PC's I/O ports. A port that no device decodes
// reads FFh and ignores writes.
//
// Inline: the UART driver makes a dozen accesses for every byte it sends.

#include <cstdint>

#include "platform/pc/io_bus.h"
#include "platform/pc/machine.h"

inline std::uint8_t IoIn(std::uint16_t port) { return CurrentMachine().IoForProgram().In(port); }

inline void IoOut(std::uint16_t port, std::uint8_t value) {
  Machine& machine = CurrentMachine();
  machine.IoForProgram().Out(port, value);
  // Raising DTR may have a line answer its caller: here, no lock is held.
  machine.TakeDueAnswer();
}
