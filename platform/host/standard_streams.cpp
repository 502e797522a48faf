#include "platform/host/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

bool closedAtStart[3] = {false, false, false};

}  // namespace

void HoldClosedStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    // open() takes the lowest free number: this one, as the lower ones are
    // open by now.
    const int null = open("/dev/null", O_RDWR);
    if (null < 0) continue;
    if (null != fd) {
      dup2(null, fd);
      close(null);
    }
    closedAtStart[fd] = true;
  }
}

bool DescriptorGiven(int fd) {
  if (fd >= 0 && fd < 3 && closedAtStart[fd]) return false;
  return fcntl(fd, F_GETFD) >= 0;
}
