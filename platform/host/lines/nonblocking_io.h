#pragma once
// Reads and writes that never block, on descriptors whose open file
// description may be shared with the BBS: its O_NONBLOCK flag is never
// changed. A socket is used with MSG_DONTWAIT; anything else through a fresh
// open of the same file, which has flags of its own.

#include <cstddef>
#include <string>

struct IoResult {
  std::size_t bytes = 0;  // moved now; 0 with !ended: the other side is not ready
  bool ended = false;     // end of file, a hang-up or an error: the call is over
};

IoResult ReadSocket(int fd, void* data, std::size_t room);
IoResult WriteSocket(int fd, const void* data, std::size_t size);
IoResult ReadFile(int fd, void* data, std::size_t room);
IoResult WriteFile(int fd, const void* data, std::size_t size);

bool IsSocket(int fd);

// A new descriptor for the file `fd` refers to (a tty, a pipe), opened with
// `access` (O_RDONLY, O_WRONLY or O_RDWR) and O_NONBLOCK, O_NOCTTY and
// O_CLOEXEC; -1 with the reason in `error`.
int ReopenNonBlocking(int fd, int access, std::string& error);

// The text of errno, for messages.
std::string ErrnoText(int error);
