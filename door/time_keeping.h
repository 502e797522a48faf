#pragma once
// The call's clocks on the BIOS tick count.

#include <cstdint>

std::int32_t TicksSince(std::uint32_t stamp);
std::int32_t ElapsedSeconds(std::uint32_t stamp);
std::int32_t SecondsLeft();
std::int32_t IdleSecondsLeft();
std::int32_t SecondsToRefresh();
void AdjustTimeLeft(std::int16_t seconds);
