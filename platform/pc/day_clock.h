#pragma once
// Time of day as the BIOS counts it: the 8253 timer's 1193180 Hz input
// divided by 65536 gives a tick of about 54.9 ms, 18.2 a second, and the
// BIOS sets the count back to 0 at midnight after kTicksPerDay ticks.

#include <cstdint>

#include "platform/pc/bios_ticks.h"

constexpr std::int64_t kMicrosPerDay = 86'400'000'000;
constexpr std::int64_t kTimerInputHz = 1'193'180;
constexpr std::int64_t kTimerDivisor = 65'536;

// floor(seconds * 1193180 / 65536), kept below a day's count: the wall clock
// runs about two ticks further than the BIOS lets the counter go.
std::uint32_t TicksFromMicros(std::int64_t microsSinceMidnight);

// The first microsecond at which the count reads `ticks`.
std::int64_t MicrosOfTick(std::uint32_t ticks);

// Microseconds since local midnight by the host's clock and time zone: the
// machine reads it once, at power-on.
std::int64_t HostMicrosSinceMidnight();
