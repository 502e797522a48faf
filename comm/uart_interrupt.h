#pragma once
// The interrupt side of the UART driver: four entry points, the service
// routine behind them, and the transmitter start shared with the main line.
//
// Everything here runs with interrupts disabled: in the handler, or on the
// main line inside an InterruptGuard.

#include <cstdint>

#include "comm/port_record.h"
#include "platform/cpu.h"

constexpr std::uint8_t kUartEntryPoints = 4;

// Entry point k (1-4) serves the port of registry entry k.
InterruptHandler UartEntryPoint(std::uint8_t k);

// The lowest free entry point, marked in use; 0 when all four are taken.
std::uint8_t UartTakeEntryPoint();
void UartFreeEntryPoint(std::uint8_t k);
void UartFreeAllEntryPoints();

// Serves every cause the UART has pending, then ends the interrupt at the
// controller(s) and re-arms the UART's request.
void UartInterrupt(PortRecord* port);

// Sends the next queued character unless flow control holds it (txHeld says
// why). Needs a character queued. Never waits: with THR full the character
// stays queued for the THR-empty interrupt this enables.
void UartStartTransmit(PortRecord* port);

// Writes the character to THR if THR is empty now, bypassing the transmit
// buffer; false (nothing written) when it is full. Never waits.
bool UartTransmitIfEmpty(PortRecord* port, std::uint8_t character);

// The same for the main line, which may wait for THR to empty. The wait is
// bounded; false (nothing written) when THR stayed full.
bool UartTransmitNow(PortRecord* port, std::uint8_t character);

// After a read of IIR that served no cause (a change of the line settings
// clears what the UART has latched): a THR-empty report it took while a
// character was in flight is served here, or the transmitter would wait
// for an interrupt that never comes.
void UartServeLostThrEmpty(PortRecord* port);
