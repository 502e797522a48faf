#pragma once
// The port layer: the registry of open ports, the exit clean-up, the
// operations built on the driver table, the block allocator the driver uses,
// and the door kit's calls into the table.
//
// A port reference is a PortRecord* or none. Operations given none do
// nothing and answer 0; they leave commError alone unless they clear it on
// entry anyway.

#include <array>
#include <cstdint>

#include "comm/comm_error.h"
#include "comm/port_driver_table.h"
#include "comm/port_record.h"
#include "comm/tick_timer.h"

// Entries 1-36; entry n is portRegistry[n - 1]. Only entries 1-4 are used,
// one for each interrupt entry point. The interrupt entry points read the
// registry: an entry is filled before the port's interrupts are enabled and
// cleared after they are disabled.
constexpr int kPortRegistrySize = 36;
extern std::array<PortRecord*, kPortRegistrySize> portRegistry;

// Start-up, before the UART driver and the tick timer: default table, empty
// registry, PortLayerExit linked into the exit chain ahead of the previous
// link. A second call leaves the chain as it is.
void PortLayerInit();

// The exit link: unlinks itself (the previous link runs next), then closes
// every port left in the registry through its closeProc, entries 1 to 36.
void PortLayerExit();

// ---- generic operations, on any driver ------------------------------------

void PortSetDtr(PortRecord* port, bool on);  // RTS as mcrShadow has it
void PortSetRts(PortRecord* port, bool on);  // DTR as mcrShadow has it

// The modem status byte (msrBit); then the bits of msrShadow outside
// `keepMask` are cleared, in the same step with interrupts disabled.
std::uint8_t PortGetModemStatus(PortRecord* port, std::uint8_t keepMask);

// DCD, leaving the change bits as they are.
bool PortCarrier(PortRecord* port);

// Free room in the transmit buffer.
std::uint16_t PortOutputFree(PortRecord* port);

// Waits until the transmit buffer is empty (its last byte may still be on
// the line), `ticks` have passed (12923) or the abort check gives up
// (12926). The buffer keeps what did not leave.
void PortDrain(PortRecord* port, std::uint16_t ticks);

// One test of a timed wait: 2923 when the time ran out, 2926 when the abort
// check asks to give up.
bool PortWaitExpired(PortRecord* port, const TickTimer& timer);

// Clears option bits; portOption::SecondPic is never cleared here.
void PortClearOptions(PortRecord* port, std::uint16_t mask);

// The reporting operation the driver installs in slot 18: commError := code,
// the port's error handler is told (unless it is PortIgnoreError), and with
// foldErrors the code is reduced modulo 10000.
void PortReportError(PortRecord* port, std::uint16_t code);

// The built-in error handler and abort check of a freshly opened port.
void PortIgnoreError(void* errorData, std::uint16_t& code);
bool PortNeverAbort();

// ---- memory and ranges, for the driver -------------------------------------

// A block of `size` bytes; block is none and the result false when the heap
// has no room.
bool AllocBlock(void*& block, std::uint16_t size);
// Releases the block if there is one and sets the reference to none.
void FreeBlock(void*& block, std::uint16_t size);

template <typename T>
bool AllocBlock(T*& block, std::uint16_t size) {
  void* raw = nullptr;
  bool ok = AllocBlock(raw, size);
  block = static_cast<T*>(raw);
  return ok;
}

template <typename T>
void FreeBlock(T*& block, std::uint16_t size) {
  void* raw = block;
  FreeBlock(raw, size);
  block = nullptr;
}

// low <= value <= high, unsigned.
bool InRange(std::uint16_t value, std::uint16_t low, std::uint16_t high);

// ---- the door kit's calls, through the driver table -------------------------

void PortOpen(PortRecord*& port, std::uint8_t index, std::uint16_t inSize, std::uint16_t outSize);  // slot 1
void PortClose(PortRecord*& port);                                                                 // slot 2
void PortSetLine(PortRecord* port, std::int32_t baud, std::uint8_t parity, std::uint8_t dataBits,
                 std::uint8_t stopBits);                                                           // slot 3
void PortSetResources(std::uint8_t index, std::uint16_t base, std::uint8_t irq, std::uint8_t vector);  // slot 28
bool PortCharReady(PortRecord* port);                                                              // slot 11
void PortReceive(PortRecord* port, std::uint8_t& character);                                       // slot 7
void PortSend(PortRecord* port, std::uint8_t character);                                           // slot 9
