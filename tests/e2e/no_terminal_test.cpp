// Without a terminal on standard input and output the screen lives in
// memory only: nothing is drawn, and the ending signals still end the run
// through the exit chain.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/file_text.h"

namespace {

// Collects bytes until read returns 0, which on a pipe happens once no process holds the write end
// any more; an error other than EINTR also stops it, and the text gathered so far is returned.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return text;
  }
}

TEST(NoTerminal, NothingIsDrawnAndSigtermStillRunsTheExitChain) {
  const std::string dir = ::testing::TempDir() + "/ul-noterm-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string chain = dir + "/chain";
  const std::string ready = dir + "/ready";
  // A marker left behind would satisfy the checks below before this probe had written its own.
  std::filesystem::remove(chain);
  std::filesystem::remove(ready);

  int out[2];
  int in[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(in), 0);
  // Output and error share one pipe, so the empty-output check covers both.
  Child probe = Child::Exec({{"TERM", "xterm-256color"}}, ChildStreams{in[0], out[1], out[1]}, SCREEN_PROBE_BINARY,
                            {"normal", chain, ready});
  ASSERT_GT(probe.Pid(), 0);
  close(in[0]);
  // While this copy of the write end stayed open, ReadAll would never see end of file.
  close(out[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The probe writes this file after installing its exit procedure and drawing its card, so the
  // signal cannot arrive too early for either.
  while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(std::filesystem::exists(ready));
  ASSERT_EQ(kill(probe.Pid(), SIGTERM), 0);
  const std::string output = ReadAll(out[0]);
  const int status = probe.Wait();
  close(out[0]);
  // Held open until now so that the probe's input did not reach end of file during the run.
  close(in[1]);

  ASSERT_NE(status, -1) << "still running 20 s after the signal";
  EXPECT_EQ(probe.EndingSignal(), SIGTERM) << "status " << status;
  EXPECT_EQ(output, "");
  EXPECT_EQ(FileText(chain), "exit chain ran\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
