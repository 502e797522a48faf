#pragma once
// A pseudo-terminal pair the test makes, as socat or a BBS would: the test
// holds the master, the line under test opens the slave by its path.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

struct PtyPair {
  int master = -1;
  std::string slavePath;

  PtyPair() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    char name[64];
    if (ptsname_r(master, name, sizeof name) == 0) slavePath = name;
  }
  ~PtyPair() { CloseMaster(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool Ok() const { return master >= 0 && !slavePath.empty(); }
  void CloseMaster() {
    if (master >= 0) close(master);
    master = -1;
  }
};

// Reads `count` bytes from a blocking descriptor; fewer when it ends.
std::string ReadExactly(int fd, std::size_t count);
