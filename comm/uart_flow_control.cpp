/*
 * Stores the settings for modem-line and XON/XOFF flow control in the PortRecord and reports who
 * is holding whom. The enabling calls check their arguments, then only fill in masks, levels and
 * thresholds; the interrupt side acts on them as characters arrive and leave. Because it shares
 * these fields, they are changed and read inside an InterruptGuard.
 */
#include "comm/port_layer.h"
#include "comm/uart_driver.h"
#include "comm/uart_refusals.h"
#include "platform/cpu.h"

namespace {

constexpr std::uint16_t kLowestThreshold = 10;

// PortSetHardwareFlow's option bits.
namespace hwOption {
constexpr std::uint16_t UseDtr = 0x01;
constexpr std::uint16_t UseRts = 0x02;
constexpr std::uint16_t WatchDsr = 0x04;
constexpr std::uint16_t WatchCts = 0x08;
constexpr std::uint16_t DtrActiveLow = 0x10;
constexpr std::uint16_t RtsActiveLow = 0x20;
constexpr std::uint16_t DsrActiveLow = 0x40;
constexpr std::uint16_t CtsActiveLow = 0x80;
}  // namespace hwOption

// PortHardwareFlowState and PortSoftwareFlowState.
namespace flowState {
constexpr std::uint8_t Off = 0;
constexpr std::uint8_t Flowing = 1;
constexpr std::uint8_t SendingHeld = 2;  // by the watched lines, or by the far end's XOFF
constexpr std::uint8_t FarEndHeld = 3;   // by the flow lines, or by this side's XOFF
constexpr std::uint8_t BothHeld = 4;
}  // namespace flowState

std::uint8_t FlowState(bool sendingHeld, bool farEndHeld) {
  if (sendingHeld && farEndHeld) return flowState::BothHeld;
  if (sendingHeld) return flowState::SendingHeld;
  if (farEndHeld) return flowState::FarEndHeld;
  return flowState::Flowing;
}

// With inSize 1000, high 800 and low 200 fit; high 200 and low 800 do not, since the low mark may
// not lie above the high one.
bool ThresholdsFit(const PortRecord* port, std::uint16_t high, std::uint16_t low) {
  return InRange(high, kLowestThreshold, port->inSize) && InRange(low, kLowestThreshold, high);
}

}  // namespace

namespace uart {

void PortSetHardwareFlow(PortRecord* port, bool enable, std::uint16_t highWater, std::uint16_t lowWater,
                         std::uint16_t optionBits) {
  commError = commCode::None;
  if (RefuseNoPort(port)) return;
  if (!enable) {
    InterruptGuard guard;
    // An empty watch mask can no longer hold UartStartTransmit, and an empty flow mask keeps the
    // receive side from toggling MCR.
    port->hwFlowMask = 0;
    port->hwWatchMask = 0;
    return;
  }
  if (optionBits == 0) {
    PortReportError(port, commCode::NoFlowBits);
    return;
  }
  if (!ThresholdsFit(port, highWater, lowWater)) {
    PortReportError(port, commCode::BadFlowThreshold);
    return;
  }
  // Sending is held while a watched line differs from its ready level. Options 0x89 (UseDtr,
  // WatchCts, CtsActiveLow) give watch = CTS, ready = 0, lines = DTR, asserted = DTR, so a set CTS
  // bit holds sending.
  std::uint8_t watch = 0;
  std::uint8_t ready = 0;
  if (optionBits & hwOption::WatchDsr) {
    watch |= msrBit::Dsr;
    if (!(optionBits & hwOption::DsrActiveLow)) ready |= msrBit::Dsr;
  }
  if (optionBits & hwOption::WatchCts) {
    watch |= msrBit::Cts;
    if (!(optionBits & hwOption::CtsActiveLow)) ready |= msrBit::Cts;
  }
  std::uint8_t lines = 0;
  std::uint8_t asserted = 0;
  if (optionBits & hwOption::UseDtr) {
    lines |= mcrBit::Dtr;
    if (!(optionBits & hwOption::DtrActiveLow)) asserted |= mcrBit::Dtr;
  }
  if (optionBits & hwOption::UseRts) {
    lines |= mcrBit::Rts;
    if (!(optionBits & hwOption::RtsActiveLow)) asserted |= mcrBit::Rts;
  }
  // The handler must not see a new watch mask beside old ready levels, or it would misjudge the
  // lines.
  InterruptGuard guard;
  port->hwWatchMask = watch;
  port->hwReadyLevels = ready;
  port->hwFlowMask = lines;
  port->hwAssertLevels = asserted;
  port->hwHighWater = highWater;
  port->hwLowWater = lowWater;
}

std::uint8_t PortHardwareFlowState(PortRecord* port) {
  if (RefuseNoPort(port)) return flowState::Off;
  InterruptGuard guard;
  if (port->hwFlowMask == 0 && port->hwWatchMask == 0) return flowState::Off;
  // txHeld records why the last start was refused, and UartStartTransmit tests the modem lines
  // before XOFF.
  return FlowState(port->txHeld == txHeldBy::ModemLines, port->rxHeld != 0);
}

void PortSetSoftwareFlow(PortRecord* port, bool enable, std::uint16_t highWater, std::uint16_t lowWater,
                         std::uint8_t optionBits) {
  commError = commCode::None;
  if (RefuseNoPort(port)) return;
  if (!enable) {
    InterruptGuard guard;
    port->swFlow = 0;
    return;
  }
  // The thresholds matter only for pacing the far end, so obeying its XOFF alone accepts whatever
  // values are passed.
  if ((optionBits & swFlowBit::PaceFarEnd) && !ThresholdsFit(port, highWater, lowWater)) {
    PortReportError(port, commCode::BadFlowThreshold);
    return;
  }
  InterruptGuard guard;
  port->swFlow = optionBits;
  port->swHighWater = highWater;
  port->swLowWater = lowWater;
  // A leftover xoffReceived would hold sending until an XON came.
  port->xoffReceived = 0;
  port->xoffSent = 0;
  port->xoffOwed = 0;
}

std::uint8_t PortSoftwareFlowState(PortRecord* port) {
  if (RefuseNoPort(port)) return flowState::Off;
  InterruptGuard guard;
  if (port->swFlow == 0) return flowState::Off;
  return FlowState(port->xoffReceived != 0, port->xoffSent != 0);
}

void PortSetFlowChars(PortRecord* port, std::uint8_t xon, std::uint8_t xoff, bool resume) {
  if (RefuseNoPort(port)) return;
  InterruptGuard guard;
  // The flag is cleared first because UartStartTransmit refuses to send under a received XOFF.
  // Resuming works even when the new characters are refused below.
  if (resume && port->xoffReceived) {
    port->xoffReceived = 0;
    if (port->outCount.load() > 0) uart::PortKickTransmitter(port);
  }
  // Equal characters could never be told apart.
  if (xon != xoff) {
    port->xonChar = xon;
    port->xoffChar = xoff;
  }
}

}  // namespace uart
