// Host errno values as the DOS error numbers the system tests for.

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/dos_host.h"

namespace {

// Tests the directory part of the path, cut at the last '/': "a/b" tests "a", "/b" tests "/", and
// "b" or an empty path tests the current directory. A parent that is not a directory counts as
// missing.
bool ParentDirectoryExists(const std::string& hostPath) {
  std::size_t slash = hostPath.find_last_of('/');
  std::string parent = slash == std::string::npos ? std::string(".")
                       : slash == 0                ? std::string("/")
                                                   : hostPath.substr(0, slash);
  struct stat st;
  return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// The error comes in by value, so the stat() in ParentDirectoryExists may overwrite errno without
// changing the answer.
DosError DosErrorFromErrno(int error, HostIoKind kind, const std::string& hostPath) {
  switch (error) {
    case 0:
      return DosError::None;
    case ENOENT:
      return ParentDirectoryExists(hostPath) ? DosError::FileNotFound : DosError::PathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::PathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return DosError::AccessDenied;
    case EBADF:
      return DosError::InvalidHandle;
    case ENOMEM:
      return DosError::NotEnoughMemory;
    // The same error WriteBytes gives when write() takes no bytes.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosError::ShortWrite;
    case EINVAL:
    case ESPIPE:
      return DosError::InvalidFunction;
    default:
      break;
  }
  // The kind counts only for an errno not listed above: EIO gives 30 on a read, 29 on a write and
  // 5 otherwise.
  switch (kind) {
    case HostIoKind::Read:
      return DosError::DiskReadError;
    case HostIoKind::Write:
      return DosError::DiskWriteError;
    case HostIoKind::Open:
    case HostIoKind::Other:
      break;
  }
  return DosError::AccessDenied;
}
