#include "platform/io.h"

#include "platform/pc/io_bus.h"
#include "platform/pc/machine.h"

std::uint8_t IoIn(std::uint16_t port) {
  Machine& machine = CurrentMachine();
  machine.NoteActivity();
  return machine.Io().In(port);
}

void IoOut(std::uint16_t port, std::uint8_t value) {
  Machine& machine = CurrentMachine();
  machine.NoteActivity();
  machine.Io().Out(port, value);
}
