// The drop file written back at the sysop's Alt-X, when the write cannot
// finish: the disk fills part way, or the door is killed in the middle of
// the write. The BBS must then find the drop file as it was, whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "door/node_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"
#include "tests/support/tmux_pane.h"

namespace {

class DropFileWriteBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(dir.Ok());
    const ShellResult made = Bbsgen(dir.Root().string(), "--users 5 --local");
    ASSERT_EQ(made.status, 0) << made.output;
    dropBefore = dir.Read("KVDOOR.1");
    ASSERT_EQ(dropBefore.size(), kDropFileSize);
  }

  // The door on node 1 started as `launch` has it, flag S turned on at its
  // prompt (Alt-S) and the call ended by the sysop's Alt-X; its exit status,
  // -1 when it did not end.
  int AltXUnder(const std::string& launch, const std::string& environment = "") {
    TmuxPane pane;
    const std::string root = ShellQuote(dir.Root().string());
    // The door ignores the file size limit's signal itself; a sanitizer's
    // runtime that writes a file of its own before main needs it ignored
    // from the start to meet the limit as the door does.
    if (!pane.Start("trap '' XFSZ; cd " + root + " && SYSTEM=" + root + " " + environment + " " + launch + " " +
                    USERLIST_BINARY + " 1")) {
      return -1;
    }
    if (!pane.WaitFor("* Enter user-string to search for (Enter)=ALL:")) return -1;
    pane.SendKeys({"M-s"});
    if (!pane.WaitFor("Flags:[ASc")) return -1;
    pane.SendKeys({"M-x"});
    const int status = pane.WaitForExit();
    screen = pane.Screen();
    return status;
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Root())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Compared whole; a difference is told by size, not by 1453 bytes dumped.
  ::testing::AssertionResult DropFileAsBefore() const {
    const std::string now = dir.Read("KVDOOR.1");
    if (now == dropBefore) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the drop file changed: " << now.size() << " bytes now";
  }

  ScratchDir dir;
  std::string dropBefore;
  std::string screen;
};

TEST_F(DropFileWriteBackTest, ADiskThatFillsKeepsTheOldDropFileAndEndsWith101) {
  for (const char* limit : {"0", "700"}) {
    SCOPED_TRACE(std::string("disk full at byte ") + limit);
    EXPECT_EQ(AltXUnder(std::string("prlimit --fsize=") + limit + " --"), 101) << screen;
    EXPECT_NE(screen.find("Runtime error 101"), std::string::npos) << screen;
    EXPECT_TRUE(DropFileAsBefore());
    // and what was written of the new one is gone
    EXPECT_EQ(Names(), (std::vector<std::string>{"CONFIG.1", "KVDOOR.1", "USERS.CNF", "USERS.DAT"}));
  }
  // With room on the disk the same end writes it back.
  ASSERT_EQ(dropBefore[drop_file_layout::flagS], 0);
  EXPECT_EQ(AltXUnder(""), 0) << screen;
  const std::string after = dir.Read("KVDOOR.1");
  ASSERT_EQ(after.size(), kDropFileSize);
  EXPECT_EQ(after[drop_file_layout::flagS], 1);
}

TEST_F(DropFileWriteBackTest, AKillInTheMiddleOfTheWriteKeepsTheOldDropFile) {
  const std::string preload = "ASAN_OPTIONS=verify_asan_link_order=0 KILL_IN_WRITE_BYTES=" +
                              std::to_string(kDropFileSize) + " LD_PRELOAD=" + ShellQuote(KILL_IN_WRITE_LIBRARY);
  EXPECT_EQ(AltXUnder("", preload), 128 + 9) << screen;  // SIGKILL
  EXPECT_TRUE(DropFileAsBefore());
}

TEST_F(DropFileWriteBackTest, AWriteBackTheDiskCannotFlushKeepsTheOldDropFile) {
  // The new file must be on the disk before it takes the name: a flush that
  // fails is the write's failure, with the old drop file still there.
  const std::string preload =
      "ASAN_OPTIONS=verify_asan_link_order=0 FSYNC_FAILS=1 LD_PRELOAD=" + ShellQuote(FSYNC_FAILS_LIBRARY);
  EXPECT_EQ(AltXUnder("", preload), 29) << screen;
  EXPECT_NE(screen.find("Runtime error 29"), std::string::npos) << screen;
  EXPECT_TRUE(DropFileAsBefore());
  EXPECT_EQ(Names(), (std::vector<std::string>{"CONFIG.1", "KVDOOR.1", "USERS.CNF", "USERS.DAT"}));
}

}  // namespace
