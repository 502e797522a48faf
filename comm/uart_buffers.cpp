#include "comm/port_layer.h"
#include "comm/uart_driver.h"
#include "comm/uart_interrupt.h"
#include "comm/uart_refusals.h"
#include "comm/uart_registers.h"
#include "platform/cpu.h"

namespace {

constexpr std::uint8_t kNoCharacter = 0xFF;

template <typename Position>
void Advance(Position& position, std::uint8_t* start, std::uint8_t* end) {
  if (++position == end) position = start;
}

// The line error gathered by the interrupt side, highest priority first, or
// else the overflow count; 0 for none. Interrupts disabled.
std::uint16_t TakeReceiveError(PortRecord* port) {
  const std::uint8_t flags = port->lsrFlags;
  std::uint16_t code = commCode::None;
  if (flags & lsr::Overrun) {
    code = commCode::Overrun;
  } else if (flags & lsr::Parity) {
    code = commCode::ParityError;
  } else if (flags & lsr::Framing) {
    code = commCode::FramingError;
  }
  if (code != commCode::None) {
    port->lsrFlags = static_cast<std::uint8_t>(flags & ~lsr::ErrorBits);
  } else if (port->overflowCount > 0) {
    code = commCode::BufferOverflow;
    port->overflowCount = 0;
  }
  return code;
}

// Cancels an XOFF the interrupt side owes; whether there was one.
// Interrupts disabled.
bool TakeOwedXoff(PortRecord* port) {
  const bool owed = port->xoffOwed != 0;
  port->xoffOwed = 0;
  return owed;
}

// With the receive buffer below the low water marks, the far end may send
// again. Interrupts disabled.
void ReleaseFarEnd(PortRecord* port) {
  const std::uint16_t count = port->inCount.load();
  if (port->hwFlowMask != 0 && port->rxHeld && count < port->hwLowWater) {
    port->mcrShadow ^= port->hwFlowMask;
    UartWrite(port->base, uartReg::Mcr, port->mcrShadow);
    port->rxHeld = 0;
  }
  if (port->swFlow != 0 && port->xoffSent && count < port->swLowWater) {
    port->xoffSent = 0;
    // An XOFF still owed never reached the far end: nothing to undo.
    if (TakeOwedXoff(port)) return;
    if (UartTransmitNow(port, port->xonChar)) return;
    // THR stayed full: the XON goes through the transmit buffer instead, so
    // the far end is never left stopped. The error PortReceive has just
    // reported stays the one its caller sees.
    const std::uint16_t reported = commError;
    uart::PortSend(port, port->xonChar);
    if (commError == commCode::None) commError = reported;
  }
}

// The interrupt side toggles the flow lines in mcrShadow.
bool ModemLineIsUp(PortRecord* port, std::uint8_t line) {
  InterruptGuard guard;
  return (port->mcrShadow & line) != 0;
}

// Starts the transmitter when it is idle and characters are queued.
// Interrupts disabled.
void KickIfIdle(PortRecord* port) {
  // With nothing queued there is nothing to start: the transmitter would
  // send a stale byte and the count would wrap.
  if (port->txIdle && port->outCount.load() > 0) UartStartTransmit(port);
}

void ReportEmpty(PortRecord* port, std::uint8_t& character) {
  character = kNoCharacter;
  PortReportError(port, commCode::BufferEmpty + commCode::Reported);
  commError = commCode::BufferEmpty;
}

}  // namespace

namespace uart {

void PortReceive(PortRecord* port, std::uint8_t& character) {
  commError = commCode::None;
  if (RefuseNoPort(port)) {
    character = kNoCharacter;
    return;
  }
  // Only the interrupt side adds to the count: a character seen here stays.
  if (port->inCount.load() == 0) {
    ReportEmpty(port, character);
    return;
  }
  std::uint16_t code = commCode::None;
  {
    InterruptGuard guard;
    character = *port->inRead;
    Advance(port->inRead, port->inStart, port->inEnd);
    CountDown(port->inCount);
    code = TakeReceiveError(port);
  }
  // The error handler is the client's: it is told with interrupts enabled.
  if (code != commCode::None) PortReportError(port, static_cast<std::uint16_t>(code + commCode::Reported));
  InterruptGuard guard;
  ReleaseFarEnd(port);
}

void PortPeek(PortRecord* port, std::uint8_t& character, std::uint16_t position) {
  commError = commCode::None;
  if (RefuseNoPort(port)) {
    character = kNoCharacter;
    return;
  }
  if (position == 0 || position > port->inCount.load()) {
    ReportEmpty(port, character);
    return;
  }
  // Only the main line moves inRead, and the bytes up to inCount are
  // stored before the count says so.
  std::size_t offset = static_cast<std::size_t>(port->inRead - port->inStart) + (position - 1u);
  if (offset >= port->inSize) offset -= port->inSize;
  character = port->inStart[offset];
}

void PortSend(PortRecord* port, std::uint8_t character) {
  commError = commCode::None;
  if (RefuseNoPort(port)) return;
  bool stored = false;
  {
    InterruptGuard guard;
    if (port->outCount.load() < port->outSize) {
      *port->outWrite = character;
      CountUp(port->outCount);
      Advance(port->outWrite, port->outStart, port->outEnd);
      KickIfIdle(port);
      stored = true;
    }
  }
  if (!stored) PortReportError(port, commCode::BufferOverflow + commCode::Reported);
}

void PortKickTransmitter(PortRecord* port) {
  if (RefuseNoPort(port)) return;
  InterruptGuard guard;
  KickIfIdle(port);
}

bool PortCharReady(PortRecord* port) {
  if (RefuseNoPort(port)) return false;
  return port->inCount.load() > 0;
}

bool PortCanSend(PortRecord* port) {
  if (RefuseNoPort(port)) return false;
  return port->outCount.load() < port->outSize;
}

void PortBufferCounts(PortRecord* port, std::uint16_t& inFree, std::uint16_t& outFree, std::uint16_t& inUsed,
                      std::uint16_t& outUsed) {
  if (RefuseNoPort(port)) {
    inFree = outFree = inUsed = outUsed = 0;
    return;
  }
  inUsed = port->inCount.load();
  outUsed = port->outCount.load();
  inFree = static_cast<std::uint16_t>(port->inSize - inUsed);
  outFree = static_cast<std::uint16_t>(port->outSize - outUsed);
}

void PortFlush(PortRecord* port, bool receive, bool transmit) {
  if (RefuseNoPort(port)) return;
  if (receive) {
    bool wasHeld = false;
    bool sendXon = false;
    {
      InterruptGuard guard;
      port->inRead = port->inWrite;
      port->inCount = 0;
      wasHeld = port->rxHeld != 0;
      port->rxHeld = 0;
      sendXon = port->swFlow != 0 && port->xoffSent;
      if (sendXon) port->xoffSent = 0;
      if (TakeOwedXoff(port)) sendXon = false;
    }
    // Each flow line goes back to the level that lets the far end send; the
    // other line keeps the level it has.
    const std::uint8_t flowLines = port->hwFlowMask;
    const std::uint8_t asserted = port->hwAssertLevels;
    if (wasHeld && (flowLines & mcrBit::Dtr)) {
      uart::PortSetModemLines(port, (asserted & mcrBit::Dtr) != 0, ModemLineIsUp(port, mcrBit::Rts));
    }
    if (wasHeld && (flowLines & mcrBit::Rts)) {
      uart::PortSetModemLines(port, ModemLineIsUp(port, mcrBit::Dtr), (asserted & mcrBit::Rts) != 0);
    }
    if (sendXon) uart::PortSend(port, port->xonChar);
  }
  if (transmit) {
    InterruptGuard guard;
    port->outRead = port->outWrite;
    port->outCount = 0;
  }
}

}  // namespace uart
