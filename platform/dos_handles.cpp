// The DOS handle calls (open, create, read, write, seek, close, delete) on
// host file descriptors, with the process-wide file-open mode byte.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/dos_host.h"
#include "platform/startup.h"

namespace {

namespace access {
constexpr std::uint8_t Mask = 0x07;  // bits 0-2 of the open mode byte
constexpr std::uint8_t Read = 0;
constexpr std::uint8_t Write = 1;
constexpr std::uint8_t ReadWrite = 2;
}  // namespace access

constexpr std::uint8_t kDefaultFileMode = access::ReadWrite;  // compatibility sharing, read/write

// Handles 0-4 belong to the standard devices on DOS, so files start at 5.
constexpr DosHandle kFirstFileHandle = 5;
constexpr std::size_t kMaxOpenFiles = 250;
constexpr mode_t kCreateMode = 0666;  // the umask narrows it as for any host program

struct OpenFile {
  int fd = -1;
  std::uint8_t access = access::Read;
  // A disk file never keeps a read or write waiting; a device may, for ever.
  bool disk = true;
};

// The system's code calls these from its main thread only; the lock keeps
// the table sound should anything else ever do so.
std::mutex tableLock;
std::array<OpenFile, kMaxOpenFiles> openFiles;
std::uint8_t fileMode = kDefaultFileMode;

bool HandleSlot(DosHandle handle, std::size_t& slot) {
  if (handle < kFirstFileHandle) return false;
  slot = handle - kFirstFileHandle;
  return slot < kMaxOpenFiles;
}

// A copy of the table entry, so no host call runs under the lock.
bool LookUp(DosHandle handle, OpenFile& file) {
  std::size_t slot;
  if (!HandleSlot(handle, slot)) return false;
  std::lock_guard lock(tableLock);
  file = openFiles[slot];
  return file.fd >= 0;
}

// Takes ownership of fd: it is closed again when the table is full.
DosError Install(int fd, std::uint8_t accessCode, bool disk, DosHandle& handle) {
  {
    std::lock_guard lock(tableLock);
    for (std::size_t slot = 0; slot < kMaxOpenFiles; ++slot) {
      if (openFiles[slot].fd >= 0) continue;
      openFiles[slot] = OpenFile{fd, accessCode, disk};
      handle = static_cast<DosHandle>(kFirstFileHandle + slot);
      return DosError::None;
    }
  }
  close(fd);
  return DosError::TooManyOpenFiles;
}

int HostOpenFlags(std::uint8_t accessCode) {
  switch (accessCode) {
    case access::Read:
      return O_RDONLY;
    case access::Write:
      return O_WRONLY;
    default:
      return O_RDWR;
  }
}

// What DOS refuses by attribute before it opens: directories, and read-only
// files asked for with write access.
DosError CheckAttributes(const std::string& hostPath, bool wantsWrite) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) {
    return errno == ENOENT ? DosError::None : DosErrorFromErrno(errno, HostIoKind::Open, hostPath);
  }
  if (S_ISDIR(st.st_mode)) return DosError::AccessDenied;
  if (wantsWrite && HostFileIsReadOnly(hostPath)) return DosError::AccessDenied;
  return DosError::None;
}

// Host files are opened without waiting (a FIFO would wait for its other
// end) and then looked at: DOS knows disk files and devices, and nothing
// that lives between two programs. A FIFO the door holds open read/write is
// its own writer and never ends, so it is refused as DOS refuses what it
// cannot open. Takes ownership of fd: closed unless it is kept.
DosError Settle(int fd, const std::string& hostPath, bool& disk) {
  struct stat st {};
  DosError error = DosError::None;
  if (fstat(fd, &st) != 0) {
    error = DosErrorFromErrno(errno, HostIoKind::Open, hostPath);
  } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISDIR(st.st_mode)) {
    error = DosError::AccessDenied;
  } else {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      error = DosErrorFromErrno(errno, HostIoKind::Open, hostPath);
    }
  }
  disk = S_ISREG(st.st_mode);
  if (error != DosError::None) close(fd);
  return error;
}

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

int LinkFlags(FileLinks links) { return links == FileLinks::Follow ? 0 : O_NOFOLLOW; }

// A link that O_NOFOLLOW refused is a file the program may not use there.
DosError OpenError(int error, FileLinks links, const std::string& hostPath) {
  if (error == ELOOP && links != FileLinks::Follow) return DosError::AccessDenied;
  return DosErrorFromErrno(error, HostIoKind::Open, hostPath);
}

}  // namespace

DosError MapDosName(std::string_view name, std::string& hostPath) {
  DosError error = DosError::None;
  hostPath = MapDosPath(name, &error);
  if (error != DosError::None) return error;
  if (name.empty() || name.front() == '\0') return DosError::FileNotFound;
  return DosError::None;
}

DosError InstallHostFile(int fd, DosHandle& handle) { return Install(fd, access::ReadWrite, true, handle); }

int HostDescriptor(DosHandle handle) {
  OpenFile file;
  return LookUp(handle, file) ? file.fd : -1;
}

bool ReleaseHostFile(DosHandle handle, int& fd) {
  std::size_t slot;
  if (!HandleSlot(handle, slot)) return false;
  std::lock_guard lock(tableLock);
  fd = openFiles[slot].fd;
  if (fd < 0) return false;
  openFiles[slot] = OpenFile{};
  return true;
}

std::uint8_t FileMode() { return fileMode; }
void SetFileMode(std::uint8_t mode) { fileMode = mode; }

DosError DosOpen(std::string_view name, std::uint8_t accessMode, DosHandle& handle, FileLinks links) {
  handle = kNoHandle;
  std::uint8_t accessCode = accessMode & access::Mask;
  if (accessCode > access::ReadWrite) return DosError::InvalidAccessCode;
  std::string hostPath;
  if (DosError e = MapDosName(name, hostPath); e != DosError::None) return e;
  if (DosError e = CheckAttributes(hostPath, accessCode != access::Read); e != DosError::None) return e;
  // The sharing bits (4-6) have no host counterpart; every mode opens.
  int fd = open(hostPath.c_str(), HostOpenFlags(accessCode) | kOpenFlags | LinkFlags(links));
  if (fd < 0) return OpenError(errno, links, hostPath);
  bool disk = true;
  if (DosError e = Settle(fd, hostPath, disk); e != DosError::None) return e;
  return Install(fd, accessCode, disk, handle);
}

DosError DosCreate(std::string_view name, DosHandle& handle, FileLinks links) {
  handle = kNoHandle;
  std::string hostPath;
  if (DosError e = MapDosName(name, hostPath); e != DosError::None) return e;
  int create = O_TRUNC;
  if (links == FileLinks::Replace) {
    // A link goes whatever it points at (it is no file of ours to check).
    struct stat st;
    const bool link = lstat(hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (!link) {
      if (DosError e = CheckAttributes(hostPath, true); e != DosError::None) return e;
    }
    if (unlink(hostPath.c_str()) != 0 && errno != ENOENT) return DosErrorFromErrno(errno, HostIoKind::Open, hostPath);
    // Exclusively: whatever appears at the name meanwhile is not opened.
    create = O_EXCL;
  } else if (DosError e = CheckAttributes(hostPath, true); e != DosError::None) {
    return e;
  }
  int fd = open(hostPath.c_str(), O_RDWR | O_CREAT | create | kOpenFlags | LinkFlags(links), kCreateMode);
  if (fd < 0) return OpenError(errno, links, hostPath);
  bool disk = true;
  if (DosError e = Settle(fd, hostPath, disk); e != DosError::None) return e;
  return Install(fd, access::ReadWrite, disk, handle);
}

DosError DosRead(DosHandle handle, void* buffer, std::uint16_t count, std::uint16_t& got) {
  got = 0;
  OpenFile file;
  if (!LookUp(handle, file)) return DosError::InvalidHandle;
  if (file.access == access::Write) return DosError::AccessDenied;
  // Long file work (a user file of gigabytes) is made of many calls: an
  // ending signal is taken at the next one.
  ServicePendingSignal();
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  // DOS gives all that is asked for unless the file ends first; a host read
  // may come back short for other reasons, so keep reading.
  while (got < count) {
    if (!file.disk) WaitForDescriptor(file.fd, POLLIN);
    ssize_t n = read(file.fd, bytes + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, HostIoKind::Read);
    }
    if (n == 0) break;
    got = static_cast<std::uint16_t>(got + n);
  }
  return DosError::None;
}

DosError DosReadAt(DosHandle handle, std::uint64_t offset, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  OpenFile file;
  if (!LookUp(handle, file)) return DosError::InvalidHandle;
  if (file.access == access::Write || !file.disk) return DosError::AccessDenied;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (got < count) {
    const ssize_t n = pread(file.fd, bytes + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, HostIoKind::Read);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return DosError::None;
}

namespace {

// The bytes to the file, all of them unless the host fails: a full disk
// is reported as the short write it is, with `written` telling how much
// went.
DosError WriteBytes(const OpenFile& file, const std::uint8_t* bytes, std::size_t count, std::size_t& written) {
  while (written < count) {
    if (!file.disk) WaitForDescriptor(file.fd, POLLOUT);
    const ssize_t n = write(file.fd, bytes + written, count - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, HostIoKind::Write);
    }
    if (n == 0) return DosError::ShortWrite;
    written += static_cast<std::size_t>(n);
  }
  return DosError::None;
}

}  // namespace

DosError DosWrite(DosHandle handle, const void* buffer, std::uint16_t count, std::uint16_t& written) {
  written = 0;
  OpenFile file;
  if (!LookUp(handle, file)) return DosError::InvalidHandle;
  if (file.access == access::Read) return DosError::AccessDenied;
  ServicePendingSignal();
  if (count == 0) {
    off_t here = lseek(file.fd, 0, SEEK_CUR);
    if (here < 0 || ftruncate(file.fd, here) != 0) return DosErrorFromErrno(errno, HostIoKind::Write);
    return DosError::None;
  }
  std::size_t went = 0;
  const DosError error = WriteBytes(file, static_cast<const std::uint8_t*>(buffer), count, went);
  written = static_cast<std::uint16_t>(went);
  return error;
}

DosError DosWriteAll(DosHandle handle, const void* buffer, std::size_t count, std::size_t& written) {
  written = 0;
  OpenFile file;
  if (!LookUp(handle, file)) return DosError::InvalidHandle;
  if (file.access == access::Read) return DosError::AccessDenied;
  ServicePendingSignal();
  return WriteBytes(file, static_cast<const std::uint8_t*>(buffer), count, written);
}

DosError DosSeek(DosHandle handle, std::int32_t offset, std::uint8_t whence, std::uint32_t& position) {
  OpenFile file;
  if (!LookUp(handle, file)) return DosError::InvalidHandle;
  int hostWhence;
  switch (whence) {
    case 0:
      hostWhence = SEEK_SET;
      break;
    case 1:
      hostWhence = SEEK_CUR;
      break;
    case 2:
      hostWhence = SEEK_END;
      break;
    default:
      return DosError::InvalidFunction;
  }
  off_t result = lseek(file.fd, offset, hostWhence);
  if (result < 0) return DosErrorFromErrno(errno, HostIoKind::Other);
  position = static_cast<std::uint32_t>(result);
  return DosError::None;
}

DosError DosClose(DosHandle handle) {
  if (IsReplacement(handle)) return PutReplacementInPlace(handle);
  int fd = -1;
  if (!ReleaseHostFile(handle, fd)) return DosError::InvalidHandle;
  // The descriptor is gone even when close reports an error; what the error
  // says is that written data may not have reached the disk.
  if (close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno, HostIoKind::Write);
  return DosError::None;
}

DosError DosDelete(std::string_view name) {
  std::string hostPath;
  if (DosError e = MapDosName(name, hostPath); e != DosError::None) return e;
  struct stat st;
  if (lstat(hostPath.c_str(), &st) != 0) return DosErrorFromErrno(errno, HostIoKind::Other, hostPath);
  if (S_ISDIR(st.st_mode) || HostFileIsReadOnly(hostPath)) return DosError::AccessDenied;
  if (unlink(hostPath.c_str()) != 0) return DosErrorFromErrno(errno, HostIoKind::Other, hostPath);
  return DosError::None;
}

bool DosHandleIsDiskFile(DosHandle handle) {
  OpenFile file;
  return LookUp(handle, file) && file.disk;
}

bool DosFileExists(std::string_view name) {
  std::string hostPath;
  if (MapDosName(name, hostPath) != DosError::None) return false;
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DosIsLink(std::string_view name) {
  std::string hostPath;
  if (MapDosName(name, hostPath) != DosError::None) return false;
  struct stat st;
  return lstat(hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
