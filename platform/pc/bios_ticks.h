#pragma once
// The length of the BIOS day: the timer's tick count at 0040:006C runs from
// 0 to 1573039 (0x1800AF) and starts again at 0 at midnight.

#include <cstdint>

constexpr std::uint32_t kTicksPerDay = 1'573'040;
