/*
 * Gathers short reads into one string, retrying after a signal; an error, like the end, returns
 * what came before.
 */
#include "tests/host_lines/pty_pair.h"

#include <cerrno>

std::string ReadExactly(int fd, std::size_t count) {
  std::string got;
  char buffer[4096];
  while (got.size() < count) {
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}
