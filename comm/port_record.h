#pragma once
// The port object: one record per open port, shared by the main line and the
// UART interrupt side.
//
// Sharing rule: the interrupt side runs with interrupts disabled; the main
// line touches a field that the interrupt side also changes only inside an
// InterruptGuard. inCount and outCount are atomic because the main line polls
// them outside the guard (a character waiting, room to send, the drain loop);
// a change that reads and writes them still takes the guard.
//
// Every change of a count is so made with interrupts disabled, one thread at
// a time: it is a load and a store (CountUp, CountDown), not a locked
// read-modify-write, which every byte sent and received would pay twice.
//
// The record holds atomics, so it is not an implicit-lifetime type: a record
// placed in a block from AllocBlock is constructed there with
// `new (block) PortRecord{}` before use.

#include <atomic>
#include <cstdint>

#include "platform/cpu.h"

// PortRecord::options.
namespace portOption {
constexpr std::uint16_t RestoreUartOnClose = 0x0010;  // PortClose puts back the registers saved at open
constexpr std::uint16_t DropMcrOnClose = 0x0020;      // PortClose writes 0 to MCR: DTR, RTS, OUT2 drop
constexpr std::uint16_t RaiseDtrRts = 0x0040;         // PortOpenWithLine raises DTR and RTS, else lowers them
constexpr std::uint16_t SecondPic = 0x1000;           // IRQ on the second 8259; owned by PortActivate
constexpr std::uint16_t AfterOpen = 0x0077;           // bits 0x0007 of it have no effect
}  // namespace portOption

// The modem status byte as the port layer reports it (MSR layout).
namespace msrBit {
constexpr std::uint8_t CtsChanged = 0x01;
constexpr std::uint8_t DsrChanged = 0x02;
constexpr std::uint8_t RingEnded = 0x04;
constexpr std::uint8_t DcdChanged = 0x08;
constexpr std::uint8_t Cts = 0x10;
constexpr std::uint8_t Dsr = 0x20;
constexpr std::uint8_t Ri = 0x40;
constexpr std::uint8_t Dcd = 0x80;
}  // namespace msrBit

// PortRecord::mcrShadow (MCR layout).
namespace mcrBit {
constexpr std::uint8_t Dtr = 0x01;
constexpr std::uint8_t Rts = 0x02;
constexpr std::uint8_t Out2 = 0x08;  // connects the UART's interrupt line
}  // namespace mcrBit

// PortRecord::swFlow.
namespace swFlowBit {
constexpr std::uint8_t PaceFarEnd = 0x01;  // send XOFF/XON as the receive buffer fills and drains
constexpr std::uint8_t ObeyFarEnd = 0x02;  // stop sending on XOFF, go on at XON
}  // namespace swFlowBit

// PortRecord::txHeld.
namespace txHeldBy {
constexpr std::uint8_t None = 0;
constexpr std::uint8_t ModemLines = 1;
constexpr std::uint8_t Xoff = 2;
}  // namespace txHeldBy

// The UART as it was before the port was opened, and the vector it displaced.
struct UartSavedState {
  std::uint8_t savedIer = 0;
  std::uint8_t savedMcr = 0;
  std::uint8_t savedLcr = 0;
  std::uint8_t savedDll = 0;
  std::uint8_t savedDlm = 0;
  std::uint8_t savedFifo = 0;
  InterruptHandler savedHandler = nullptr;
};

struct PortRecord;

using PortCloseProc = void (*)(PortRecord*& port);
// The handler gets the code by reference; what it does to it stays its own.
using PortErrorHandler = void (*)(void* errorData, std::uint16_t& code);
using PortAbortCheck = bool (*)();

inline void CountUp(std::atomic<std::uint16_t>& count) {
  count.store(static_cast<std::uint16_t>(count.load(std::memory_order_relaxed) + 1), std::memory_order_release);
}
inline void CountDown(std::atomic<std::uint16_t>& count) {
  count.store(static_cast<std::uint16_t>(count.load(std::memory_order_relaxed) - 1), std::memory_order_release);
}

struct PortRecord {
  std::uint16_t base = 0;  // register n at base + n
  std::uint16_t options = 0;
  std::uint16_t inSize = 0;  // 10..65521
  std::atomic<std::uint16_t> inCount{0};
  std::uint16_t outSize = 0;  // 10..65521
  std::atomic<std::uint16_t> outCount{0};
  std::uint16_t overflowCount = 0;  // received and thrown away; cleared when reported
  std::uint16_t swHighWater = 0;    // inCount at which XOFF goes out
  std::uint16_t swLowWater = 0;     // inCount below which XON goes out
  std::uint16_t hwHighWater = 0;    // inCount at which the flow lines drop
  std::uint16_t hwLowWater = 0;     // inCount below which they rise again
  std::int32_t baud = 0;            // bits per second

  // Ring buffers: start, where the next byte goes, where the next is taken,
  // one past the end. The interrupt side writes the receive buffer and reads
  // the transmit buffer.
  std::uint8_t* inStart = nullptr;
  std::uint8_t* inWrite = nullptr;
  std::uint8_t* inRead = nullptr;
  std::uint8_t* inEnd = nullptr;
  std::uint8_t* outStart = nullptr;
  std::uint8_t* outWrite = nullptr;
  std::uint8_t* outRead = nullptr;
  std::uint8_t* outEnd = nullptr;

  std::uint8_t portIndex = 0;     // 0-7, the resource table entry
  std::uint8_t vector = 0;        // interrupt vector hooked
  std::uint8_t irq = 0;           // 0-15
  std::uint8_t ierValue = 0;      // IER while nothing is being sent: 0x0D
  std::uint8_t registrySlot = 0;  // PortRegistry entry, 1-36
  std::uint8_t entryPoint = 0;    // interrupt entry point, 1-4
  std::uint8_t msrShadow = 0;     // change bits stay set until a caller clears them
  std::uint8_t mcrShadow = 0;     // last value written to MCR
  std::uint8_t lsrFlags = 0;      // line status gathered since last reported
  std::uint8_t lcrShadow = 0;     // frame format for LCR
  std::uint8_t swFlow = 0;        // swFlowBit
  std::uint8_t xoffReceived = 0;
  std::uint8_t xoffSent = 0;
  std::uint8_t xoffOwed = 0;  // XOFF due while THR was full: the next THR-empty interrupt sends it first
  std::uint8_t xonChar = 0;
  std::uint8_t xoffChar = 0;
  std::uint8_t txIdle = 0;    // no transmit interrupt will come: start the next byte from the main line
  std::uint8_t txActive = 0;  // transmit interrupt enabled, a byte in flight
  std::uint8_t is8250B = 0;   // the interrupt side skips its IER re-arm
  std::uint8_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::uint8_t dataBits = 0;  // 5-8
  std::uint8_t stopBits = 0;  // 1 or 2
  std::uint8_t rxChar = 0;    // byte just taken from the receiver
  std::uint8_t txHeld = 0;    // txHeldBy
  std::uint8_t hwReadyLevels = 0;   // levels of the watched MSR bits that allow sending
  std::uint8_t hwWatchMask = 0;     // MSR bits gating transmission: CTS, DSR
  std::uint8_t hwAssertLevels = 0;  // levels of the flow lines that let the far end send
  std::uint8_t hwFlowMask = 0;      // MCR bits used to stop the far end: DTR, RTS
  std::uint8_t rxHeld = 0;          // the flow lines are in the stop state
  std::uint8_t foldErrors = 0;      // PortReportError leaves commError modulo 10000

  PortCloseProc closeProc = nullptr;  // used by PortLayerExit
  PortErrorHandler errorHandler = nullptr;
  void* errorData = nullptr;
  PortAbortCheck abortCheck = nullptr;  // asked during timed waits

  UartSavedState savedState;
};
