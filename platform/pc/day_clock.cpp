/*
 * Converts between microseconds since midnight and timer ticks in 64-bit integer arithmetic, and
 * reads the host's local time as such a count.
 */
#include "platform/pc/day_clock.h"

#include <chrono>
#include <ctime>

namespace {
constexpr std::int64_t kMicrosPerSecond = 1'000'000;
}

std::uint32_t TicksFromMicros(std::int64_t micros) {
  if (micros <= 0) return 0;
  if (micros >= kMicrosPerDay) return kTicksPerDay - 1;
  // 86400e6 * 1193180 is about 1.0e17: well inside 64 bits.
  const std::int64_t ticks = micros * kTimerInputHz / (kTimerDivisor * kMicrosPerSecond);
  // A full day works out at about 1573042 ticks, so the last moments before midnight all read
  // 1573039.
  return ticks >= kTicksPerDay ? kTicksPerDay - 1 : static_cast<std::uint32_t>(ticks);
}

std::int64_t MicrosOfTick(std::uint32_t ticks) {
  const std::int64_t scaled = static_cast<std::int64_t>(ticks) * kTimerDivisor * kMicrosPerSecond;
  // Tick 1 begins at 54925.49 microseconds: this gives 54926, which TicksFromMicros turns back
  // into 1, where 54925 would give 0.
  return (scaled + kTimerInputHz - 1) / kTimerInputHz;  // rounded up: the tick has begun
}

std::int64_t HostMicrosSinceMidnight() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  std::int64_t fraction = sinceEpoch % kMicrosPerSecond;
  // The remainder is negative for a clock set before 1970.
  if (fraction < 0) fraction += kMicrosPerSecond;
  const std::int64_t wholeSeconds = local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
  return wholeSeconds * kMicrosPerSecond + fraction;
}
