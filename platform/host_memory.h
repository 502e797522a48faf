#pragma once
// The host's available memory behind the free-heap figure. The kernel
// writes out the whole of /proc/meminfo for each read of it, which costs
// more than the rest of an idle door's once-a-second wake-up; its count of
// free pages (sysinfo) comes for a fraction of that, and is looked at every
// few seconds. A reading of the available memory is kept until the free
// pages have moved by a sixteenth of it, or for a minute at most: a figure
// at most a few seconds late by more than about 6 %, exact where memory
// runs short.

#include <cstdint>

namespace host_memory {

struct Reading {
  std::uint64_t available = 0;      // MemAvailable then, in bytes
  std::uint64_t freeThen = 0;       // the free pages then, in bytes
  std::int64_t takenAtMicros = 0;   // on a monotonic clock
};

inline constexpr std::int64_t kLongestKeepMicros = 60'000'000;
// How often the free pages (and the address-space limit) are looked at.
inline constexpr std::int64_t kFreePagesEveryMicros = 5'000'000;

// Whether `kept` must be taken again, the free pages now being `freeNow`
// bytes at `nowMicros`.
constexpr bool ReadAgain(const Reading& kept, std::uint64_t freeNow, std::int64_t nowMicros) {
  if (nowMicros - kept.takenAtMicros >= kLongestKeepMicros || nowMicros < kept.takenAtMicros) return true;
  const std::uint64_t moved = freeNow > kept.freeThen ? freeNow - kept.freeThen : kept.freeThen - freeNow;
  return moved > kept.available / 16;
}

}  // namespace host_memory
