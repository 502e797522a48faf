// fd:N[,telnet]: a connection the BBS hands over as a descriptor, used and
// given back: the BBS's end still works afterwards, nothing shut down, its
// file flags as they were.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/host/lines/line_spec.h"
#include "platform/host/lines/open_line.h"
#include "tests/host_lines/line_pump.h"
#include "tests/host_lines/pty_pair.h"
#include "tests/host_lines/socket_call.h"
#include "tests/support/line_caller.h"
#include "tests/support/write_all.h"

namespace {

// Goes through the text form, for example "fd:7,telnet", so each test covers the parser as well as
// the opening. A parse failure is recorded but does not stop the test. The result is null when the
// descriptor cannot be used, with the reason in error.
std::unique_ptr<CallerLine> OpenFd(int fd, bool telnet, std::string& error) {
  const LineSpecResult parsed = ParseLineSpec("fd:" + std::to_string(fd) + (telnet ? ",telnet" : ""), 0);
  EXPECT_TRUE(parsed.ok) << parsed.error;
  return OpenLine(parsed.setting, error);
}

// F_GETFD fails on a number that is not open. The answer is about the number alone: a descriptor
// opened later may reuse it, so callers ask right after the close.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) >= 0; }

// Nothing waiting and no end of file: the connection is up and quiet.
bool OpenAndQuiet(int fd) {
  // An orderly shutdown makes recv return 0, and waiting data makes it return 1, so only EAGAIN
  // passes. MSG_DONTWAIT covers this one call and leaves the file flags alone, which the tests
  // compare.
  char byte;
  return recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

TEST(FdLine, ASocketIsGivenBackToTheBbsAsItWas) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const int bbs = pair[0];
  const int caller = pair[1];
  // The duplicate made next shares one open file description with bbs, so a change of flags
  // through either number shows on both.
  const int flagsBefore = fcntl(bbs, F_GETFL);
  const int handed = dup(bbs);
  std::string error;
  auto line = OpenFd(handed, false, error);
  ASSERT_TRUE(line) << error;
  EXPECT_TRUE(line->Inputs().dcd);

  ASSERT_TRUE(WriteLine(*line, AllBytes()));
  // All 256 values go each way, so a byte that is swallowed, doubled or translated on a plain line
  // would show.
  EXPECT_EQ(ReadExactly(caller, 256), AllBytes());
  ASSERT_TRUE(WriteAll(caller, AllBytes()));
  EXPECT_EQ(ReadLine(*line, 256), AllBytes());

  line->Close();
  // Closing the line closes the number it was handed. The connection lives on through bbs, unless
  // the socket itself were shut down, which would reach every duplicate.
  EXPECT_FALSE(IsOpen(handed));
  EXPECT_EQ(fcntl(bbs, F_GETFL), flagsBefore);
  EXPECT_TRUE(OpenAndQuiet(caller)) << "the connection was shut down";
  ASSERT_TRUE(WriteAll(caller, "back"));
  EXPECT_EQ(ReadExactly(bbs, 4), "back");
  ASSERT_TRUE(WriteAll(bbs, "menu"));
  EXPECT_EQ(ReadExactly(caller, 4), "menu");
  close(bbs);
  close(caller);
}

// Needs a real TCP connection, because TCP_NODELAY is compared before and after and a Unix socket
// pair has no such option.
TEST(FdLine, TelnetHandedOverIsAnsweredButNeverNegotiatedAgain) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The backlog lets the connect below complete before accept4 is called, so one thread can play
  // both ends.
  ASSERT_EQ(listen(listener, 1), 0);
  // The address was bound with port 0, so the kernel chose a free port, and this call learns
  // which.
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  LineCaller caller;
  ASSERT_TRUE(caller.Connect("127.0.0.1", ntohs(address.sin_port), true));
  const int bbs = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(bbs, 0);
  close(listener);
  int noDelay = 0;
  length = sizeof noDelay;
  ASSERT_EQ(getsockopt(bbs, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
  const int flagsBefore = fcntl(bbs, F_GETFL);

  const int handed = dup(bbs);
  std::string error;
  auto line = OpenFd(handed, true, error);
  ASSERT_TRUE(line) << error;
  ASSERT_TRUE(WriteLine(*line, "hi\xFF"));
  ASSERT_TRUE(caller.WaitFor("hi\xFF"));
  // The data byte FF travels doubled, as telnet requires, so three bytes become four. Anything
  // more would be a command the line sent unasked.
  EXPECT_EQ(caller.Raw(), "hi\xFF\xFF") << "the door negotiated on its own";

  // The client asks; the door answers as it would on a line of its own.
  ASSERT_TRUE(caller.SendRaw("\xFF\xFD\x01"   // DO ECHO
                             "\xFF\xFB\x1F"   // WILL NAWS
                             "a\r\nb\xFF\xFF"));
  // Both commands are taken out of the data, CR LF arrives as CR, and the doubled FF as one: four
  // bytes are left.
  EXPECT_EQ(ReadLine(*line, 4), "a\rb\xFF");
  // 1 is ECHO and 31 (1F hex) is NAWS, the two options the client just raised.
  for (const char* answer : {"WILL 1", "DONT 31"}) {
    bool seen = false;
    for (int i = 0; i < 400 && !seen; ++i) {
      caller.Pump(std::chrono::milliseconds(50));
      for (const std::string& command : caller.Commands()) seen = seen || command == answer;
    }
    EXPECT_TRUE(seen) << answer;
  }

  line->Close();
  EXPECT_FALSE(IsOpen(handed));
  EXPECT_EQ(fcntl(bbs, F_GETFL), flagsBefore);
  int noDelayAfter = -1;
  length = sizeof noDelayAfter;
  ASSERT_EQ(getsockopt(bbs, IPPROTO_TCP, TCP_NODELAY, &noDelayAfter, &length), 0);
  // Only on or off is compared, since the number reported for an option that is on need not be 1.
  EXPECT_EQ(noDelayAfter != 0, noDelay != 0);
  ASSERT_TRUE(WriteAll(bbs, "welcome back"));
  EXPECT_TRUE(caller.WaitFor("welcome back"));
  EXPECT_FALSE(caller.Closed());
  close(bbs);
}

TEST(FdLine, ATtyIsUsedThroughAnOpenOfItsOwn) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
  const int bbs = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(bbs, 0);
  const int flagsBefore = fcntl(bbs, F_GETFL);
  const int handed = dup(bbs);
  std::string error;
  auto line = OpenFd(handed, false, error);
  ASSERT_TRUE(line) << error;
  ASSERT_TRUE(WriteAll(pty.master, AllBytes()));
  EXPECT_EQ(ReadLine(*line, 256), AllBytes());
  ASSERT_TRUE(WriteLine(*line, AllBytes()));
  EXPECT_EQ(ReadExactly(pty.master, 256), AllBytes());
  // The BBS's description never went non-blocking, even while ours was.
  EXPECT_EQ(fcntl(bbs, F_GETFL), flagsBefore);

  line->Close();
  EXPECT_FALSE(IsOpen(handed));
  ASSERT_TRUE(WriteAll(pty.master, "x"));
  // Canonical input would hold back a byte that has no newline, so this also needs the tty to be
  // non-canonical after the close.
  EXPECT_EQ(ReadExactly(bbs, 1), "x");
  close(bbs);
}

TEST(FdLine, ADescriptorThatCarriesNoCallIsReportedAndLeftAlone) {
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  const int unconnected = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int datagram = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Taken after the other descriptors exist: were it closed earlier, one of the sockets could get
  // the same number and the "not open" row would test an open descriptor.
  const int closed = dup(pipeEnds[0]);
  close(closed);
  const struct {
    int fd;
    std::string error;
  } rows[] = {
      {closed, "descriptor " + std::to_string(closed) + " is not open"},
      {pipeEnds[0], "descriptor " + std::to_string(pipeEnds[0]) + " is not a socket or a terminal"},
      {unconnected, "descriptor " + std::to_string(unconnected) + " is not connected"},
      {datagram, "descriptor " + std::to_string(datagram) + " is not a stream socket"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.error);
    std::string error;
    EXPECT_FALSE(OpenFd(row.fd, false, error));
    EXPECT_EQ(error, row.error);
    // The closed number has nothing to leave alone. The others must still be open after the
    // refusal, as they remain the caller's to close.
    if (row.fd != closed) {
      EXPECT_TRUE(IsOpen(row.fd));
    }
  }
  for (int fd : {pipeEnds[0], pipeEnds[1], unconnected, datagram}) close(fd);
}

}  // namespace
