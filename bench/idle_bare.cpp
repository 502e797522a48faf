// The floor bench/idle_poll holds the idle door to: a program that does
// nothing but wait for a key on its terminal, or a wake-up on an eventfd,
// and wakes on its own every 19 BIOS ticks (about 1.04 s), as often as the
// door must to redraw its status bar's clock. Each wake does no work beyond
// the wait itself; a key read is thrown away.
//
// Usage: bench_idle_bare   (standard input: the terminal)

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

int main() {
  const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    std::perror("bench_idle_bare: eventfd");
    return 1;
  }
  // 19 ticks of the PC's timer, 65536 / 1193182 s each.
  const timespec every{1, 43'582'622};
  pollfd fds[2] = {{wake, POLLIN, 0}, {0, POLLIN, 0}};
  for (;;) {
    if (ppoll(fds, 2, &every, nullptr) < 0 && errno != EINTR) {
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
