#include "door/time_keeping.h"

#include <algorithm>
#include <cstdint>

#include "door/door_state.h"
#include "door/status_bar.h"
#include "platform/bios.h"

namespace {

constexpr long double kTicksPerSecond = 18.2L;
constexpr std::int32_t kIdleLimitSeconds = 300;
constexpr std::int32_t kRefreshSeconds = 1;

// Seconds as the 32-bit fields hold them: a sum past the range wraps as the
// machine's registers do instead of being undefined.
std::int32_t Wrap(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

// An hour of ticks: as far ahead as a wait is ever told it may sleep.
constexpr std::int64_t kLongestQuietTicks = 65'520;

// Ticks from now until ElapsedSeconds(stamp) first reaches `seconds`.
std::int32_t TicksUntilElapsed(std::uint32_t stamp, std::int64_t seconds, std::uint32_t now) {
  if (seconds <= 0) return 0;
  if (seconds * kTicksPerSecond > kLongestQuietTicks + 19) return static_cast<std::int32_t>(kLongestQuietTicks);
  // The least tick count whose quotient by 18.2 reaches `seconds`, found
  // with the division ElapsedSeconds makes, so the two always agree.
  auto reaches = [seconds](std::int64_t ticks) {
    return static_cast<std::int64_t>(static_cast<long double>(ticks) / kTicksPerSecond) >= seconds;
  };
  auto needed = static_cast<std::int64_t>(static_cast<long double>(seconds) * kTicksPerSecond);
  while (needed > 0 && reaches(needed - 1)) --needed;
  while (!reaches(needed)) ++needed;
  const std::int64_t ahead = needed - TicksSince(stamp, now);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(ahead, 0, kLongestQuietTicks));
}

}  // namespace

std::int32_t TicksSince(std::uint32_t stamp) { return TicksSince(stamp, BiosTickCount()); }

std::int32_t TicksSince(std::uint32_t stamp, std::uint32_t now) {
  std::int32_t ticks = static_cast<std::int32_t>(now - stamp);
  // The BIOS count starts again at 0 at midnight; a run that crossed it
  // would otherwise count its time backwards. It goes back at no other
  // time: the timer counts on from power-on whatever the wall clock does.
  if (ticks < 0) ticks += static_cast<std::int32_t>(kTicksPerDay);
  return ticks;
}

std::int32_t ElapsedSeconds(std::uint32_t stamp) { return ElapsedSeconds(stamp, BiosTickCount()); }

std::int32_t ElapsedSeconds(std::uint32_t stamp, std::uint32_t now) {
  return static_cast<std::int32_t>(static_cast<long double>(TicksSince(stamp, now)) / kTicksPerSecond);
}

std::int32_t SecondsLeft() { return SecondsLeft(BiosTickCount()); }

std::int32_t SecondsLeft(std::uint32_t now) {
  return Wrap(std::int64_t{door.dropFile.SecondsLeft()} - ElapsedSeconds(door.startStamp, now));
}

std::int32_t IdleSecondsLeft() { return IdleSecondsLeft(BiosTickCount()); }

std::int32_t IdleSecondsLeft(std::uint32_t now) { return kIdleLimitSeconds - ElapsedSeconds(door.lastKeyStamp, now); }

std::int32_t SecondsToRefresh() { return SecondsToRefresh(BiosTickCount()); }

std::int32_t SecondsToRefresh(std::uint32_t now) { return kRefreshSeconds - ElapsedSeconds(door.refreshStamp, now); }

std::int32_t TicksUntilSecondsLeft(std::int32_t seconds, std::uint32_t now) {
  return TicksUntilElapsed(door.startStamp, std::int64_t{door.dropFile.SecondsLeft()} - seconds, now);
}

std::int32_t TicksUntilIdleLimit(std::uint32_t now) {
  return TicksUntilElapsed(door.lastKeyStamp, kIdleLimitSeconds, now);
}

std::int32_t TicksUntilRefresh(std::uint32_t now) { return TicksUntilElapsed(door.refreshStamp, kRefreshSeconds, now); }

void AdjustTimeLeft(std::int16_t seconds) {
  door.dropFile.SetSecondsLeft(Wrap(std::int64_t{door.dropFile.SecondsLeft()} + seconds));
  if (door.dropFile.StatusBarOn()) DrawStatusBar(barMode::TimeAndMemory);
}
