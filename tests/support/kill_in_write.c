/* Preloaded into a program under test: the write of exactly
 * KILL_IN_WRITE_BYTES bytes to a regular file puts half of them on the disk
 * and then kills the process with SIGKILL, as a kill or a power cut in the
 * middle of that write would end it. Every other write is left alone.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*Write)(int, const void*, size_t);

static Write realWrite;
static size_t killAt;

__attribute__((constructor)) static void ReadSetting(void) {
  realWrite = (Write)dlsym(RTLD_NEXT, "write");
  const char* bytes = getenv("KILL_IN_WRITE_BYTES");
  killAt = bytes ? (size_t)strtoul(bytes, NULL, 10) : 0;
}

ssize_t write(int fd, const void* buffer, size_t count) {
  if (!realWrite) realWrite = (Write)dlsym(RTLD_NEXT, "write");
  struct stat st;
  if (killAt != 0 && count == killAt && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    realWrite(fd, buffer, count / 2);
    kill(getpid(), SIGKILL);
  }
  return realWrite(fd, buffer, count);
}
