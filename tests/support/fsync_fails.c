/* Preloaded into a program under test: while FSYNC_FAILS is set, fsync and
 * fdatasync of a regular file fail with EIO, as on a disk whose delayed
 * writes cannot be made. Directories and everything else are left alone.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

typedef int (*Sync)(int);

static int Fails(int fd) {
  struct stat st;
  return getenv("FSYNC_FAILS") != NULL && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int fsync(int fd) {
  static Sync real;
  if (!real) real = (Sync)dlsym(RTLD_NEXT, "fsync");
  if (Fails(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int fdatasync(int fd) {
  static Sync real;
  if (!real) real = (Sync)dlsym(RTLD_NEXT, "fdatasync");
  if (Fails(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}
