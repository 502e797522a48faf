// An ending signal that arrives while the door's end waits for a slow line
// to take the last bytes (the drain, up to 100 ticks) ends the run at once,
// by that signal, instead of after the wait with status 0 as if none came.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/line_caller.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"
#include "tests/support/tmux_pane.h"

namespace {

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(SignalInDrain, SigtermDuringTheDrainEndsTheRunBySigterm) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  // 110 baud, paced: the prompt alone takes the line six seconds, more than
  // the drain waits.
  const ShellResult made = Bbsgen(dir.Root().string(), "--users 5 --remote --port 1 --baud 110");
  ASSERT_EQ(made.status, 0) << made.output;
  const ino_t dropBefore = InodeOf(dir.Path("KVDOOR.1"));

  int master = -1;
  int slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  LineCaller caller;
  caller.Adopt(master, false);

  TmuxPane pane;
  const std::string root = ShellQuote(dir.Root().string());
  const std::string door = "echo $$ > door.pid; exec " + std::string(USERLIST_BINARY) + " 1 1";
  ASSERT_TRUE(pane.Start("cd " + root + " && SYSTEM=" + root + " DOOR_COM1=" + ShellQuote(std::string(name) + ",paced") +
                         " sh -c " + ShellQuote(door)));
  // The sysop sees the prompt at once; the caller gets it at 11 characters
  // a second. Alt-X now ends the call with most of it still to go.
  ASSERT_TRUE(pane.WaitFor("* Enter user-string to search for")) << pane.Screen();
  pane.SendKeys({"M-x"});
  // The drop file is written back (a new file renamed into place) before
  // the drain begins.
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return InodeOf(dir.Path("KVDOOR.1")) != dropBefore; },
                                  std::chrono::seconds(10), std::chrono::milliseconds(5)));
  ASSERT_EQ(kill(std::stoi(dir.Read("door.pid")), SIGTERM), 0);
  EXPECT_EQ(pane.WaitForExit(std::chrono::seconds(20)), 128 + SIGTERM) << pane.Screen();
  close(slave);
}

}  // namespace
