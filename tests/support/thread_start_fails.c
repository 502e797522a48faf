/* Preloaded into a program under test: once the file that
 * THREAD_START_FAILS_FROM names exists, pthread_create fails with EAGAIN,
 * as under an address-space limit that leaves no room for another
 * thread's stack; THREAD_START_FAILS_AFTER threads (default none) still
 * start first. Threads started before the file appeared are left alone.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

typedef int (*Create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  static Create real;
  static int startsLeft = -1;
  if (!real) real = (Create)dlsym(RTLD_NEXT, "pthread_create");
  const char* from = getenv("THREAD_START_FAILS_FROM");
  if (from && access(from, F_OK) == 0) {
    if (startsLeft < 0) {
      const char* after = getenv("THREAD_START_FAILS_AFTER");
      startsLeft = after ? atoi(after) : 0;
    }
    if (startsLeft == 0) return EAGAIN;
    --startsLeft;
  }
  return real(thread, attr, start, arg);
}
