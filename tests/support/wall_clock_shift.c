/* Preloaded into a program under test: from a set time after the program
 * starts, the wall clock (CLOCK_REALTIME, gettimeofday, time) reads shifted
 * by a number of seconds, as after a daylight-saving change or an NTP step.
 * The monotonic clocks are left alone.
 *
 *   WALL_CLOCK_SHIFT_SECONDS   the shift, e.g. -3600
 *   WALL_CLOCK_SHIFT_AFTER_MS  how long after the first clock reading
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

typedef int (*ClockGettime)(clockid_t, struct timespec*);

static ClockGettime RealClockGettime(void) {
  static ClockGettime real;
  if (!real) real = (ClockGettime)dlsym(RTLD_NEXT, "clock_gettime");
  return real;
}

static long long MonotonicMs(void) {
  struct timespec now;
  RealClockGettime()(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static long long ShiftSecondsNow(void) {
  static long long firstMs = -1;
  const char* shift = getenv("WALL_CLOCK_SHIFT_SECONDS");
  const char* after = getenv("WALL_CLOCK_SHIFT_AFTER_MS");
  if (!shift) return 0;
  long long nowMs = MonotonicMs();
  if (firstMs < 0) firstMs = nowMs;
  if (nowMs - firstMs < (after ? atoll(after) : 0)) return 0;
  return atoll(shift);
}

int clock_gettime(clockid_t clock, struct timespec* ts) {
  int result = RealClockGettime()(clock, ts);
  if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) ts->tv_sec += ShiftSecondsNow();
  return result;
}

int gettimeofday(struct timeval* tv, void* zone) {
  struct timespec now;
  (void)zone;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return -1;
  tv->tv_sec = now.tv_sec;
  tv->tv_usec = now.tv_nsec / 1000;
  return 0;
}

time_t time(time_t* out) {
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return (time_t)-1;
  if (out) *out = now.tv_sec;
  return now.tv_sec;
}
