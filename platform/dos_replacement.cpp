// Files written anew beside the one they replace and renamed into its place
// once they are whole and on the disk, so the old file is never lost to a
// write that fails half way.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_host.h"

namespace {

constexpr mode_t kCreateMode = 0666;  // the umask narrows it as for any host program
constexpr mode_t kPermissionBits = 07777;
constexpr int kNameTries = 100;

struct Replacement {
  DosHandle handle = kNoHandle;
  std::string newPath;  // the file being written
  std::string target;   // the file it replaces, as found
};

// Main thread only, as every DOS call; the lock keeps the list sound should
// anything else ever reach it.
std::mutex listLock;
std::vector<Replacement> pending;

bool TakePending(DosHandle handle, Replacement& found) {
  std::lock_guard lock(listLock);
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (it->handle != handle) continue;
    found = std::move(*it);
    pending.erase(it);
    return true;
  }
  return false;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link is followed, so the file the BBS keeps at the link's far end is the
// one replaced, and the link stays.
std::string FileBehind(const std::string& hostPath) {
  struct stat st;
  if (lstat(hostPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return hostPath;
  char resolved[PATH_MAX];
  if (realpath(hostPath.c_str(), resolved) == nullptr) return hostPath;
  return resolved;
}

// A new file beside `target`, hidden (a leading dot) and named after it, so
// that one left behind by a kill is plain to the sysop and no BBS takes it
// for a node's file. Never an existing name: no link planted there is
// followed.
DosError CreateBeside(const std::string& target, std::string& newPath, int& fd) {
  static unsigned counter = 0;
  const std::string stem = DirectoryOf(target) + "/." + NameOf(target) + "." + std::to_string(getpid()) + ".";
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    newPath = stem + std::to_string(counter++);
    fd = open(newPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kCreateMode);
    if (fd >= 0) return DosError::None;
    if (errno != EEXIST) return DosErrorFromErrno(errno, HostIoKind::Open, newPath);
  }
  return DosError::AccessDenied;
}

// The old file's owner and permissions: the BBS must be able to read and
// write the new file as it did the old. `kept` is false when the owner
// cannot be given (only root gives a file away, only a member a group).
DosError TakeOverAttributes(int fd, const struct stat& old, bool& kept) {
  kept = fchown(fd, old.st_uid, old.st_gid) == 0;
  if (!kept) return errno == EPERM ? DosError::None : DosErrorFromErrno(errno, HostIoKind::Other);
  if (fchmod(fd, old.st_mode & kPermissionBits) != 0) return DosErrorFromErrno(errno, HostIoKind::Other);
  return DosError::None;
}

// The rename is on the disk only once the directory is: without this a
// power cut could bring the old name back with nothing behind it.
DosError SyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno, HostIoKind::Write, directory);
  // A file system that cannot sync a directory (EINVAL) keeps its renames
  // its own way.
  const bool synced = fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  close(fd);
  return synced ? DosError::None : DosErrorFromErrno(error, HostIoKind::Write);
}

void Abandon(int fd, const std::string& newPath) {
  if (fd >= 0) close(fd);
  unlink(newPath.c_str());
}

}  // namespace

DosError DosCreateReplacement(std::string_view name, DosHandle& handle) {
  handle = kNoHandle;
  std::string hostPath;
  if (DosError e = MapDosName(name, hostPath); e != DosError::None) return e;
  const std::string target = FileBehind(hostPath);
  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return DosErrorFromErrno(errno, HostIoKind::Open, target);
  // A device has nothing to tear; a directory or a FIFO is refused there.
  if (exists && !S_ISREG(old.st_mode)) return DosCreate(name, handle);
  if (exists && HostFileIsReadOnly(target)) return DosError::AccessDenied;

  // Where the door may write the file but not a new one beside it (a
  // directory it cannot write), or could not give a new one the old one's
  // owner, the BBS relies on the file being written as it stands: that is
  // done then, as DosCreate does.
  std::string newPath;
  int fd = -1;
  if (DosError e = CreateBeside(target, newPath, fd); e != DosError::None) {
    return e == DosError::AccessDenied && exists ? DosCreate(name, handle) : e;
  }
  if (exists) {
    bool kept = false;
    const DosError e = TakeOverAttributes(fd, old, kept);
    if (e != DosError::None || !kept) {
      Abandon(fd, newPath);
      return e != DosError::None ? e : DosCreate(name, handle);
    }
  }
  if (DosError e = InstallHostFile(fd, handle); e != DosError::None) {
    unlink(newPath.c_str());
    return e;
  }
  std::lock_guard lock(listLock);
  pending.push_back(Replacement{handle, std::move(newPath), target});
  return DosError::None;
}

bool IsReplacement(DosHandle handle) {
  std::lock_guard lock(listLock);
  for (const Replacement& r : pending) {
    if (r.handle == handle) return true;
  }
  return false;
}

DosError PutReplacementInPlace(DosHandle handle) {
  Replacement r;
  if (!TakePending(handle, r)) return DosError::InvalidHandle;
  int fd = -1;
  if (!ReleaseHostFile(handle, fd)) {
    unlink(r.newPath.c_str());
    return DosError::InvalidHandle;
  }
  // Whole on the disk before it takes the name: a delayed write that finds
  // the disk full shows here, while the old file is still in place.
  if (fsync(fd) != 0) {
    const DosError error = DosErrorFromErrno(errno, HostIoKind::Write);
    Abandon(fd, r.newPath);
    return error;
  }
  if (close(fd) != 0 && errno != EINTR) {
    const DosError error = DosErrorFromErrno(errno, HostIoKind::Write);
    Abandon(-1, r.newPath);
    return error;
  }
  if (rename(r.newPath.c_str(), r.target.c_str()) != 0) {
    const DosError error = DosErrorFromErrno(errno, HostIoKind::Write, r.target);
    Abandon(-1, r.newPath);
    return error;
  }
  return SyncDirectory(DirectoryOf(r.target));
}

void DosDiscardReplacement(DosHandle handle) {
  Replacement r;
  if (!TakePending(handle, r)) {
    // Written in place (a device): there is nothing to delete.
    DosClose(handle);
    return;
  }
  int fd = -1;
  ReleaseHostFile(handle, fd);
  Abandon(fd, r.newPath);
}

void DiscardPendingReplacements() {
  std::vector<Replacement> left;
  {
    std::lock_guard lock(listLock);
    left.swap(pending);
  }
  for (const Replacement& r : left) {
    int fd = -1;
    ReleaseHostFile(r.handle, fd);
    Abandon(fd, r.newPath);
  }
}
