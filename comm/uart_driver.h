#pragma once
// The interrupt-driven driver for 8250-family UARTs: the operations that
// UartDriverInit installs into the port driver table. They live in their own
// namespace because the door kit's calls of the same names (port_layer.h)
// dispatch through the table to these.
//
// Every operation runs on the main line with interrupts enabled and takes
// the InterruptGuards it needs itself. Given a none port, an operation does
// nothing, answers 0 (a character 0xFF) and leaves commError 8906: there is
// no UART to talk to. PortClose of none only clears commError.

#include <cstdint>

#include "comm/port_record.h"

// Start-up, after PortLayerInit and before TickTimerInit: the driver's
// operations into all 30 slots, the four interrupt entry points free, the
// resource table as the machine's ports are usually wired.
void UartDriverInit();

namespace uart {

// ---- set-up: open, line, modem lines, close ------------------------------

// Opens port index 0-7 with buffers of inSize and outSize bytes (10-65521):
// record, buffers, registry entry and interrupt entry point, the UART's
// registers saved, its line settings and DTR/RTS read back, its interrupts
// hooked and enabled. Codes: 8901 size, 8 memory, 8906 no UART (or an index
// above 7), 2900 four ports already open. Nothing is left behind on failure.
void PortOpen(PortRecord*& port, std::uint8_t index, std::uint16_t inSize, std::uint16_t outSize);

// PortOpen, PortSetLine, then `options` (0x1000 kept) and DTR/RTS raised
// with option 0x40, lowered without. A refused line setting undoes the open.
void PortOpenWithLine(PortRecord*& port, std::uint8_t index, std::int32_t baud, std::uint8_t parity,
                      std::uint8_t dataBits, std::uint8_t stopBits, std::uint16_t inSize, std::uint16_t outSize,
                      std::uint16_t options);

// Takes the port out of interrupt service and frees it. Option 0x10 puts
// the UART's registers, FIFO and vector back as they were at open; without
// it only the vector goes back and OUT2 drops. Option 0x20 then drops every
// MCR line. Sets port none and clears its registry entry.
void PortClose(PortRecord*& port);

// Baud 110-115200 (0 keeps the divisor), parity 0 none, 1 odd, 2 even,
// 3 mark, 4 space, 5-8 data bits, 1-2 stop bits. Anything else is reported
// as 18903 and changes nothing.
void PortSetLine(PortRecord* port, std::int32_t baud, std::uint8_t parity, std::uint8_t dataBits,
                 std::uint8_t stopBits);

// The line settings as last set, or as the UART's registers have them.
void PortGetLine(PortRecord* port, std::int32_t& baud, std::uint8_t& parity, std::uint8_t& dataBits,
                 std::uint8_t& stopBits, bool fromHardware);

// DTR and RTS; OUT2 is always on afterwards.
void PortSetModemLines(PortRecord* port, bool dtr, bool rts);
void PortGetModemLines(PortRecord* port, bool& dtr, bool& rts);

// The port in and out of interrupt service: IER, OUT2, the IRQ's mask bit
// (and the cascade for IRQ 8-15), optionally the vector.
void PortActivate(PortRecord* port, bool installVector);
void PortDeactivate(PortRecord* port, bool restoreVector);

// Base, IRQ and vector of resource entry `index`; a 0 keeps that one. An
// index above 7 or an IRQ above 15 is refused whole with 8906.
void PortSetResources(std::uint8_t index, std::uint16_t base, std::uint8_t irq, std::uint8_t vector);

// ---- running: buffers, status, flow control -------------------------------

// The oldest received character, and the line error or overflow gathered
// since the last one was reported. None waiting: 0xFF, 12922 reported,
// commError 2922.
void PortReceive(PortRecord* port, std::uint8_t& character);
// The character at `position` (1 = oldest) without taking it; none there
// (position 0 included): 0xFF as for PortReceive.
void PortPeek(PortRecord* port, std::uint8_t& character, std::uint16_t position);
// Queues a character and starts the transmitter if it is idle; a full
// buffer drops it with 12921. Never waits for room.
void PortSend(PortRecord* port, std::uint8_t character);
// Starts the transmitter when it is idle and characters are queued.
void PortKickTransmitter(PortRecord* port);
bool PortCharReady(PortRecord* port);
bool PortCanSend(PortRecord* port);
// A break as long as one character frame.
void PortSendBreak(PortRecord* port);

void PortSaveState(PortRecord* port, UartSavedState& state);
void PortRestoreState(PortRecord* port, const UartSavedState& state);
// LSR read now; it replaces the gathered line status.
std::uint8_t PortLineStatus(PortRecord* port);
// The modem status as the interrupt side keeps it (msrBit).
std::uint8_t PortModemStatus(PortRecord* port);

// Hardware flow: option bits 0x01 DTR, 0x02 RTS (dropped at highWater,
// raised below lowWater; 0x10, 0x20 for active-low), 0x04 watch DSR,
// 0x08 watch CTS (0x40, 0x80 for active-low). Thresholds 10..inSize, low
// at most high (18901); no option bits: 18904.
void PortSetHardwareFlow(PortRecord* port, bool enable, std::uint16_t highWater, std::uint16_t lowWater,
                         std::uint16_t optionBits);
// 0 off; 1 on and flowing; 2 sending held by the watched lines; 3 the far
// end stopped; 4 both.
std::uint8_t PortHardwareFlowState(PortRecord* port);
// XON/XOFF: option bit 0 paces the far end at highWater/lowWater, bit 1
// obeys the far end's XOFF and XON.
void PortSetSoftwareFlow(PortRecord* port, bool enable, std::uint16_t highWater, std::uint16_t lowWater,
                         std::uint8_t optionBits);
// 0 off; 1 on and flowing; 2 the far end sent XOFF; 3 this side did; 4 both.
std::uint8_t PortSoftwareFlowState(PortRecord* port);
// New XON and XOFF characters (kept when equal); `resume` lifts a received
// XOFF.
void PortSetFlowChars(PortRecord* port, std::uint8_t xon, std::uint8_t xoff, bool resume);

void PortBufferCounts(PortRecord* port, std::uint16_t& inFree, std::uint16_t& outFree, std::uint16_t& inUsed,
                      std::uint16_t& outUsed);
// Throws away what waits in the receive and/or transmit buffer; a far end
// stopped by this side's flow control is let go again.
void PortFlush(PortRecord* port, bool receive, bool transmit);

}  // namespace uart
