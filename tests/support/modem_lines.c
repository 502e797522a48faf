/* Preloaded into a program under test: TIOCMGET answers the modem lines that
 * MODEM_LINES_BITS gives (the TIOCM_* bits, in decimal), as a serial port's
 * modem would, for a tty that is a pty and has no modem lines of its own;
 * TIOCMBIS and TIOCMBIC are taken and change nothing. Every other ioctl is
 * left alone, and so is every ioctl while MODEM_LINES_BITS is unset.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/ioctl.h>

typedef int (*Ioctl)(int, unsigned long, ...);

int ioctl(int fd, unsigned long request, ...) {
  static Ioctl realIoctl;
  if (!realIoctl) realIoctl = (Ioctl)dlsym(RTLD_NEXT, "ioctl");
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  const char* bits = getenv("MODEM_LINES_BITS");
  if (bits != NULL) {
    if (request == TIOCMGET) {
      *(int*)argument = atoi(bits);
      return 0;
    }
    if (request == TIOCMBIS || request == TIOCMBIC) return 0;
  }
  return realIoctl(fd, request, argument);
}
