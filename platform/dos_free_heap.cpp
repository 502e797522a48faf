// Free heap: what the host would still hand the program, the smaller of the
// memory the kernel calls available and the room left under the address
// space limit.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/dos.h"
#include "platform/host_memory.h"

namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();

// A "<Key>: <n> kB" line of a /proc file, in bytes. Both files asked have
// their line within the first few kilobytes; read into the stack, with no
// stdio buffer to allocate.
std::uint64_t ProcValue(const char* path, const char* key) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kUnknown;
  char text[4096];
  std::size_t length = 0;
  while (length < sizeof text - 1) {
    const ssize_t got = read(fd, text + length, sizeof text - 1 - length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
  }
  close(fd);
  text[length] = '\0';
  const std::size_t keyLength = std::strlen(key);
  for (const char* line = text; *line != '\0';) {
    if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
      char* end = nullptr;
      errno = 0;
      const unsigned long long kib = std::strtoull(line + keyLength + 1, &end, 10);
      if (end == line + keyLength + 1 || errno != 0) return kUnknown;
      return kib * kKiB;
    }
    const char* next = std::strchr(line, '\n');
    if (next == nullptr) break;
    line = next + 1;
  }
  return kUnknown;
}

std::optional<std::uint64_t> FreePages() {
  struct sysinfo info;
  if (sysinfo(&info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.freeram) * info.mem_unit;
}

std::uint64_t ReadAvailableMemory() {
  std::uint64_t available = ProcValue("/proc/meminfo", "MemAvailable");
  if (available != kUnknown) return available;
  struct sysinfo info;
  if (sysinfo(&info) != 0) return kUnknown;
  return (static_cast<std::uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
}

std::int64_t SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What is looked at every few seconds rather than on each call: the
// host's memory, and the address-space limit, which moves only by a
// setrlimit or a prlimit from outside (the program sets none).
struct Look {
  std::int64_t at = 0;  // when last looked at; meaningful once `kept` is set
  std::optional<host_memory::Reading> kept;
  std::optional<rlim_t> limit;  // the soft limit; empty: none, or unknown
};

const Look& LookNow() {
  static Look look;
  const std::int64_t now = SteadyMicros();
  if (look.kept && now >= look.at && now - look.at < host_memory::kFreePagesEveryMicros) return look;
  look.at = now;
  const std::optional<std::uint64_t> freeNow = FreePages();
  if (!look.kept || !freeNow || host_memory::ReadAgain(*look.kept, *freeNow, now)) {
    look.kept = host_memory::Reading{ReadAvailableMemory(), freeNow.value_or(0), now};
  }
  struct rlimit limit;
  look.limit.reset();
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) look.limit = limit.rlim_cur;
  return look;
}

// Under a limit the program's own use is counted afresh on each call.
std::uint64_t AddressSpaceLeft(const Look& look) {
  if (!look.limit) return kUnknown;
  std::uint64_t used = ProcValue("/proc/self/status", "VmSize");
  if (used == kUnknown) return kUnknown;
  return *look.limit > used ? *look.limit - used : 0;
}

}  // namespace

std::uint32_t FreeHeapBytes() {
  const Look& look = LookNow();
  std::uint64_t bytes = std::min(look.kept->available, AddressSpaceLeft(look));
  if (bytes == kUnknown) bytes = 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
}
