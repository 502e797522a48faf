// An ending signal ends the run through the exit chain while the program is
// deep in file reads that never end: a device that gives bytes for ever,
// and one that never gives a byte (a terminal nobody types on). The run
// must end by the signal, the exit chain having run, not wait for the reads.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/file_text.h"

namespace {

struct ReadCase {
  const char* what;
  int signal;
};

class SignalDuringReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ::testing::TempDir() + "/ul-sigread-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Runs the probe reading `file` with no terminal, sends `signal` once its
  // card is up, and checks that it died by that signal after its exit chain.
  void ExpectEndedBySignal(const std::string& file, int signal) {
    const std::string chain = dir + "/chain";
    const std::string ready = dir + "/ready";
    std::filesystem::remove(chain);
    std::filesystem::remove(ready);
    Child probe = Child::Exec({{"TERM", "xterm-256color"}}, ChildStreams{}, SCREEN_PROBE_BINARY,
                              {"read", chain, ready, file});
    ASSERT_GT(probe.Pid(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(ready)) << probe.ErrorText();
    // Let it get into its reads; the signal must end them wherever they are.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(kill(probe.Pid(), signal), 0);
    const int status = probe.Wait(std::chrono::seconds(20));
    ASSERT_NE(status, -1) << "still reading 20 s after the signal";
    EXPECT_EQ(probe.EndingSignal(), signal) << "status " << status << "\n" << probe.ErrorText();
    EXPECT_EQ(FileText(chain), "exit chain ran\n");
  }

  std::string dir;
};

TEST_F(SignalDuringReadTest, ADeviceThatNeverEndsStopsAtTheSignal) {
  for (const ReadCase& c : {ReadCase{"SIGTERM", SIGTERM}, ReadCase{"SIGHUP", SIGHUP}}) {
    SCOPED_TRACE(c.what);
    ExpectEndedBySignal("/dev/zero", c.signal);
  }
}

TEST_F(SignalDuringReadTest, AReadThatWaitsForEverStopsAtTheSignal) {
  // A terminal nobody types on: its reads wait and wait.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  for (const ReadCase& c : {ReadCase{"SIGINT", SIGINT}, ReadCase{"SIGTERM", SIGTERM}}) {
    SCOPED_TRACE(c.what);
    ExpectEndedBySignal(terminal, c.signal);
  }
  close(master);
}

}  // namespace
