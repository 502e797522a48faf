#pragma once
// TCP on the loopback for the line benchmarks: a listener on a port the
// kernel picks, a free port for a door to listen on, and a caller that dials
// until the door listens.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace loopback {

// Listens on 127.0.0.1; `port` is the port it got. Ends the program with
// `who`'s message when it cannot.
inline int Listen(int& port, const char* who) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "%s: listen: ", who);
    std::perror(nullptr);
    std::exit(1);
  }
  port = ntohs(address.sin_port);
  return fd;
}

// A port nothing listens on just now, for a door to be told to listen on.
inline int FreePort(const char* who) {
  int port = 0;
  close(Listen(port, who));
  return port;
}

// Connects to 127.0.0.1:`port`, trying again with a new socket for up to
// `patience` while nothing listens yet (once with none); -1 when nothing
// answered. With `noDelay` each write goes out at once, as a caller's keys do.
inline int Dial(int port, bool noDelay, std::chrono::milliseconds patience = std::chrono::seconds(20)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  do {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      if (noDelay) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      }
      return fd;
    }
    if (fd >= 0) close(fd);
    if (patience.count() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return -1;
}

// Dial, ending the program with `who`'s message when nothing answered.
inline int MustDial(int port, bool noDelay, const char* who) {
  const int fd = Dial(port, noDelay);
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot connect to port %d\n", who, port);
    std::exit(1);
  }
  return fd;
}

}  // namespace loopback
