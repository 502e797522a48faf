// Record locks (INT 21h function 5Ch) on the host's byte-range locks.

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/dos.h"
#include "platform/dos_host.h"
#include "platform/startup.h"

namespace {

// A program that shares a file locks a record only while it reads or
// rewrites it, so a held region is free again within milliseconds. It is
// asked for again after a pause that grows to kLongestPause, about two
// seconds in all, before the lock is refused: a waiting lock call could not
// give way to an ending signal.
constexpr int kAttempts = 48;
constexpr int kLongestPause = 50;  // ms

// Open file description locks: they belong to the open file, not to the
// process, so the door's other handles and threads never share or drop
// them by accident; they conflict with a classic fcntl lock of another
// program as with one of their own kind.
int Lock(int fd, short type, std::uint64_t offset, std::uint64_t length) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(offset);
  region.l_len = static_cast<off_t>(length);
  return fcntl(fd, F_OFD_SETLK, &region);
}

}  // namespace

DosError LockRegionShared(DosHandle handle, std::uint64_t offset, std::uint64_t length, bool servicesSignals) {
  const int fd = HostDescriptor(handle);
  if (fd < 0) return DosError::InvalidHandle;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return DosErrorFromErrno(errno, HostIoKind::Other);
  const short type = (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
  int pause = 1;
  for (int attempt = 1;; ++attempt) {
    if (Lock(fd, type, offset, length) == 0) return DosError::None;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return DosErrorFromErrno(errno, HostIoKind::Other);
    if (attempt == kAttempts) return DosError::LockViolation;
    if (servicesSignals) ServicePendingSignal();
    poll(nullptr, 0, pause);
    pause = std::min(pause * 2, kLongestPause);
  }
}

DosError UnlockRegion(DosHandle handle, std::uint64_t offset, std::uint64_t length) {
  const int fd = HostDescriptor(handle);
  if (fd < 0) return DosError::InvalidHandle;
  if (Lock(fd, F_UNLCK, offset, length) != 0) return DosErrorFromErrno(errno, HostIoKind::Other);
  return DosError::None;
}

DosError DosLockRegion(DosHandle handle, std::uint32_t offset, std::uint32_t length) {
  return LockRegionShared(handle, offset, length, true);
}

DosError DosUnlockRegion(DosHandle handle, std::uint32_t offset, std::uint32_t length) {
  return UnlockRegion(handle, offset, length);
}
