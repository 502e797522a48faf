#include "platform/host/lines/caller_line.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// How long the end waits for the wire to take what is still pending.
constexpr auto kCloseFlushTime = std::chrono::seconds(2);

}  // namespace

void FlushThenClose(CallerLine& wire, const std::function<bool()>& flush) {
  const auto deadline = std::chrono::steady_clock::now() + kCloseFlushTime;
  while (!flush()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    std::vector<pollfd> fds;
    wire.AddPollFds(fds, false, true);
    if (fds.empty() || poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) break;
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
