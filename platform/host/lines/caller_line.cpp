#include "platform/host/lines/caller_line.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// How long the end waits for the wire to take what is still pending: until
// it has taken nothing for kCloseFlushIdle, kCloseFlushMost in all. A TCP
// socket with much queued takes bytes again as soon as the caller has read
// some, but shows itself writable only once half its queue has gone: the
// wire is asked again every kCloseFlushRetry too.
constexpr auto kCloseFlushIdle = std::chrono::seconds(2);
constexpr auto kCloseFlushMost = std::chrono::seconds(10);
constexpr auto kCloseFlushRetry = std::chrono::milliseconds(20);

}  // namespace

void FlushThenClose(CallerLine& wire, const std::function<std::size_t()>& flush) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto lastTaken = start;
  std::size_t held = flush();
  while (held > 0) {
    const auto end = std::min(lastTaken + kCloseFlushIdle, start + kCloseFlushMost);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    std::vector<pollfd> fds;
    wire.AddPollFds(fds, false, true);
    if (fds.empty()) break;
    const int wait = static_cast<int>(std::min(left, kCloseFlushRetry).count());
    if (poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR) break;
    const std::size_t still = flush();
    if (still < held) lastTaken = Clock::now();
    held = still;
  }
  wire.Close();
}

WaitResult WaitForEvents(int fd, short events, const CallWait& wait, std::string& error) {
  for (;;) {
    if (wait.cancelled && wait.cancelled()) return WaitResult::Cancelled;
    pollfd fds[2] = {{fd, events, 0}, {wait.wakeFd, POLLIN, 0}};
    const int ready = poll(fds, wait.wakeFd >= 0 ? 2 : 1, static_cast<int>(wait.recheck.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return WaitResult::Failed;
    }
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      // The wake is only a nudge to look at `cancelled`; a failed read means
      // another reader took it first.
      [[maybe_unused]] const ssize_t n = read(wait.wakeFd, &count, sizeof count);
    }
    if (fds[0].revents & (events | POLLERR | POLLHUP | POLLNVAL)) return WaitResult::Answered;
  }
}
