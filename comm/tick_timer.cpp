#include "comm/tick_timer.h"

#include "platform/bios.h"

namespace {

constexpr std::int32_t kDay = static_cast<std::int32_t>(kTicksPerDay);

using TickSource = std::uint32_t (*)();

// A timer used before TickTimerInit still reads the real counter.
TickSource tickCounter = BiosTickCount;

std::int32_t Now() { return static_cast<std::int32_t>(tickCounter()); }

// The counts are signed 32-bit words; the sum wraps as the machine's
// arithmetic does instead of being undefined.
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

void TickTimerInit() { tickCounter = BiosTickCount; }

void TickTimerStart(TickTimer& timer, std::int32_t ticks) {
  if (ticks > kDay) ticks = kDay;
  timer.start = Now();
  timer.expiry = WrappingAdd(timer.start, ticks);
}

bool TickTimerDone(const TickTimer& timer) {
  std::int32_t now = Now();
  if (now > timer.expiry) return true;
  if (now < timer.start) return WrappingAdd(now, kDay) > timer.expiry;  // past midnight since the start
  return false;
}
