// telnet:HOST:PORT with the system's own telnet client as the caller.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/host/lines/line_spec.h"
#include "platform/host/lines/open_line.h"
#include "tests/host_lines/line_pump.h"
#include "tests/host_lines/socket_call.h"

namespace {

constexpr const char kTelnet[] = "/usr/bin/telnet";

// The client with its standard input and output on pipes of ours.
struct TelnetClient {
  pid_t pid = -1;
  int in = -1;   // what we write reaches its standard input
  int out = -1;  // its standard output and error
  std::string seen;

  bool Start(int port) {
    int toClient[2];
    int fromClient[2];
    if (pipe2(toClient, O_CLOEXEC) != 0 || pipe2(fromClient, O_CLOEXEC) != 0) return false;
    const std::string portText = std::to_string(port);
    pid = fork();
    if (pid == 0) {
      dup2(toClient[0], STDIN_FILENO);
      dup2(fromClient[1], STDOUT_FILENO);
      dup2(fromClient[1], STDERR_FILENO);
      execl(kTelnet, kTelnet, "127.0.0.1", portText.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toClient[0]);
    close(fromClient[1]);
    in = toClient[1];
    out = fromClient[0];
    return pid > 0;
  }

  // Reads its output until it holds `text` or the client ends.
  bool WaitFor(const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + kLineDeadline;
    while (seen.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= until) return false;
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(out, buffer, sizeof buffer);
      if (n <= 0) return seen.find(text) != std::string::npos;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ~TelnetClient() {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (pid > 0) {
      kill(pid, SIGKILL);
      Wait();
    }
  }
};

TEST(TelnetProgram, TalksToTheDoorInBinaryBothWays) {
  if (access(kTelnet, X_OK) != 0) GTEST_SKIP() << kTelnet << " is not installed (scripts/deps installs it)";
  std::string error;
  auto line = OpenLine(ParseLineSpec("telnet:127.0.0.1:0", 0).setting, error);
  ASSERT_TRUE(line) << error;
  TelnetClient client;
  ASSERT_TRUE(client.Start(PortOf(line->CallerPlace())));
  ASSERT_EQ(line->WaitForCaller(PatientWait(), error), WaitResult::Answered) << error;

  ASSERT_TRUE(WriteLine(*line, "<" + AllBytes() + ">"));
  EXPECT_TRUE(client.WaitFor("<" + AllBytes() + ">"));

  // Its standard input is no terminal: it sends the lines as they are,
  // escaping 0xFF.
  const std::string typed = "hi \xFF there\n";
  ASSERT_EQ(write(client.in, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_EQ(ReadLine(*line, typed.size()), typed);

  line->Close();
  EXPECT_TRUE(client.WaitFor("Connection closed by foreign host."));
  EXPECT_EQ(client.Wait(), 0);
}

}  // namespace
