#pragma once
// A UART of the 8250 family (8250B, 16450, 16550, 16550A) at eight
// consecutive I/O ports and one IRQ line, its line side wired to a HostLine.
//
// Register access (IoRead/IoWrite) comes from the thread doing the I/O: the
// main line, or a handler on either thread. The line side runs in Pump on
// the machine thread (Step() in manual mode). The UART's mutex guards its
// registers; the line is called only from Pump, never with the mutex held.

#include <cstdint>
#include <memory>

#include "platform/pc/host_line.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/pumped_device.h"

class Machine;

enum class UartChip : std::uint8_t {
  Ins8250B,  // no scratch register
  Ns16450,   // scratch register, no FIFO
  Ns16550,   // FIFO bits read 10 when enabled; FIFO unusable
  Ns16550A,  // 16-byte FIFOs, trigger levels 1/4/8/14, character time-out
};

struct UartConfig {
  std::uint16_t base = 0x3F8;  // registers at base .. base + 7
  std::uint8_t irq = 4;        // 0-15
  UartChip chip = UartChip::Ns16550A;
  // The transmitter takes one character time per byte at the divisor and
  // frame the program set; unpaced, a byte leaves as soon as the line takes
  // it.
  bool paced = false;
};

class Uart16550;

// Builds the UART, puts it on the bus at its ports and hands it to the
// machine, which owns it from then on. None (and nothing changed) when one
// of its ports is already taken.
Uart16550* InstallUart(Machine& machine, const UartConfig& config, std::unique_ptr<HostLine> line);
