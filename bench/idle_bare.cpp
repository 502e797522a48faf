// The floor bench/idle_poll holds the idle door to: a program that does
// nothing but wait for a key on its terminal, or a wake-up on an eventfd,
// and wakes on its own at the start of every 19th tick of the PC's timer
// (about 1.04 s), on the ticks' grid from local midnight: as often, and at
// the same moments, as the door must to redraw its status bar's clock. Each
// wake does no work beyond the wait itself; a key read is thrown away.
//
// Usage: bench_idle_bare   (standard input: the terminal)

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

constexpr std::int64_t kTimerHz = 1'193'180;  // the timer's input; a tick is 65536 of its cycles
constexpr std::int64_t kCyclesPerTick = 65'536;
constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;
constexpr std::int64_t kTicksBetweenWakes = 19;

std::int64_t MicrosSinceLocalMidnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const std::int64_t micros = (static_cast<std::int64_t>(now.tv_sec) + local.tm_gmtoff) * kMicrosPerSecond +
                              now.tv_nsec / 1000;
  return (micros % kMicrosPerDay + kMicrosPerDay) % kMicrosPerDay;
}

// Microseconds from now to the start of the 19th tick after this one.
std::int64_t MicrosToNextWake() {
  const std::int64_t now = MicrosSinceLocalMidnight();
  const std::int64_t tick = now * kTimerHz / (kCyclesPerTick * kMicrosPerSecond);
  const std::int64_t wake = ((tick + kTicksBetweenWakes) * kCyclesPerTick * kMicrosPerSecond + kTimerHz - 1) / kTimerHz;
  return wake - now;
}

}  // namespace

int main() {
  const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    std::perror("bench_idle_bare: eventfd");
    return 1;
  }
  pollfd fds[2] = {{wake, POLLIN, 0}, {0, POLLIN, 0}};
  for (;;) {
    const std::int64_t wait = MicrosToNextWake();
    const timespec timeout{static_cast<time_t>(wait / kMicrosPerSecond),
                           static_cast<long>(wait % kMicrosPerSecond * 1000)};
    if (ppoll(fds, 2, &timeout, nullptr) < 0 && errno != EINTR) {
      std::perror("bench_idle_bare: ppoll");
      return 1;
    }
    if (fds[1].revents & POLLIN) {
      char key[64];
      if (read(0, key, sizeof key) <= 0) return 0;
    } else if (fds[1].revents & (POLLHUP | POLLERR)) {
      return 0;
    }
  }
}
