#include "platform/host/lines/socket_line.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/host/lines/nonblocking_io.h"

namespace {

// Keepalive: the first probe after a minute of silence, then every 15 s; four
// unanswered probes end the connection. Unacknowledged output gives up after
// the same two minutes.
constexpr int kKeepIdleSeconds = 60;
constexpr int kKeepIntervalSeconds = 15;
constexpr int kKeepProbes = 4;
constexpr unsigned kUserTimeoutMs = 120'000;

// How long a clean close waits for the caller to have everything, so that
// input it sends meanwhile cannot turn our close into a reset that throws
// away output still on its way; and how often it looks (the kernel has no
// event for an emptied send queue).
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr int kLingerLookMs = 10;

void SetInt(int fd, int level, int name, int value) {
  // Best effort: a socket that is not TCP (a Unix socket from the BBS)
  // rejects the TCP options and works all the same.
  [[maybe_unused]] const int ignored = setsockopt(fd, level, name, &value, sizeof value);
}

bool SendQueueEmpty(int fd) {
  int queued = 0;
  return ioctl(fd, SIOCOUTQ, &queued) != 0 || queued == 0;
}

// After our FIN: reads and drops input until the caller has acknowledged
// all output, closes its side, or the linger time is over.
void LingerUntilDelivered(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kLingerTime;
  char scrap[4096];
  for (;;) {
    for (;;) {
      const IoResult got = ReadSocket(fd, scrap, sizeof scrap);
      if (got.ended) return;
      if (got.bytes == 0) break;
    }
    if (SendQueueEmpty(fd) || std::chrono::steady_clock::now() >= deadline) return;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, kLingerLookMs);
  }
}

}  // namespace

int TuneCallerSocket(int fd, bool keepalive) {
  int noDelay = 0;
  socklen_t length = sizeof noDelay;
  if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length) != 0) return -1;
  SetInt(fd, IPPROTO_TCP, TCP_NODELAY, 1);
  if (keepalive) {
    SetInt(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    SetInt(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleSeconds);
    SetInt(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalSeconds);
    SetInt(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepProbes);
    SetInt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(kUserTimeoutMs));
  }
  return noDelay;
}

SocketLine::SocketLine(int fd, Ending ending) : ending_(ending) {
  if (fd >= 0) Connect(fd);
}

SocketLine::~SocketLine() { SocketLine::Close(); }

void SocketLine::Connect(int fd) {
  fd_ = fd;
  hungUp_ = false;
  savedNoDelay_ = TuneCallerSocket(fd, ending_ == Ending::HangUp);
}

std::size_t SocketLine::Read(std::uint8_t* data, std::size_t room) {
  if (hungUp_ || fd_ < 0 || room == 0) return 0;
  const IoResult got = ReadSocket(fd_, data, room);
  if (got.ended) hungUp_ = true;
  return got.bytes;
}

std::size_t SocketLine::Write(const std::uint8_t* data, std::size_t size) {
  if (hungUp_ || fd_ < 0) return size;
  const IoResult put = WriteSocket(fd_, data, size);
  if (put.ended) {
    hungUp_ = true;
    return size;
  }
  return put.bytes;
}

ModemInputs SocketLine::Inputs() {
  const bool on = !hungUp_ && fd_ >= 0;
  return ModemInputs{on, on, on, false};
}

void SocketLine::AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) {
  // Not polled while the UART wants nothing: a hang-up then waits to be
  // seen until it reads or writes again, rather than waking the machine
  // thread over and over.
  if (hungUp_ || fd_ < 0 || !(wantRead || wantWrite)) return;
  fds.push_back(pollfd{fd_, static_cast<short>((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0});
}

void SocketLine::Close() {
  if (fd_ < 0) return;
  if (ending_ == Ending::HangUp) {
    if (!hungUp_ && shutdown(fd_, SHUT_WR) == 0) LingerUntilDelivered(fd_);
  } else if (savedNoDelay_ >= 0) {
    SetInt(fd_, IPPROTO_TCP, TCP_NODELAY, savedNoDelay_);
  }
  close(fd_);
  fd_ = -1;
  hungUp_ = true;
}
