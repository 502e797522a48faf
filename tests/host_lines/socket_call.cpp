/*
 * Places test calls on a listening line: the line is opened first, the port is taken from its
 * CallerPlace, and the caller connects there over IPv4 loopback. AnswerCall runs the line's wait
 * on a second thread while this one pumps the caller; AnswerSmallWindowCall waits directly, its
 * bare socket having no replies to give. Failed steps are recorded as gtest expectations, so a
 * test goes on to its own checks.
 */
#include "tests/host_lines/socket_call.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>

#include "platform/host/lines/line_spec.h"
#include "platform/host/lines/open_line.h"

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

// The last colon starts the port, so "[::1]:4000" gives 4000; stoi throws when no number follows.
int PortOf(const std::string& place) { return std::stoi(place.substr(place.rfind(':') + 1)); }

CallWait PatientWait() {
  CallWait wait;
  wait.cancelled = [] { return false; };
  return wait;
}

std::unique_ptr<CallerLine> AnswerCall(const std::string& value, LineCaller& caller) {
  const LineSpecResult parsed = ParseLineSpec(value, 0);
  EXPECT_TRUE(parsed.ok) << parsed.error;
  if (!parsed.ok) return nullptr;
  std::string error;
  std::unique_ptr<CallerLine> line = OpenLine(parsed.setting, error);
  EXPECT_TRUE(line) << error;
  if (!line) return nullptr;
  const bool telnet = parsed.setting.kind == LineKind::Telnet;
  // The listening socket's backlog takes the connection before we accept.
  EXPECT_TRUE(caller.Connect("127.0.0.1", PortOf(line->CallerPlace()), telnet));
  // The caller answers the door's negotiation meanwhile, as a terminal
  // program does (a line that offers CHARSET waits for the answer).
  auto answered = std::async(std::launch::async, [&] { return line->WaitForCaller(PatientWait(), error); });
  // The zero wait only polls, so the caller is pumped in 10 ms turns until the line answers or
  // gives up; `error` is the other thread's until get().
  while (answered.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    caller.Pump(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(answered.get(), WaitResult::Answered) << error;
  return line;
}

int ConnectSmallWindow(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int small = 4096;
  // Set before connect, because TCP settles its window scaling in the handshake.
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const sockaddr_in address = Loopback(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::unique_ptr<CallerLine> AnswerSmallWindowCall(const std::string& value, int& fd) {
  std::string error;
  std::unique_ptr<CallerLine> line = OpenLine(ParseLineSpec(value, 0).setting, error);
  EXPECT_TRUE(line) << error;
  if (!line) return nullptr;
  fd = ConnectSmallWindow(PortOf(line->CallerPlace()));
  EXPECT_GE(fd, 0);
  if (fd < 0) return nullptr;
  const WaitResult answered = line->WaitForCaller(PatientWait(), error);
  EXPECT_EQ(answered, WaitResult::Answered) << error;
  if (answered != WaitResult::Answered) return nullptr;
  return line;
}

bool ConnectionRefused(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_in address = Loopback(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return true;
  }
  // A backlog can complete a connection that is dropped afterwards, so a successful connect still
  // gets 20 seconds to be closed.
  pollfd p{fd, POLLIN, 0};
  bool refused = false;
  if (poll(&p, 1, 20'000) > 0) {
    char byte;
    // 0 is an orderly close and -1 a reset; a byte received gives 1, hence false.
    refused = recv(fd, &byte, 1, 0) <= 0;
  }
  close(fd);
  return refused;
}
