/*
 * Loops over short writes, dropping the bytes each one took until none remain.
 */
#include "tests/support/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      // The result is not needed: ready or timed out after 1000 ms, write is tried again.
      poll(&p, 1, 1000);
      continue;
    }
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}
