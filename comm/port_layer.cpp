/*
 * Keeps the registry of open ports and carries the callers' requests to whichever driver fills
 * portDriverTable. Some operations add logic around a slot, such as a timed wait or a read and
 * clear under one guard; the door kit's calls at the end only forward. Failures travel through the
 * shared commError. PortLayerInit has to run before a driver installs its slots, because it
 * overwrites the whole table, and PortLayerExit later closes the ports still registered.
 */
#include "comm/port_layer.h"

#include <new>

#include "platform/cpu.h"
#include "platform/dos.h"

std::uint16_t commError = 0;
std::array<PortRecord*, kPortRegistrySize> portRegistry{};

namespace {

ExitProcedure previousExit = nullptr;
bool exitLinked = false;

constexpr std::uint16_t kConditionModulus = 10000;

}  // namespace

// ---- start-up and end -------------------------------------------------------

void PortLayerInit() {
  portDriverTable = kDefaultPortDriverTable;
  portRegistry.fill(nullptr);
  // Linking twice would make the link its own predecessor and the exit chain
  // would never end.
  if (!exitLinked) {
    previousExit = ExitProc();
    SetExitProc(PortLayerExit);
    exitLinked = true;
  }
}

void PortLayerExit() {
  // Unlinking comes before the closing, so the chain already points at the previous link while
  // ports are closed. Clearing exitLinked lets a later PortLayerInit link again.
  SetExitProc(previousExit);
  exitLinked = false;
  for (PortRecord*& entry : portRegistry) {
    // The entry itself is the reference, so the close clears it.
    if (entry && entry->closeProc) entry->closeProc(entry);
  }
}

// ---- generic operations -----------------------------------------------------

void PortSetDtr(PortRecord* port, bool on) {
  if (!port) return;
  std::uint8_t mcr;
  {
    // The guard covers only the read of the shadow and ends before setModemLines, which expects to
    // be called with interrupts enabled.
    InterruptGuard guard;
    mcr = port->mcrShadow;
  }
  portDriverTable.setModemLines(port, on, (mcr & mcrBit::Rts) != 0);
}

void PortSetRts(PortRecord* port, bool on) {
  if (!port) return;
  std::uint8_t mcr;
  {
    InterruptGuard guard;
    mcr = port->mcrShadow;
  }
  portDriverTable.setModemLines(port, (mcr & mcrBit::Dtr) != 0, on);
}

std::uint8_t PortGetModemStatus(PortRecord* port, std::uint8_t keepMask) {
  if (!port) return 0;
  // The interrupt side sets change bits at any time; one cleared between the
  // read and the mask would be lost.
  InterruptGuard guard;
  // The status is taken before the mask, so the caller still sees the bits being cleared. A
  // keepMask of 0xF0 clears the four change bits; 0xFF clears nothing.
  std::uint8_t status = portDriverTable.modemStatus(port);
  port->msrShadow &= keepMask;
  return status;
}

bool PortCarrier(PortRecord* port) { return (PortGetModemStatus(port, 0xFF) & msrBit::Dcd) != 0; }

std::uint16_t PortOutputFree(PortRecord* port) {
  if (!port) return 0;
  // The zeros matter with the default table, whose stub leaves the counts alone: the answer is
  // then 0.
  std::uint16_t inFree = 0, outFree = 0, inUsed = 0, outUsed = 0;
  portDriverTable.bufferCounts(port, inFree, outFree, inUsed, outUsed);
  return outFree;
}

bool PortWaitExpired(PortRecord* port, const TickTimer& timer) {
  // Time is tested first, so a wait that has run out reports 2923 even if the abort check would
  // also give up.
  if (TickTimerDone(timer)) {
    commError = commCode::TimedOut;
    return true;
  }
  if (port && port->abortCheck && port->abortCheck()) {
    commError = commCode::Aborted;
    return true;
  }
  return false;
}

void PortDrain(PortRecord* port, std::uint16_t ticks) {
  // A code left by an earlier operation would otherwise end the loop below before its first wait.
  commError = commCode::None;
  if (!port) return;
  TickTimer timer;
  TickTimerStart(timer, ticks);
  while (commError == commCode::None && port->outCount.load() != 0) {
    if (PortWaitExpired(port, timer)) break;
    // Only an interrupt empties the buffer and only a tick ends the wait.
    HaltUntilInterrupt();
  }
  // The wait leaves the plain code, and reporting adds 10000: 2923 is handed on as 12923. An empty
  // buffer leaves commError at 0 and reports nothing.
  std::uint16_t condition = commError % kConditionModulus;
  if (condition == commCode::TimedOut || condition == commCode::Aborted) {
    portDriverTable.reportError(port, static_cast<std::uint16_t>(condition + commCode::Reported));
  }
}

void PortClearOptions(PortRecord* port, std::uint16_t mask) {
  if (!port) return;
  // The interrupt side reads the options (which controllers to tell).
  InterruptGuard guard;
  // SecondPic is taken out of the mask first: a mask of 0x1010 clears only 0x0010, so options
  // 0x1070 become 0x1060.
  port->options &= static_cast<std::uint16_t>(~(mask & ~portOption::SecondPic));
}

void PortReportError(PortRecord* port, std::uint16_t code) {
  commError = code;
  if (!port) return;
  if (port->errorHandler && port->errorHandler != PortIgnoreError) {
    // The handler gets a copy, so changing its argument does not alter commError.
    std::uint16_t handed = code;
    port->errorHandler(port->errorData, handed);
  }
  // Folding comes after the handler, which therefore sees the full code: it is told 12923, then
  // commError becomes 2923.
  if (port->foldErrors) commError %= kConditionModulus;
}

void PortIgnoreError(void*, std::uint16_t&) {}

bool PortNeverAbort() { return false; }

// ---- memory and ranges ------------------------------------------------------

bool AllocBlock(void*& block, std::uint16_t size) {
  // The nothrow form returns null when the heap is full, so failure reaches the caller as false
  // and not as an exception.
  block = ::operator new(size, std::nothrow);
  return block != nullptr;
}

void FreeBlock(void*& block, std::uint16_t) {
  if (!block) return;
  ::operator delete(block);
  block = nullptr;
}

bool InRange(std::uint16_t value, std::uint16_t low, std::uint16_t high) { return low <= value && value <= high; }

// ---- the door kit's calls ---------------------------------------------------

void PortOpen(PortRecord*& port, std::uint8_t index, std::uint16_t inSize, std::uint16_t outSize) {
  // These calls do not test for a none port themselves; that is left to the operation in the slot.
  portDriverTable.open(port, index, inSize, outSize);
}

void PortClose(PortRecord*& port) { portDriverTable.close(port); }

void PortSetLine(PortRecord* port, std::int32_t baud, std::uint8_t parity, std::uint8_t dataBits,
                 std::uint8_t stopBits) {
  portDriverTable.setLine(port, baud, parity, dataBits, stopBits);
}

void PortSetResources(std::uint8_t index, std::uint16_t base, std::uint8_t irq, std::uint8_t vector) {
  portDriverTable.setResources(index, base, irq, vector);
}

bool PortCharReady(PortRecord* port) { return portDriverTable.charReady(port); }

void PortReceive(PortRecord* port, std::uint8_t& character) { portDriverTable.receive(port, character); }

void PortSend(PortRecord* port, std::uint8_t character) { portDriverTable.send(port, character); }
