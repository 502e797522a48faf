#pragma once
// The 8250-family UART as the driver sees it: register offsets from the
// port's base address and their bits, grouped by register; and the two
// 8259 interrupt controllers' ports the driver touches.

#include <cstdint>

#include "platform/io.h"

// Offsets from base. Offsets 0 and 1 are the divisor latch while LCR's DLAB
// is set, so anything that sets DLAB keeps the interrupt side out.
namespace uartReg {
constexpr std::uint8_t Rbr = 0;  // read: received byte
constexpr std::uint8_t Thr = 0;  // write: byte to send
constexpr std::uint8_t Dll = 0;  // divisor low byte, with DLAB
constexpr std::uint8_t Ier = 1;
constexpr std::uint8_t Dlm = 1;  // divisor high byte, with DLAB
constexpr std::uint8_t Iir = 2;  // read
constexpr std::uint8_t Fcr = 2;  // write
constexpr std::uint8_t Lcr = 3;
constexpr std::uint8_t Mcr = 4;
constexpr std::uint8_t Lsr = 5;
constexpr std::uint8_t Msr = 6;
constexpr std::uint8_t Scr = 7;  // scratch; missing on the 8250B
}  // namespace uartReg

namespace ier {
constexpr std::uint8_t ReceivedData = 0x01;
constexpr std::uint8_t ThrEmpty = 0x02;
constexpr std::uint8_t LineStatus = 0x04;
constexpr std::uint8_t ModemStatus = 0x08;
// While nothing is being sent: every cause but THR empty, which is enabled
// only while a character is in flight.
constexpr std::uint8_t Idle = ReceivedData | LineStatus | ModemStatus;
constexpr std::uint8_t Sending = Idle | ThrEmpty;
constexpr std::uint8_t AlwaysZero = 0xF0;
}  // namespace ier

namespace iir {
constexpr std::uint8_t NonePending = 0x01;
constexpr std::uint8_t CauseMask = 0x06;
constexpr std::uint8_t ModemStatus = 0x00;
constexpr std::uint8_t ThrEmpty = 0x02;
constexpr std::uint8_t ReceivedData = 0x04;
constexpr std::uint8_t LineStatus = 0x06;
// Bit 3 (the 16550's character time-out) is left out of CauseMask on
// purpose: a time-out is served as received data.
constexpr std::uint8_t AlwaysZero = 0x30;
constexpr std::uint8_t FifoMask = 0xC0;
constexpr std::uint8_t FifoUnusable = 0x80;  // a 16550's FIFO bits: 10
constexpr std::uint8_t FifoOn = 0xC0;        // a 16550A's: 11
}  // namespace iir

namespace fcr {
constexpr std::uint8_t Off = 0x00;
constexpr std::uint8_t Enable = 0x01;
constexpr std::uint8_t Trigger1 = 0x00;
constexpr std::uint8_t Trigger4 = 0x40;
constexpr std::uint8_t Trigger8 = 0x80;
constexpr std::uint8_t Trigger14 = 0xC0;
}  // namespace fcr

namespace lcr {
constexpr std::uint8_t DataBitsMask = 0x03;  // data bits - 5
constexpr std::uint8_t TwoStopBits = 0x04;
constexpr std::uint8_t ParityShift = 3;
constexpr std::uint8_t ParityMask = 0x07;  // after the shift
constexpr std::uint8_t ParityOdd = 0x08;
constexpr std::uint8_t ParityEven = 0x18;
constexpr std::uint8_t ParityMark = 0x28;
constexpr std::uint8_t ParitySpace = 0x38;
constexpr std::uint8_t Break = 0x40;
constexpr std::uint8_t Dlab = 0x80;
}  // namespace lcr

// MCR's DTR, RTS and OUT2 are mcrBit (comm/port_record.h).
namespace mcr {
constexpr std::uint8_t AlwaysZero = 0xE0;
}  // namespace mcr

namespace lsr {
constexpr std::uint8_t DataReady = 0x01;
constexpr std::uint8_t Overrun = 0x02;
constexpr std::uint8_t Parity = 0x04;
constexpr std::uint8_t Framing = 0x08;
constexpr std::uint8_t ErrorBits = Overrun | Parity | Framing;
constexpr std::uint8_t ThrEmpty = 0x20;
constexpr std::uint8_t TxEmpty = 0x40;  // holding and shift register both empty
}  // namespace lsr

// MSR's bits are msrBit (comm/port_record.h). The change bits the interrupt
// side keeps until a caller clears them: CTS, DSR and DCD changed. Ring
// ended is a one-off and is not kept.
namespace msr {
constexpr std::uint8_t KeptChanges = 0x0B;
}  // namespace msr

// The PC's two 8259s, master and second controller cascaded on IRQ 2.
namespace pic {
constexpr std::uint16_t MasterCommand = 0x20;
constexpr std::uint16_t MasterMask = 0x21;
constexpr std::uint16_t SecondCommand = 0xA0;
constexpr std::uint16_t SecondMask = 0xA1;
constexpr std::uint8_t EndOfInterrupt = 0x20;  // non-specific
constexpr std::uint8_t CascadeLine = 0x04;     // IRQ 2 on the master
constexpr std::uint8_t LinesPerController = 8;
constexpr std::uint8_t Lines = 16;
}  // namespace pic

inline std::uint8_t UartRead(std::uint16_t base, std::uint8_t reg) {
  return IoIn(static_cast<std::uint16_t>(base + reg));
}

inline void UartWrite(std::uint16_t base, std::uint8_t reg, std::uint8_t value) {
  IoOut(static_cast<std::uint16_t>(base + reg), value);
}
