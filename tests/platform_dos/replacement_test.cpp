// Files written anew in one step: the old file stays whole until the close
// puts the new one in its place, under the name it was found by, with its
// permissions; a write given up or a run ended half way leaves the old one.

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dos_fixture.h"

namespace {

class ReplacementTest : public DosDriveTest {
 protected:
  // What a replacement of `dosName` with `bytes` gives: the error of the
  // first call that failed, or None.
  DosError Replace(const std::string& dosName, const std::string& bytes) {
    DosHandle handle = kNoHandle;
    if (DosError e = DosCreateReplacement(dosName, handle); e != DosError::None) return e;
    std::uint16_t written = 0;
    if (DosError e = DosWrite(handle, bytes.data(), static_cast<std::uint16_t>(bytes.size()), written);
        e != DosError::None) {
      DosDiscardReplacement(handle);
      return e;
    }
    return DosClose(handle);
  }

  std::vector<std::string> Names(const std::string& relative = "") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Host(relative))) {
      names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  mode_t Mode(const std::string& relative) const {
    struct stat st {};
    EXPECT_EQ(lstat(Host(relative).c_str(), &st), 0) << relative;
    return st.st_mode;
  }
};

TEST_F(ReplacementTest, TheNewFileTakesTheOldOnesNameAndPermissions) {
  Put("kvdoor.1", "old record");
  ASSERT_EQ(chmod(Host("kvdoor.1").c_str(), 0640), 0);
  EXPECT_EQ(Replace("C:\\KVDOOR.1", "new record"), DosError::None);
  EXPECT_EQ(Get("kvdoor.1"), "new record");
  EXPECT_EQ(Mode("kvdoor.1") & 07777, 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"kvdoor.1"});

  // Where nothing was, the file is made as DosCreate makes it.
  EXPECT_EQ(Replace("C:\\KVDOOR.2", "first"), DosError::None);
  EXPECT_EQ(Get("KVDOOR.2"), "first");
}

TEST_F(ReplacementTest, ALinkStaysAndTheFileItLeadsToIsReplaced) {
  MakeDir("nodes");
  Put("nodes/KVDOOR.1", "old");
  ASSERT_EQ(symlink(Host("nodes/KVDOOR.1").c_str(), Host("KVDOOR.1").c_str()), 0);
  EXPECT_EQ(Replace("C:\\KVDOOR.1", "new"), DosError::None);
  EXPECT_TRUE(S_ISLNK(Mode("KVDOOR.1")));
  EXPECT_EQ(Get("nodes/KVDOOR.1"), "new");
  EXPECT_EQ(Names("nodes"), std::vector<std::string>{"KVDOOR.1"});
}

TEST_F(ReplacementTest, WhatCannotBeReplacedIsRefusedAndTheOldFileStays) {
  Put("READONLY.1", "kept");
  MakeReadOnly("READONLY.1");
  MakeDir("ADIR");
  ASSERT_EQ(mkfifo(Host("FIFO.1").c_str(), 0644), 0);
  struct Case {
    const char* dosName;
    DosError error;
  } const cases[] = {
      {"C:\\READONLY.1", DosError::AccessDenied},
      {"C:\\ADIR", DosError::AccessDenied},
      {"C:\\FIFO.1", DosError::AccessDenied},
      {"C:\\NODIR\\KVDOOR.1", DosError::PathNotFound},
      {"Q:\\KVDOOR.1", DosError::PathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(Replace(c.dosName, "new"), c.error) << c.dosName;
  EXPECT_EQ(Get("READONLY.1"), "kept");
  EXPECT_EQ(Names(), (std::vector<std::string>{"ADIR", "FIFO.1", "READONLY.1"}));
}

// A BBS whose door runs as a user of its own may let it write the drop file
// but not its directory, or keep the file under an owner of its own: the
// file is then written as it stands, so it keeps its owner and the door
// still gets its write-back. Run as an ordinary user, as such a door is.
TEST_F(ReplacementTest, AFileThatCannotBeReplacedIsWrittenAsItStands) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a file of another owner: run as root";
  constexpr uid_t kNobody = 65534;
  MakeDir("locked");
  MakeDir("open");
  Put("locked/KVDOOR.1", "old");
  Put("open/KVDOOR.1", "old");
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(Host("locked").c_str(), 0555), 0);
  ASSERT_EQ(chmod(Host("open").c_str(), 0777), 0);
  for (const char* file : {"locked/KVDOOR.1", "open/KVDOOR.1"}) ASSERT_EQ(chmod(Host(file).c_str(), 0666), 0);
  struct stat before {};
  ASSERT_EQ(stat(Host("open/KVDOOR.1").c_str(), &before), 0);

  auto wrongAsOrdinaryUser = [&] {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
      std::fprintf(stderr, "cannot become an ordinary user\n");
      return 2;
    }
    int wrong = 0;
    for (const char* name : {"C:\\LOCKED\\KVDOOR.1", "C:\\OPEN\\KVDOOR.1"}) {
      if (const DosError e = Replace(name, "new"); e != DosError::None) {
        std::fprintf(stderr, "%s: error %u\n", name, static_cast<unsigned>(e));
        ++wrong;
      }
    }
    return wrong;
  };
  EXPECT_EXIT(_exit(wrongAsOrdinaryUser()), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Get("locked/KVDOOR.1"), "new");
  EXPECT_EQ(Get("open/KVDOOR.1"), "new");
  struct stat after {};
  ASSERT_EQ(stat(Host("open/KVDOOR.1").c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Names("open"), std::vector<std::string>{"KVDOOR.1"});
  ASSERT_EQ(chmod(Host("locked").c_str(), 0755), 0);
}

TEST_F(ReplacementTest, AGivenUpOrUnfinishedReplacementLeavesTheOldFile) {
  Put("KVDOOR.1", "old");
  DosHandle handle = kNoHandle;
  ASSERT_EQ(DosCreateReplacement("C:\\KVDOOR.1", handle), DosError::None);
  std::uint16_t written = 0;
  ASSERT_EQ(DosWrite(handle, "half", 4, written), DosError::None);
  DosDiscardReplacement(handle);
  EXPECT_EQ(Get("KVDOOR.1"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"KVDOOR.1"});

  // The run ends with one still open (an I/O error elsewhere, a signal):
  // the end deletes it.
  EXPECT_EXIT(
      {
        DosHandle open = kNoHandle;
        if (DosCreateReplacement("C:\\KVDOOR.1", open) != DosError::None) _exit(1);
        std::uint16_t n = 0;
        if (DosWrite(open, "unfinished", 10, n) != DosError::None) _exit(1);
        Halt(7);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(Get("KVDOOR.1"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"KVDOOR.1"});
}

}  // namespace
