#pragma once
// The table of port operations. PortLayerInit fills it with defaults that
// report that no driver is installed (commError 8905; queries answer 0); the
// UART driver then installs its operations into every slot, once, at
// start-up. From then on the table does not change.
//
// Unless a slot says otherwise, an operation is called from the main line
// with interrupts enabled and may take an InterruptGuard of its own. No slot
// is ever called from an interrupt handler. `port` may be none (nullptr):
// an operation that needs a port does nothing then.

#include <cstdint>

#include "comm/port_record.h"

constexpr int kPortDriverSlots = 30;

struct PortDriverTable {
  // 0: open, set the line and apply `options` (DTR/RTS raised or lowered).
  // Sets port, or leaves it none on failure with the code in commError.
  void (*openWithLine)(PortRecord*& port, std::uint8_t index, std::int32_t baud, std::uint8_t parity,
                       std::uint8_t dataBits, std::uint8_t stopBits, std::uint16_t inSize,
                       std::uint16_t outSize, std::uint16_t options);
  // 1: open the port of resource table entry `index` with buffers of the
  // given sizes. Sets port, or leaves it none with the code in commError.
  void (*open)(PortRecord*& port, std::uint8_t index, std::uint16_t inSize, std::uint16_t outSize);
  // 2: close and free the port, clear its registry entry, set port none.
  // Also the closeProc PortLayerExit calls at program end, from the exit
  // chain: must not rely on anything the door kit set up.
  void (*close)(PortRecord*& port);
  // 3: line speed (0 keeps the divisor), parity, data bits, stop bits.
  void (*setLine)(PortRecord* port, std::int32_t baud, std::uint8_t parity, std::uint8_t dataBits,
                  std::uint8_t stopBits);
  // 4: line settings, from the UART's registers when `fromHardware`.
  void (*getLine)(PortRecord* port, std::int32_t& baud, std::uint8_t& parity, std::uint8_t& dataBits,
                  std::uint8_t& stopBits, bool fromHardware);
  // 5: DTR and RTS; updates mcrShadow and MCR with interrupts disabled.
  void (*setModemLines)(PortRecord* port, bool dtr, bool rts);
  // 6: DTR and RTS as MCR has them; refreshes mcrShadow.
  void (*getModemLines)(PortRecord* port, bool& dtr, bool& rts);
  // 7: take the oldest received character; 0xFF and 2922 when none.
  void (*receive)(PortRecord* port, std::uint8_t& character);
  // 8: the character at `position` (1 = oldest) without taking it.
  void (*peek)(PortRecord* port, std::uint8_t& character, std::uint16_t position);
  // 9: queue a character for sending; never waits for room (12921 when full).
  void (*send)(PortRecord* port, std::uint8_t character);
  // 10: start the transmitter when it is idle and characters are queued.
  void (*kickTransmitter)(PortRecord* port);
  // 11: true when a received character is waiting. Polled in tight loops:
  // must not block.
  bool (*charReady)(PortRecord* port);
  // 12: true when the transmit buffer has room. Must not block.
  bool (*canSend)(PortRecord* port);
  // 13: send a break; waits for the transmitter, with interrupts disabled.
  void (*sendBreak)(PortRecord* port);
  // 14: enable the port's interrupts; hook its vector when `installVector`.
  void (*activate)(PortRecord* port, bool installVector);
  // 15: disable the port's interrupts; put the vector back when `restoreVector`.
  void (*deactivate)(PortRecord* port, bool restoreVector);
  // 16: read the UART's registers into `state`.
  void (*saveState)(PortRecord* port, UartSavedState& state);
  // 17: write `state` back to the UART.
  void (*restoreState)(PortRecord* port, const UartSavedState& state);
  // 18: record `code` in commError and tell the port's error handler. Called
  // by the other operations and by PortDrain, on the main line; the error
  // handler it calls runs there too.
  void (*reportError)(PortRecord* port, std::uint16_t code);
  // 19: line status gathered since last asked (lsrFlags).
  std::uint8_t (*lineStatus)(PortRecord* port);
  // 20: msrShadow. Called with interrupts disabled (PortGetModemStatus reads
  // and masks it as one step): must not block.
  std::uint8_t (*modemStatus)(PortRecord* port);
  // 21: hardware flow control on or off with its thresholds and lines.
  void (*setHardwareFlow)(PortRecord* port, bool enable, std::uint16_t highWater, std::uint16_t lowWater,
                          std::uint16_t optionBits);
  // 22: hardware flow state (rxHeld and the watched lines).
  std::uint8_t (*hardwareFlowState)(PortRecord* port);
  // 23: XON/XOFF flow control on or off with its thresholds.
  void (*setSoftwareFlow)(PortRecord* port, bool enable, std::uint16_t highWater, std::uint16_t lowWater,
                          std::uint8_t optionBits);
  // 24: software flow state (xoffReceived, xoffSent).
  std::uint8_t (*softwareFlowState)(PortRecord* port);
  // 25: XON and XOFF characters; `resume` lifts a received XOFF.
  void (*setFlowChars)(PortRecord* port, std::uint8_t xon, std::uint8_t xoff, bool resume);
  // 26: free and used bytes of both buffers. Called before every character
  // the door sends: must not block.
  void (*bufferCounts)(PortRecord* port, std::uint16_t& inFree, std::uint16_t& outFree, std::uint16_t& inUsed,
                       std::uint16_t& outUsed);
  // 27: throw away what waits in the receive and/or transmit buffer.
  void (*flush)(PortRecord* port, bool receive, bool transmit);
  // 28: base, IRQ and vector of resource table entry `index`; 0 keeps one.
  // Needs no open port.
  void (*setResources)(std::uint8_t index, std::uint16_t base, std::uint8_t irq, std::uint8_t vector);
  // 29: the same operation as slot 9.
  void (*putChar)(PortRecord* port, std::uint8_t character);
};

static_assert(sizeof(PortDriverTable) == kPortDriverSlots * sizeof(void (*)()),
              "the port driver table has 30 slots and nothing else");

extern PortDriverTable portDriverTable;

// The defaults PortLayerInit installs. Slot 18 has none in the table's
// design; this one only stores the code in commError.
extern const PortDriverTable kDefaultPortDriverTable;
