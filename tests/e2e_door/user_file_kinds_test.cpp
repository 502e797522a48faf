// The lister's user file when it is not an ordinary file: a FIFO or a device
// in its place is refused with error 5 before a byte is read, and a file so
// large that reading it takes hours still lets SIGTERM end the run at once,
// through the exit chain, with the sysop's terminal given back.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"
#include "tests/support/tmux_pane.h"

namespace {

constexpr const char* kPrompt = "* Enter user-string to search for (Enter)=ALL:";

class UserFileKindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(dir.Ok());
    const ShellResult made = Bbsgen(dir.Root().string(), "--users 5 --local");
    ASSERT_EQ(made.status, 0) << made.output;
    std::filesystem::remove(dir.Path("USERS.CNF"));
  }

  // The door on node 1 reading Users.Cnf, its process id in door.pid, the
  // search answered with Enter.
  void StartDoorAndSearch(TmuxPane& pane) {
    const std::string root = ShellQuote(dir.Root().string());
    const std::string door = "echo $$ > door.pid; exec " + std::string(USERLIST_BINARY) + " 1";
    ASSERT_TRUE(pane.Start("cd " + root + " && SYSTEM=" + root + " sh -c " + ShellQuote(door)));
    ASSERT_TRUE(pane.WaitFor(kPrompt)) << pane.Screen();
    pane.SendKeys({"Enter"});
  }

  ScratchDir dir;
};

TEST_F(UserFileKindsTest, AFifoOrADeviceIsRefusedWithAccessDenied) {
  struct Case {
    const char* what;
    bool fifo;
  } const cases[] = {{"a FIFO", true}, {"a link to /dev/zero", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.Path("USERS.CNF"));
    if (c.fifo) {
      ASSERT_EQ(mkfifo(dir.Path("USERS.CNF").c_str(), 0644), 0);
    } else {
      std::filesystem::create_symlink("/dev/zero", dir.Path("USERS.CNF"));
    }
    TmuxPane pane;
    StartDoorAndSearch(pane);
    EXPECT_EQ(pane.WaitForExit(), 5) << pane.Screen();
    EXPECT_NE(pane.Screen().find("Runtime error 5: File access denied"), std::string::npos) << pane.Screen();
    // Refused at the open: the list was never begun.
    EXPECT_FALSE(dir.Exists("tmplst.1"));
  }
}

TEST_F(UserFileKindsTest, SigtermEndsTheReadOfAnEndlessUserFileAtOnce) {
  // A terabyte, sparse: reading it whole would take far longer than any test.
  {
    std::ofstream create(dir.Path("USERS.CNF"));
  }
  std::filesystem::resize_file(dir.Path("USERS.CNF"), std::uintmax_t{1} << 40);
  TmuxPane pane;
  StartDoorAndSearch(pane);
  ASSERT_TRUE(pane.WaitFor("* Hang on for a sec ..")) << pane.Screen();
  // The list file growing shows the reading has begun.
  ASSERT_TRUE(TmuxPane::WaitUntil(
      [&] {
        std::error_code ignored;
        return std::filesystem::file_size(dir.Path("tmplst.1"), ignored) > 100000;
      },
      std::chrono::seconds(10)));
  const int pid = std::stoi(dir.Read("door.pid"));
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(pane.WaitForExit(std::chrono::seconds(20)), 128 + SIGTERM) << pane.Screen();
}

}  // namespace
