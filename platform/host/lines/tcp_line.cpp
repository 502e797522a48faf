#include "platform/host/lines/tcp_line.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/lines/nonblocking_io.h"

namespace {

// Only one caller is ever answered; the backlog holds those who come while
// the door is still starting.
constexpr int kBacklog = 4;

// IPv6 text has colons of its own, so brackets keep the port apart: ::1 with port 2323 gives
// [::1]:2323. Ports are stored in network byte order; without ntohs, 2323 (0x0913) would read as
// 4873 (0x1309) on a little-endian machine.
std::string PlaceOf(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6.sin6_port));
  }
  const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
  inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
}

// A port probe (or a caller who gave up at once): connected, then closed or
// reset before sending a byte. Bytes it left before closing are a call.
bool GoneWithoutAWord(int fd) {
  char byte = 0;
  ssize_t n;
  do n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

}  // namespace

std::unique_ptr<ListeningLine> ListeningLine::Listen(const std::string& host, std::uint16_t port,
                                                     std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); status != 0) {
    error = "bad address: " + std::string(gai_strerror(status));
    return nullptr;
  }
  std::string lastError = "no address to listen on";
  int listener = -1;
  // Stops at the first address that can be bound and listened on, so a name with several addresses
  // still gives one listener. If all fail, lastError keeps the reason of the last one tried.
  for (addrinfo* a = found; a != nullptr && listener < 0; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      lastError = ErrnoText(errno);
      continue;
    }
    // A door started again right after a call must not find its port held
    // by the last connection's TIME_WAIT.
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, kBacklog) != 0) {
      lastError = ErrnoText(errno);
      close(fd);
      continue;
    }
    listener = fd;
  }
  freeaddrinfo(found);
  if (listener < 0) {
    error = "cannot listen: " + lastError;
    return nullptr;
  }
  // The kernel is asked for the address really bound, as the request may not tell it: with port 0
  // it might pick 40123, and the place then ends in :40123.
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    error = "cannot listen: " + ErrnoText(errno);
    close(listener);
    return nullptr;
  }
  return std::unique_ptr<ListeningLine>(new ListeningLine(listener, PlaceOf(bound)));
}

ListeningLine::ListeningLine(int listener, std::string place)
    : SocketLine(-1, Ending::HangUp), listener_(listener), place_(std::move(place)) {}

ListeningLine::~ListeningLine() { ListeningLine::Close(); }

WaitResult ListeningLine::WaitForCaller(const CallWait& wait, std::string& error) {
  for (;;) {
    if (listener_ < 0) {
      error = "the line is closed";
      return WaitResult::Failed;
    }
    const WaitResult result = WaitForEvents(listener_, POLLIN, wait, error);
    if (result != WaitResult::Answered) return result;
    const int caller = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (caller < 0) {
      // Gone again before we took it: keep waiting for the next one.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR || errno == EPROTO) {
        continue;
      }
      error = "cannot answer: " + ErrnoText(errno);
      return WaitResult::Failed;
    }
    if (GoneWithoutAWord(caller)) {
      close(caller);
      continue;
    }
    close(listener_);
    listener_ = -1;
    Connect(caller);
    return WaitResult::Answered;
  }
}

// Can be called in any state and more than once. The base destructor later runs its own Close
// again, which finds no descriptor and returns.
void ListeningLine::Close() {
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
  SocketLine::Close();
}
