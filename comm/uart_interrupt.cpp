#include "comm/uart_interrupt.h"

#include <array>

#include "comm/port_layer.h"
#include "comm/uart_registers.h"
#include "comm/uart_waits.h"

namespace {

std::array<bool, kUartEntryPoints> entryPointInUse{};

// The registry is read here with interrupts disabled; PortOpen fills an
// entry before the port's interrupts are enabled and PortClose clears it
// after they are disabled.
template <std::uint8_t k>
void EntryPoint() {
  UartInterrupt(portRegistry[k - 1]);
}

constexpr std::array<InterruptHandler, kUartEntryPoints> kEntryPoints = {
    EntryPoint<1>,
    EntryPoint<2>,
    EntryPoint<3>,
    EntryPoint<4>,
};

template <typename Position>
void Advance(Position& position, std::uint8_t* start, std::uint8_t* end) {
  if (++position == end) position = start;
}

void ServeModemStatus(PortRecord* port) {
  const std::uint8_t status = UartRead(port->base, uartReg::Msr);
  port->msrShadow = static_cast<std::uint8_t>(status | (port->msrShadow & msr::KeptChanges));
  // The watched lines may be back at their ready levels. A character in
  // flight is not disturbed: the start sends only into an empty THR.
  if (port->outCount.load() > 0) UartStartTransmit(port);
}

void ServeThrEmpty(PortRecord* port) {
  port->txIdle = 1;
  port->lsrFlags |= UartRead(port->base, uartReg::Lsr);
  if (port->xoffOwed) {
    // The far end must stop before anything queued goes out; the THR-empty
    // interrupt stays enabled for what follows.
    port->xoffOwed = 0;
    port->txIdle = 0;
    UartWrite(port->base, uartReg::Thr, port->xoffChar);
    return;
  }
  if (port->outCount.load() > 0 && port->txHeld == txHeldBy::None) {
    UartStartTransmit(port);
  } else {
    UartWrite(port->base, uartReg::Ier, port->ierValue);
    port->txActive = 0;
  }
}

// The handler never waits for THR: on the emulated PC it empties only when
// the thread running the handler pumps the line. An XOFF that finds THR
// full is owed to the next THR-empty interrupt, which sends it first.
void SendXoff(PortRecord* port) {
  if (UartTransmitIfEmpty(port, port->xoffChar)) return;
  port->xoffOwed = 1;
  port->txIdle = 0;
  if (!port->txActive) {
    UartWrite(port->base, uartReg::Ier, static_cast<std::uint8_t>(port->ierValue | ier::ThrEmpty));
    port->txActive = 1;
  }
}

// One character taken from RBR, and the rest of a 16550A's FIFO with it.
void ServeReceivedData(PortRecord* port, std::uint8_t id) {
  const std::uint16_t base = port->base;
  for (;;) {
    port->rxChar = UartRead(base, uartReg::Rbr);
    const std::uint8_t c = port->rxChar;
    bool flowChar = false;
    if (port->swFlow & swFlowBit::ObeyFarEnd) {
      if (c == port->xoffChar) {
        port->xoffReceived = 1;
        flowChar = true;
      } else if (c == port->xonChar) {
        port->xoffReceived = 0;
        if (port->outCount.load() > 0) UartStartTransmit(port);
        flowChar = true;
      }
    }
    if (!flowChar) {
      const std::uint16_t count = port->inCount.load();
      if ((port->swFlow & swFlowBit::PaceFarEnd) && count >= port->swHighWater && !port->xoffSent) {
        port->xoffSent = 1;
        SendXoff(port);
      }
      if (port->hwFlowMask != 0 && count >= port->hwHighWater && !port->rxHeld) {
        port->mcrShadow ^= port->hwFlowMask;
        port->rxHeld = 1;
        UartWrite(base, uartReg::Mcr, port->mcrShadow);
      }
      if (count < port->inSize) {
        *port->inWrite = c;
        CountUp(port->inCount);
        Advance(port->inWrite, port->inStart, port->inEnd);
      } else {
        // Whatever is still in the FIFO is served by the next pass of the
        // IIR loop.
        ++port->overflowCount;
        return;
      }
    }
    if ((id & iir::FifoMask) == 0) return;
    const std::uint8_t status = UartRead(base, uartReg::Lsr);
    port->lsrFlags |= status;
    if (!(status & lsr::DataReady)) return;
  }
}

}  // namespace

InterruptHandler UartEntryPoint(std::uint8_t k) {
  if (k < 1 || k > kUartEntryPoints) return nullptr;
  return kEntryPoints[k - 1];
}

std::uint8_t UartTakeEntryPoint() {
  for (std::uint8_t k = 1; k <= kUartEntryPoints; ++k) {
    if (!entryPointInUse[k - 1]) {
      entryPointInUse[k - 1] = true;
      return k;
    }
  }
  return 0;
}

void UartFreeEntryPoint(std::uint8_t k) {
  if (k >= 1 && k <= kUartEntryPoints) entryPointInUse[k - 1] = false;
}

void UartFreeAllEntryPoints() { entryPointInUse.fill(false); }

void UartInterrupt(PortRecord* port) {
  if (port == nullptr) {
    // No port behind this entry point any more, so which controller raised
    // it is unknown: both are told, the second first. That is safe for a
    // line on the first controller too: while anything on the second is in
    // service, the cascade's in-service bit holds back IRQ 3-7, so the
    // second controller has nothing in service then.
    IoOut(pic::SecondCommand, pic::EndOfInterrupt);
    IoOut(pic::MasterCommand, pic::EndOfInterrupt);
    return;
  }
  const std::uint16_t base = port->base;
  for (std::uint8_t id = UartRead(base, uartReg::Iir); !(id & iir::NonePending);
       id = UartRead(base, uartReg::Iir)) {
    switch (id & iir::CauseMask) {
      case iir::ModemStatus:
        ServeModemStatus(port);
        break;
      case iir::ThrEmpty:
        ServeThrEmpty(port);
        break;
      case iir::ReceivedData:
        ServeReceivedData(port, id);
        break;
      case iir::LineStatus:
        port->lsrFlags |= UartRead(base, uartReg::Lsr);
        break;
    }
  }

  // The second controller first: the master's in-service bit for the
  // cascade must stay set until the second controller has been told.
  if (port->options & portOption::SecondPic) IoOut(pic::SecondCommand, pic::EndOfInterrupt);
  IoOut(pic::MasterCommand, pic::EndOfInterrupt);

  // The controllers are edge-triggered: dropping IER and setting it again
  // drops the UART's request and raises it anew if a cause is still
  // pending.
  if (!port->is8250B) {
    const std::uint8_t enabled = UartRead(base, uartReg::Ier);
    UartWrite(base, uartReg::Ier, 0);
    UartWrite(base, uartReg::Ier, enabled);
  }
}

void UartStartTransmit(PortRecord* port) {
  if (((port->msrShadow ^ port->hwReadyLevels) & port->hwWatchMask) != 0) {
    port->txHeld = txHeldBy::ModemLines;
    return;
  }
  if ((port->swFlow & swFlowBit::ObeyFarEnd) && port->xoffReceived) {
    port->txHeld = txHeldBy::Xoff;
    return;
  }
  UartWrite(port->base, uartReg::Ier, static_cast<std::uint8_t>(port->ierValue | ier::ThrEmpty));
  port->txActive = 1;
  // THR still full: the character stays queued, and the THR-empty
  // interrupt just enabled sends it once THR has room.
  if (!UartTransmitIfEmpty(port, *port->outRead)) return;
  port->txHeld = txHeldBy::None;
  CountDown(port->outCount);
  Advance(port->outRead, port->outStart, port->outEnd);
}

bool UartTransmitIfEmpty(PortRecord* port, std::uint8_t character) {
  if (port->txActive) port->txIdle = 0;
  if (!UartLsrHas(port, lsr::ThrEmpty)) return false;
  UartWrite(port->base, uartReg::Thr, character);
  return true;
}

bool UartTransmitNow(PortRecord* port, std::uint8_t character) {
  if (port->txActive) port->txIdle = 0;
  if (!UartWaitForSending(port, lsr::ThrEmpty)) return false;
  UartWrite(port->base, uartReg::Thr, character);
  return true;
}

void UartServeLostThrEmpty(PortRecord* port) {
  if (port->txActive && UartLsrHas(port, lsr::ThrEmpty)) ServeThrEmpty(port);
}
