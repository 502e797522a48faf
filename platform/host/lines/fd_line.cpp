/*
 * Turns an inherited descriptor into a line by testing in order whether it is open, a socket or a
 * terminal. A socket must also prove to be a connected stream before a SocketLine takes it, while
 * a terminal goes to TtyLine. If telnet is asked for, its layer is then wrapped around whichever
 * line came out.
 */
#include "platform/host/lines/fd_line.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/lines/nonblocking_io.h"
#include "platform/host/lines/socket_line.h"
#include "platform/host/lines/telnet_line.h"
#include "platform/host/lines/tty_line.h"
#include "platform/host/standard_streams.h"

namespace {

bool IsStreamSocket(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

bool IsConnected(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  // Success alone is the answer and the address goes unused: getpeername fails on a socket without
  // a peer, such as a listening one.
  return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

std::unique_ptr<CallerLine> AdoptSocket(int fd, std::string& error) {
  // A datagram socket can have a peer as well, so the connection test alone would let one in.
  if (!IsStreamSocket(fd)) {
    error = "descriptor " + std::to_string(fd) + " is not a stream socket";
    return nullptr;
  }
  if (!IsConnected(fd)) {
    error = "descriptor " + std::to_string(fd) + " is not connected";
    return nullptr;
  }
  return std::make_unique<SocketLine>(fd, SocketLine::Ending::HandBack);
}

}  // namespace

std::unique_ptr<CallerLine> AdoptDescriptor(int fd, bool telnet, bool negotiate, bool charsets,
                                             std::string& error) {
  if (!DescriptorGiven(fd)) {
    error = "descriptor " + std::to_string(fd) + " is not open";
    return nullptr;
  }
  std::unique_ptr<CallerLine> line;
  if (IsSocket(fd)) {
    line = AdoptSocket(fd, error);
  } else if (isatty(fd)) {
    line = TtyLine::Adopt(fd, error);
  } else {
    error = "descriptor " + std::to_string(fd) + " is not a socket or a terminal";
  }
  // A refused descriptor leaves `line` null, which must not be wrapped; the null goes back to the
  // caller.
  if (line && telnet) {
    const auto negotiation = negotiate ? TelnetLine::Negotiation::Offer : TelnetLine::Negotiation::AnswerOnly;
    line = std::make_unique<TelnetLine>(std::move(line), negotiation, charsets);
  }
  return line;
}

// getsockopt fails on a descriptor that is not open as on one that is no
// socket: no check of its own is needed.
bool IsConnectedStreamSocket(int fd) { return IsStreamSocket(fd) && IsConnected(fd); }
