#include "door/time_keeping.h"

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

}  // namespace

std::int32_t TicksSince(std::uint32_t stamp) {
  std::int32_t ticks = static_cast<std::int32_t>(BiosTickCount() - stamp);
  // The BIOS count starts again at 0 at midnight; a run that crossed it
  // would otherwise count its time backwards. It goes back at no other
  // time: the timer counts on from power-on whatever the wall clock does.
  if (ticks < 0) ticks += static_cast<std::int32_t>(kTicksPerDay);
  return ticks;
}

std::int32_t ElapsedSeconds(std::uint32_t stamp) {
  return static_cast<std::int32_t>(static_cast<long double>(TicksSince(stamp)) / kTicksPerSecond);
}

std::int32_t SecondsLeft() {
  return Wrap(std::int64_t{door.dropFile.SecondsLeft()} - ElapsedSeconds(door.startStamp));
}

std::int32_t IdleSecondsLeft() { return kIdleLimitSeconds - ElapsedSeconds(door.lastKeyStamp); }

std::int32_t SecondsToRefresh() { return kRefreshSeconds - ElapsedSeconds(door.refreshStamp); }

void AdjustTimeLeft(std::int16_t seconds) {
  door.dropFile.SetSecondsLeft(Wrap(std::int64_t{door.dropFile.SecondsLeft()} + seconds));
  if (door.dropFile.StatusBarOn()) DrawStatusBar(barMode::TimeAndMemory);
}
