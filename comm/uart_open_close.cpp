/*
 * Opens and closes a port's UART. An open allocates the record and its two buffers, probes the
 * chip, claims a registry entry and an interrupt entry point, adopts the current line settings and
 * only then activates the port; each failure gives back what was obtained so far and leaves the
 * caller's pointer null. Closing deactivates first and frees memory last, so the handler does not
 * work on a released record. Results are reported through commError.
 */
#include <new>

#include "comm/port_layer.h"
#include "comm/uart_chip.h"
#include "comm/uart_driver.h"
#include "comm/uart_interrupt.h"
#include "comm/uart_refusals.h"
#include "comm/uart_registers.h"
#include "comm/uart_resources.h"
#include "platform/cpu.h"

namespace {

constexpr std::uint16_t kSmallestBuffer = 10;
constexpr std::uint16_t kLargestBuffer = 65521;
constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;

// The lowest free registry entry (1-36), 0 for none.
std::uint8_t FreeRegistryEntry() {
  for (int n = 1; n <= kPortRegistrySize; ++n) {
    if (portRegistry[n - 1] == nullptr) return static_cast<std::uint8_t>(n);
  }
  return 0;
}

// The entry point reads the registry with interrupts disabled.
void SetRegistryEntry(std::uint8_t n, PortRecord* port) {
  InterruptGuard guard;
  portRegistry[n - 1] = port;
}

// Releases what an open obtained, in any state of completion.
void ReleasePort(PortRecord*& port) {
  // The buffers go first, since their addresses and sizes are kept in the record. The destructor
  // is called by hand because the record was built with placement new.
  FreeBlock(port->inStart, port->inSize);
  FreeBlock(port->outStart, port->outSize);
  port->~PortRecord();
  FreeBlock(port, sizeof(PortRecord));
  port = nullptr;
}

// Buffers empty, no flow control, the built-in handlers.
void SetUpRecord(PortRecord* port) {
  // Needs the buffers and their sizes in place. The end pointers lie one past the last byte, where
  // Advance wraps to the start. Equal read and write positions mean either empty or full; the
  // counts tell which.
  port->swFlow = 0;
  port->hwFlowMask = 0;
  port->hwWatchMask = 0;
  port->xoffReceived = 0;
  port->xoffSent = 0;
  port->xoffOwed = 0;
  port->rxHeld = 0;
  port->txHeld = txHeldBy::None;
  port->xonChar = kXon;
  port->xoffChar = kXoff;
  port->inCount = 0;
  port->outCount = 0;
  port->overflowCount = 0;
  port->inWrite = port->inRead = port->inStart;
  port->inEnd = port->inStart + port->inSize;
  port->outWrite = port->outRead = port->outStart;
  port->outEnd = port->outStart + port->outSize;
  port->options = portOption::AfterOpen;
  port->txActive = 0;
  port->foldErrors = 0;
  port->closeProc = uart::PortClose;
  port->errorHandler = PortIgnoreError;
  port->errorData = nullptr;
  port->abortCheck = PortNeverAbort;
}

}  // namespace

namespace uart {

void PortOpen(PortRecord*& port, std::uint8_t index, std::uint16_t inSize, std::uint16_t outSize) {
  commError = commCode::None;
  // Cleared before the checks, so a refused open never leaves an old pointer with the caller.
  port = nullptr;
  if (!InRange(inSize, kSmallestBuffer, kLargestBuffer) || !InRange(outSize, kSmallestBuffer, kLargestBuffer)) {
    commError = commCode::BadBufferSize;
    return;
  }
  // The resource table knows eight ports; any other index has no UART.
  if (index >= kPortIndexes) {
    commError = commCode::NoUart;
    return;
  }

  void* block = nullptr;
  if (!AllocBlock(block, sizeof(PortRecord))) {
    commError = commCode::NotEnoughMemory;
    return;
  }
  port = new (block) PortRecord{};
  // The sizes are stored before the buffers are allocated because ReleasePort passes them to
  // FreeBlock if an allocation fails.
  port->inSize = inSize;
  port->outSize = outSize;
  if (!AllocBlock(port->inStart, inSize) || !AllocBlock(port->outStart, outSize)) {
    commError = commCode::NotEnoughMemory;
    ReleasePort(port);
    return;
  }

  // These two ports have different resources on a PS/2, so their table entry is chosen anew at
  // each open, before base and vector are copied from it.
  if (index == kThirdPortIndex || index == kFourthPortIndex) {
    const auto& choices = IsPs2Machine() ? kPs2ThirdAndFourth : kOtherThirdAndFourth;
    portResourceTable[index] = choices[index - kThirdPortIndex];
  }
  port->base = portResourceTable[index].base;
  port->vector = portResourceTable[index].vector;
  port->portIndex = index;

  if (!UartPresent(port->base) || !UartIerWritable(port->base)) {
    commError = commCode::NoUart;
    ReleasePort(port);
    return;
  }
  // Taken before the port is set up, so that PortClose can put the earlier register state back.
  UartSaveRegisters(port->base, port->savedState);

  const std::uint8_t entry = FreeRegistryEntry();
  // An entry point is taken only once a registry entry is found, so this failure has none to give
  // back.
  const std::uint8_t entryPoint = entry == 0 ? 0 : UartTakeEntryPoint();
  if (entryPoint == 0) {
    commError = commCode::NoFreeEntry;
    ReleasePort(port);
    return;
  }
  port->entryPoint = entryPoint;
  port->registrySlot = entry;
  SetRegistryEntry(entry, port);

  SetUpRecord(port);
  port->is8250B = UartDetect(port->base, false) == UartType::Ins8250B;
  uart::PortGetLine(port, port->baud, port->parity, port->dataBits, port->stopBits, true);
  // PortSetLine writes lcrShadow to LCR to close the divisor latch before it works out the new
  // frame; 0 has DLAB clear.
  port->lcrShadow = 0;
  bool dtr = false;
  bool rts = false;
  // Called for its side effect: it loads mcrShadow from the hardware. The two results are not
  // used.
  uart::PortGetModemLines(port, dtr, rts);
  port->irq = portResourceTable[index].irq;
  uart::PortDeactivate(port, false);
  uart::PortActivate(port, true);
}

void PortOpenWithLine(PortRecord*& port, std::uint8_t index, std::int32_t baud, std::uint8_t parity,
                      std::uint8_t dataBits, std::uint8_t stopBits, std::uint16_t inSize, std::uint16_t outSize,
                      std::uint16_t options) {
  uart::PortOpen(port, index, inSize, outSize);
  if (commError != commCode::None) return;
  uart::PortSetLine(port, baud, parity, dataBits, stopBits);
  if (commError != commCode::None) {
    // The clean-up calls may overwrite commError, so the reason for the refusal is kept and put
    // back at the end.
    const std::uint16_t code = commError;
    uart::PortDeactivate(port, true);
    SetRegistryEntry(port->registrySlot, nullptr);
    UartFreeEntryPoint(port->entryPoint);
    ReleasePort(port);
    commError = code;
    return;
  }
  {
    InterruptGuard guard;
    // The caller's options replace the defaults, but SecondPic must survive: UartInterrupt needs
    // it to end the interrupt at the second controller as well.
    port->options = static_cast<std::uint16_t>(options | (port->options & portOption::SecondPic));
  }
  const bool raise = (options & portOption::RaiseDtrRts) != 0;
  uart::PortSetModemLines(port, raise, raise);
}

void PortClose(PortRecord*& port) {
  commError = commCode::None;
  if (port == nullptr) return;
  const std::uint16_t base = port->base;
  uart::PortDeactivate(port, false);
  // Either the whole saved register state goes back, or just the vector, with OUT2 dropped to cut
  // the UART's interrupt line while DTR and RTS stay as they are.
  if (port->options & portOption::RestoreUartOnClose) {
    UartRestoreRegisters(base, port->savedState);
  } else {
    SetInterruptVector(port->vector, port->savedState.savedHandler);
    InterruptGuard guard;
    port->mcrShadow &= static_cast<std::uint8_t>(~mcrBit::Out2);
    UartWrite(base, uartReg::Mcr, port->mcrShadow);
  }
  // Comes after both branches, so it also overrides an MCR value that was just restored.
  if (port->options & portOption::DropMcrOnClose) UartWrite(base, uartReg::Mcr, 0);
  // Reading them clears whatever the UART still has pending.
  UartRead(base, uartReg::Lsr);
  UartRead(base, uartReg::Msr);
  UartRead(base, uartReg::Rbr);
  UartRead(base, uartReg::Iir);

  // Copied now because the record is gone by the time the registry entry is cleared.
  const std::uint8_t entry = port->registrySlot;
  UartFreeEntryPoint(port->entryPoint);
  // `port` may be the registry entry itself (the exit clean-up closes
  // through it), so the record is released through a copy.
  PortRecord* record = port;
  ReleasePort(record);
  port = nullptr;
  // Entries count from 1; 0 would index before the start of the registry.
  if (entry != 0) SetRegistryEntry(entry, nullptr);
}

}  // namespace uart
