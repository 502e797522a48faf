/*
 * Port reads and writes go to whichever machine is current at each call.
 */
#include "platform/io.h"

#include "platform/pc/io_bus.h"
#include "platform/pc/machine.h"

std::uint8_t IoIn(std::uint16_t port) { return CurrentMachine().IoForProgram().In(port); }

void IoOut(std::uint16_t port, std::uint8_t value) { CurrentMachine().IoForProgram().Out(port, value); }
