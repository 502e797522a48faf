#include "comm/uart_waits.h"

#include "comm/tick_timer.h"
#include "comm/uart_registers.h"
#include "platform/bios.h"

namespace {

// Three character times at 110 baud with twelve-bit frames take 330 ms:
// the wait ends once more than six ticks have passed.
constexpr std::int32_t kSendingTicks = 6;

// Where the clock stands still (a machine driven by a test) no tick ends
// the wait; this many reads with no tick in between do. On the emulated bus
// an LSR read takes about 8 ns, so a running clock always ticks first, with
// room for a machine a few times faster.
constexpr std::uint32_t kStandstillReads = 32'000'000;

// The clock is looked at between runs of reads, not at every one.
constexpr std::uint32_t kReadsPerLook = 256;

}  // namespace

bool UartWaitForLsr(PortRecord* port, std::uint8_t bits, std::uint32_t reads) {
  for (std::uint32_t i = 0; i < reads; ++i) {
    if (UartLsrHas(port, bits)) return true;
  }
  return false;
}

bool UartWaitForSending(PortRecord* port, std::uint8_t bits) {
  if (UartLsrHas(port, bits)) return true;
  TickTimer timer;
  TickTimerStart(timer, kSendingTicks);
  std::uint32_t lastTick = BiosTickCount();
  std::uint32_t readsThisTick = 0;
  for (;;) {
    if (UartWaitForLsr(port, bits, kReadsPerLook)) return true;
    if (TickTimerDone(timer)) return false;
    const std::uint32_t tick = BiosTickCount();
    if (tick != lastTick) {
      lastTick = tick;
      readsThisTick = 0;
    } else if ((readsThisTick += kReadsPerLook) >= kStandstillReads) {
      return false;
    }
  }
}
