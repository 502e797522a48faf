// `cmake --install` into a scratch prefix: the two programs, their manual
// pages, the README, the copyright file and the changelog, nothing else;
// the installed door runs on its own.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "installed_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"
#include "tests/support/tmux_pane.h"

namespace {

const std::set<std::string> kInstalledFiles = {
    "bin/bbsgen",
    "bin/userlist",
    "share/doc/userlist/README.md",
    "share/doc/userlist/changelog.gz",
    "share/doc/userlist/copyright",
    "share/man/man1/bbsgen.1.gz",
    "share/man/man1/userlist.1.gz",
};

TEST(InstallTree, HoldsTheProgramsThePagesAndTheReadmeOnlyAndTheDoorRuns) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir prefix;
  ASSERT_TRUE(prefix.Ok());
  const ShellResult installed = Shell(std::string(CMAKE_PROGRAM) + " --install " + ShellQuote(USERLIST_BUILD_DIR) +
                                      " --prefix " + ShellQuote(prefix.Root().string()));
  ASSERT_EQ(installed.status, 0) << installed.output;

  EXPECT_EQ(FilesUnder(prefix.Root()), kInstalledFiles);
  for (const char* program : {"bin/userlist", "bin/bbsgen"}) {
    struct stat st;
    ASSERT_EQ(stat(prefix.Path(program).c_str(), &st), 0) << program;
    // All three execute bits must be set: 0755 leaves 0111 under the mask, while 0744 leaves 0100
    // and fails.
    EXPECT_EQ(st.st_mode & 0111, 0111) << program << " is not executable by everyone";
  }

  const PaneRun run = RunWithoutArguments(prefix.Root() / "bin/userlist");
  // Started without arguments, the door must show its usage text and still exit with 0.
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find("Usage  : DOORNAME <Node Number>"), std::string::npos) << run.screen;
}

}  // namespace
