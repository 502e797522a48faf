#pragma once
// The call's clocks on the BIOS tick count (18.2 ticks a second), read from
// the stamps in DoorState.

#include <cstdint>

// The readings below take the tick count as it stands, or a count `now`
// read once, so that a pass that looks at several of them reads the clock
// once and sees one moment; the ticks until a change take `now` only.

// BIOS ticks since `stamp`; a stamp above the count is from before midnight.
std::int32_t TicksSince(std::uint32_t stamp);
std::int32_t TicksSince(std::uint32_t stamp, std::uint32_t now);
// Whole seconds since `stamp`.
std::int32_t ElapsedSeconds(std::uint32_t stamp);
std::int32_t ElapsedSeconds(std::uint32_t stamp, std::uint32_t now);
// The caller's time left: the drop file's secondsLeft less the seconds since
// door.startStamp.
std::int32_t SecondsLeft();
std::int32_t SecondsLeft(std::uint32_t now);
// Seconds until the 300-second inactivity limit, from door.lastKeyStamp.
std::int32_t IdleSecondsLeft();
std::int32_t IdleSecondsLeft(std::uint32_t now);
// Seconds until the bar's clock is due (each second, from door.refreshStamp).
std::int32_t SecondsToRefresh();
std::int32_t SecondsToRefresh(std::uint32_t now);
// Ticks from `now` until each of the three above first comes out at or below
// `seconds` (0 when it is there already), at most an hour's: what a wait
// that must not sleep past such a change may sleep.
std::int32_t TicksUntilSecondsLeft(std::int32_t seconds, std::uint32_t now);
std::int32_t TicksUntilIdleLimit(std::uint32_t now);
std::int32_t TicksUntilRefresh(std::uint32_t now);
// Gives the caller `seconds` more (fewer when negative) in door.dropFile and
// shows the new minutes on the bar while it is on.
void AdjustTimeLeft(std::int16_t seconds);
