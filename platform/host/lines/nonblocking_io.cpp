/*
 * Reads and writes that retry when a signal interrupts them and report a byte count and whether
 * the stream has ended. The socket calls never wait; the file calls avoid waiting only on a
 * descriptor that is already non-blocking, such as one from ReopenNonBlocking.
 */
#include "platform/host/lines/nonblocking_io.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Must directly follow the system call, since it reads errno.
IoResult Outcome(ssize_t n, bool zeroEnds) {
  IoResult result;
  if (n > 0) {
    result.bytes = static_cast<std::size_t>(n);
  } else if (n == 0) {
    result.ended = zeroEnds;
  } else {
    result.ended = !WouldBlock(errno);
  }
  return result;
}

}  // namespace

IoResult ReadSocket(int fd, void* data, std::size_t room) {
  ssize_t n;
  do n = recv(fd, data, room, MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  // With no room, a result of 0 does not mean the end.
  return Outcome(n, room > 0);
}

IoResult WriteSocket(int fd, const void* data, std::size_t size) {
  ssize_t n;
  // The flags act on this call alone: no change to the shared file flags, and an error instead of
  // SIGPIPE.
  do n = send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return Outcome(n, false);
}

IoResult ReadFile(int fd, void* data, std::size_t room) {
  ssize_t n;
  do n = read(fd, data, room);
  while (n < 0 && errno == EINTR);
  // A tty in raw mode reads 0 only when it has hung up; a pipe at its end.
  return Outcome(n, room > 0);
}

IoResult WriteFile(int fd, const void* data, std::size_t size) {
  ssize_t n;
  do n = write(fd, data, size);
  while (n < 0 && errno == EINTR);
  return Outcome(n, false);
}

bool IsSocket(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

int ReopenNonBlocking(int fd, int access, std::string& error) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // Opening through /proc makes a new file description, so O_NONBLOCK does not reach other holders
  // of `fd`.
  const int fresh = open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fresh < 0) error = "cannot open it again without blocking: " + ErrnoText(errno);
  return fresh;
}

std::string ErrnoText(int error) { return std::strerror(error); }
