// Free heap: what the host would still hand the program, the smaller of the
// memory the kernel calls available and the room left under the address
// space limit.

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/dos.h"

namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();

// A "<Key>: <n> kB" line of a /proc file, in bytes.
std::uint64_t ProcValue(const char* path, const char* key) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return kUnknown;
  std::uint64_t result = kUnknown;
  char line[256];
  std::size_t keyLength = std::strlen(key);
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, key, keyLength) != 0 || line[keyLength] != ':') continue;
    unsigned long long kib = 0;
    if (std::sscanf(line + keyLength + 1, "%llu", &kib) == 1) result = kib * kKiB;
    break;
  }
  std::fclose(file);
  return result;
}

std::uint64_t ReadAvailableMemory() {
  std::uint64_t available = ProcValue("/proc/meminfo", "MemAvailable");
  if (available != kUnknown) return available;
  struct sysinfo info;
  if (sysinfo(&info) != 0) return kUnknown;
  return (static_cast<std::uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
}

// The host's memory moves slowly, and the kernel writes out the whole of
// /proc/meminfo for each read: the status bar asks once a second, the
// figure is read again at most every few seconds. The address space left
// (the program's own use) is counted afresh each time.
constexpr auto kAvailableKeptFor = std::chrono::seconds(5);

std::uint64_t AvailableMemory() {
  static std::optional<std::chrono::steady_clock::time_point> takenAt;
  static std::uint64_t available = kUnknown;
  const auto now = std::chrono::steady_clock::now();
  if (!takenAt || now - *takenAt >= kAvailableKeptFor) {
    available = ReadAvailableMemory();
    takenAt = now;
  }
  return available;
}

std::uint64_t AddressSpaceLeft() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnknown;
  std::uint64_t used = ProcValue("/proc/self/status", "VmSize");
  if (used == kUnknown) return kUnknown;
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

}  // namespace

std::uint32_t FreeHeapBytes() {
  std::uint64_t bytes = std::min(AvailableMemory(), AddressSpaceLeft());
  if (bytes == kUnknown) bytes = 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
}
