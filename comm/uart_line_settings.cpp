#include <array>

#include "comm/port_layer.h"
#include "comm/uart_driver.h"
#include "comm/uart_interrupt.h"
#include "comm/uart_refusals.h"
#include "comm/uart_registers.h"
#include "comm/uart_waits.h"
#include "platform/cpu.h"

namespace {

constexpr std::int32_t kClock = 115200;  // the divisor latch divides this
constexpr std::int32_t kSlowestBaud = 110;
constexpr std::int32_t kFastestBaud = 115200;
constexpr std::uint8_t kFewestDataBits = 5;
constexpr std::uint8_t kMostDataBits = 8;
// Reads of LSR that PortGetLine gives a character still leaving to finish
// before it reads the divisor.
constexpr std::uint32_t kTemtWaitReads = 30000;

constexpr std::array<std::uint8_t, 5> kParityBits = {0, lcr::ParityOdd, lcr::ParityEven, lcr::ParityMark,
                                                     lcr::ParitySpace};

bool FrameKnown(std::uint8_t parity, std::uint8_t dataBits, std::uint8_t stopBits) {
  return parity < kParityBits.size() && dataBits >= kFewestDataBits && dataBits <= kMostDataBits &&
         (stopBits == 1 || stopBits == 2);
}

// LCR's parity field (bits 3-5 shifted down): bit 0 off means no parity;
// then bits 1-2 choose odd, even, mark, space.
std::uint8_t ParityFromLcr(std::uint8_t lcrValue) {
  const std::uint8_t field = (lcrValue >> lcr::ParityShift) & lcr::ParityMask;
  if ((field & 1) == 0) return 0;
  return static_cast<std::uint8_t>(field / 2 + 1);
}

}  // namespace

namespace uart {

void PortSetLine(PortRecord* port, std::int32_t baud, std::uint8_t parity, std::uint8_t dataBits,
                 std::uint8_t stopBits) {
  commError = commCode::None;
  if (RefuseNoPort(port)) return;
  // A frame the UART cannot be given is refused like a speed outside its
  // range: nothing changes.
  if (!FrameKnown(parity, dataBits, stopBits)) {
    PortReportError(port, commCode::BadBaud);
    return;
  }
  const std::uint16_t base = port->base;
  if (baud != 0) {
    if (baud < kSlowestBaud || baud > kFastestBaud) {
      PortReportError(port, commCode::BadBaud);
      return;
    }
    const auto divisor = static_cast<std::uint16_t>(kClock / baud);
    InterruptGuard guard;
    UartWrite(base, uartReg::Lcr, lcr::Dlab);
    UartWrite(base, uartReg::Dll, static_cast<std::uint8_t>(divisor));
    UartWrite(base, uartReg::Dlm, static_cast<std::uint8_t>(divisor >> 8));
    UartWrite(base, uartReg::Lcr, port->lcrShadow);
    port->baud = baud;
  }
  port->lcrShadow = static_cast<std::uint8_t>(kParityBits[parity] | (dataBits - kFewestDataBits) |
                                              (stopBits == 2 ? lcr::TwoStopBits : 0));
  UartWrite(base, uartReg::Lcr, port->lcrShadow);
  port->parity = parity;
  port->dataBits = dataBits;
  port->stopBits = stopBits;
  if (baud != 0) {
    InterruptGuard guard;
    port->lsrFlags = UartRead(base, uartReg::Lsr);
    port->msrShadow = UartRead(base, uartReg::Msr);
    UartRead(base, uartReg::Rbr);
    UartRead(base, uartReg::Iir);
    UartServeLostThrEmpty(port);
  }
}

void PortGetLine(PortRecord* port, std::int32_t& baud, std::uint8_t& parity, std::uint8_t& dataBits,
                 std::uint8_t& stopBits, bool fromHardware) {
  commError = commCode::None;
  if (RefuseNoPort(port)) {
    baud = 0;
    parity = dataBits = stopBits = 0;
    return;
  }
  if (!fromHardware) {
    baud = port->baud;
    parity = port->parity;
    dataBits = port->dataBits;
    stopBits = port->stopBits;
    return;
  }
  const std::uint16_t base = port->base;
  std::uint8_t lcrValue = 0;
  std::uint16_t divisor = 0;
  {
    InterruptGuard guard;
    // A character still leaving would go out at the wrong speed if the
    // latch were opened under it. The settings are read anyway once the
    // wait runs out.
    UartWaitForLsr(port, lsr::TxEmpty, kTemtWaitReads);
    lcrValue = UartRead(base, uartReg::Lcr);
    UartWrite(base, uartReg::Lcr, lcr::Dlab);
    const std::uint8_t low = UartRead(base, uartReg::Dll);
    const std::uint8_t high = UartRead(base, uartReg::Dlm);
    UartWrite(base, uartReg::Lcr, lcrValue);
    divisor = static_cast<std::uint16_t>(high << 8 | low);
  }
  const std::int32_t readBaud = divisor == 0 ? kClock : kClock / divisor;
  const auto readData = static_cast<std::uint8_t>((lcrValue & lcr::DataBitsMask) + kFewestDataBits);
  const std::uint8_t readStop = (lcrValue & lcr::TwoStopBits) ? 2 : 1;
  const std::uint8_t readParity = ParityFromLcr(lcrValue);
  port->baud = readBaud;
  port->parity = readParity;
  port->dataBits = readData;
  port->stopBits = readStop;
  baud = readBaud;
  parity = readParity;
  dataBits = readData;
  stopBits = readStop;
}

void PortSetModemLines(PortRecord* port, bool dtr, bool rts) {
  commError = commCode::None;
  if (RefuseNoPort(port)) return;
  InterruptGuard guard;
  port->mcrShadow = static_cast<std::uint8_t>(mcrBit::Out2 | (dtr ? mcrBit::Dtr : 0) | (rts ? mcrBit::Rts : 0));
  UartWrite(port->base, uartReg::Mcr, port->mcrShadow);
}

void PortGetModemLines(PortRecord* port, bool& dtr, bool& rts) {
  commError = commCode::None;
  if (RefuseNoPort(port)) {
    dtr = rts = false;
    return;
  }
  InterruptGuard guard;
  const std::uint8_t lines = UartRead(port->base, uartReg::Mcr);
  dtr = (lines & mcrBit::Dtr) != 0;
  rts = (lines & mcrBit::Rts) != 0;
  port->mcrShadow = lines;
}

void PortSendBreak(PortRecord* port) {
  commError = commCode::None;
  if (RefuseNoPort(port)) return;
  const std::uint16_t base = port->base;
  const std::uint8_t lcrValue = UartRead(base, uartReg::Lcr);
  InterruptGuard guard;
  // A THR that never empties gets no break rather than a lost character.
  if (!UartWaitForSending(port, lsr::ThrEmpty)) return;
  UartWrite(base, uartReg::Thr, 0);
  UartWaitForSending(port, lsr::ThrEmpty);
  UartWrite(base, uartReg::Lcr, static_cast<std::uint8_t>(lcrValue | lcr::Break));
  // The zero character leaves the shift register under the break.
  UartWaitForSending(port, lsr::TxEmpty);
  UartWrite(base, uartReg::Lcr, lcrValue);
}

}  // namespace uart
