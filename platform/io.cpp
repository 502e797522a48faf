#include "platform/io.h"

#include "platform/pc/io_bus.h"
#include "platform/pc/machine.h"

std::uint8_t IoIn(std::uint16_t port) { return CurrentMachine().IoForProgram().In(port); }

void IoOut(std::uint16_t port, std::uint8_t value) {
  Machine& machine = CurrentMachine();
  machine.IoForProgram().Out(port, value);
  // Raising DTR may have a line answer its caller: here, no lock is held.
  machine.TakeDueAnswer();
}
