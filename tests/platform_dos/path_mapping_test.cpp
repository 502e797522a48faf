// DOS names reaching the right host files.

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <string>
#include <vector>

#include "dos_fixture.h"

namespace {

// Checks how a DOS name is turned into a host path: case, separators, drive letters, dot
// components and the error for a name that leads nowhere. The fixture lays out a small tree, and
// most tests open a name in it through ReadThrough and recognise the file by its content.
// MapDosPath is also asked directly for the host path. Some tests change state of the whole
// process (the working directory, the environment, the user), so they either put it back or do the
// work in a child process.
class PathMappingTest : public DosDriveTest {
 protected:
  // The host names mix capitals and small letters, so a name spelled in one case throughout is
  // found only if the lookup ignores case.
  void SetUp() override {
    DosDriveTest::SetUp();
    MakeDir("BBS/Data");
    Put("BBS/USERS.DAT", "users");
    Put("BBS/Config.1", "config");
    Put("BBS/Data/kvdoor.1", "drop");
  }

  // What a DOS open of the name reads, or the error it gives.
  std::string ReadThrough(const std::string& dosName, DosError& error) {
    DosHandle handle = kNoHandle;
    error = DosOpen(dosName, 0, handle);
    // An empty result goes with a failed open, which is why the failing cases in the tables expect
    // "" as content.
    if (error != DosError::None) return {};
    // Reads once, so content longer than 64 bytes would come back cut.
    char buffer[64];
    std::uint16_t got = 0;
    error = DosRead(handle, buffer, sizeof buffer, got);
    EXPECT_EQ(DosClose(handle), DosError::None);
    return std::string(buffer, got);
  }
};

struct OpenCase {
  const char* dosName;
  DosError error;
  const char* content;
};

TEST_F(PathMappingTest, NamesOpenTheFileTheyNameOrGiveTheDosError) {
  // Doubled and forward slashes count as one separator, and "C:BBS" without a slash starts at the
  // root here. A file used as a directory (USERS.DAT\X) gives PathNotFound, while opening a
  // directory itself gives AccessDenied.
  const OpenCase cases[] = {
      {"C:\\BBS\\USERS.DAT", DosError::None, "users"},
      {"c:\\bbs\\Users.Dat", DosError::None, "users"},
      {"C:\\BBS\\\\CONFIG.1", DosError::None, "config"},
      {"C:/bbs//DATA\\\\KVDOOR.1", DosError::None, "drop"},
      {"C:BBS\\USERS.DAT", DosError::None, "users"},
      {"C:\\BBS\\MISSING.DAT", DosError::FileNotFound, ""},
      {"C:\\NOSUCH\\USERS.DAT", DosError::PathNotFound, ""},
      {"C:\\BBS\\USERS.DAT\\X", DosError::PathNotFound, ""},
      {"Q:\\BBS\\USERS.DAT", DosError::PathNotFound, ""},
      {"C:\\BBS", DosError::AccessDenied, ""},
      {"", DosError::FileNotFound, ""},
  };
  for (const OpenCase& c : cases) {
    DosError error = DosError::None;
    std::string content = ReadThrough(c.dosName, error);
    EXPECT_EQ(error, c.error) << c.dosName;
    EXPECT_EQ(content, c.content) << c.dosName;
  }
}

TEST_F(PathMappingTest, HostAndRelativePathsAreMatchedWithoutCase) {
  DosError error = DosError::None;
  EXPECT_EQ(ReadThrough(root_ + "/bbs/data/KVDOOR.1", error), "drop");
  EXPECT_EQ(error, DosError::None);

  // The working directory belongs to the whole process. The checks up to the chdir back are
  // EXPECTs, so a mismatch does not return early and leave later tests in this directory.
  std::string previous = std::filesystem::current_path();
  ASSERT_EQ(chdir(root_.c_str()), 0);
  EXPECT_EQ(ReadThrough("bbs\\users.dat", error), "users");
  EXPECT_EQ(error, DosError::None);
  EXPECT_EQ(ReadThrough(".\\BBS\\DATA\\..\\config.1", error), "config");
  EXPECT_EQ(error, DosError::None);
  ASSERT_EQ(chdir(previous.c_str()), 0);
}

TEST_F(PathMappingTest, MapDosPathNamesTheHostFile) {
  DosError error = DosError::InvalidFunction;
  EXPECT_EQ(MapDosPath("c:\\bbs\\\\data\\KVDOOR.1", &error), Host("BBS/Data/kvdoor.1"));
  EXPECT_EQ(error, DosError::None);
  // Components that do not exist are taken as written.
  EXPECT_EQ(MapDosPath("C:\\bbs\\New\\File.Txt", &error), Host("BBS/New/File.Txt"));
  // An unknown drive has no host path at all, unlike a missing component, so the result is empty
  // and the error is set.
  EXPECT_EQ(MapDosPath("Z:\\ANY", &error), "");
  EXPECT_EQ(error, DosError::PathNotFound);
}

TEST_F(PathMappingTest, CreateReusesAFileOfAnotherCase) {
  DosHandle handle = kNoHandle;
  ASSERT_EQ(DosCreate("C:\\bbs\\users.dat", handle), DosError::None);
  std::uint16_t written = 0;
  ASSERT_EQ(DosWrite(handle, "new", 3, written), DosError::None);
  ASSERT_EQ(DosClose(handle), DosError::None);

  EXPECT_EQ(Get("BBS/USERS.DAT"), "new");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Host("BBS"))) names.push_back(entry.path().filename());
  // directory_iterator gives no fixed order. A second file "users.dat" beside USERS.DAT would show
  // in this list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Config.1", "Data", "USERS.DAT"}));
}

TEST_F(PathMappingTest, ExistenceIsForRegularFilesOnly) {
  // The name must lead to a file: the directory DATA exists and still gives false, as does an
  // unknown drive.
  EXPECT_TRUE(DosFileExists("C:\\BBS\\users.dat"));
  EXPECT_TRUE(DosFileExists("C:\\BBS\\\\CONFIG.1"));
  EXPECT_FALSE(DosFileExists("C:\\BBS\\DATA"));
  EXPECT_FALSE(DosFileExists("C:\\BBS\\NONE.DAT"));
  EXPECT_FALSE(DosFileExists("Q:\\BBS\\USERS.DAT"));
}

// ".." at the root of a drive stays there, as DOS stays at the root of its
// drive: nothing above DOOR_DRIVE_C can be reached through C:.
TEST_F(PathMappingTest, DotDotStaysAtTheRootOfTheDrive) {
  MakeDir("drive/BBS");
  // Two files share one name on either side of the drive's root, and the content tells which was
  // reached: "outside" would mean that ".." had climbed above it.
  Put("OUTSIDE", "outside");
  Put("drive/OUTSIDE", "inside");
  ASSERT_EQ(setenv("DOOR_DRIVE_C", Host("drive").c_str(), 1), 0);
  // In "BBS\..\..\OUTSIDE" the first ".." returns to the root and the second stays there.
  // "NOSUCH\.." opens as well, so a ".." cancels the component before it even where that does not
  // exist.
  const OpenCase cases[] = {
      {"C:\\..\\OUTSIDE", DosError::None, "inside"},
      {"C:\\..\\..\\..\\OUTSIDE", DosError::None, "inside"},
      {"C:\\BBS\\..\\..\\OUTSIDE", DosError::None, "inside"},
      {"C:..\\OUTSIDE", DosError::None, "inside"},
      {"C:\\BBS\\.\\..\\outside", DosError::None, "inside"},
      {"C:\\NOSUCH\\..\\OUTSIDE", DosError::None, "inside"},
  };
  for (const OpenCase& c : cases) {
    DosError error = DosError::InvalidFunction;
    EXPECT_EQ(ReadThrough(c.dosName, error), c.content) << c.dosName;
    EXPECT_EQ(error, c.error) << c.dosName;
  }
  EXPECT_EQ(MapDosPath("C:\\..\\.."), Host("drive"));
  EXPECT_EQ(MapDosPath("/../.."), "/");
}

// A directory that can be entered but not listed: a name is found as written,
// in capitals or in small letters, the forms a DOS program and a host tool
// give it. Run as a user other than root, which lists any directory.
TEST_F(PathMappingTest, ADirectoryThatCannotBeListedStillOpensItsFiles) {
  MakeDir("NOLIST");
  Put("NOLIST/CONFIG.1", "config");
  Put("NOLIST/kvdoor.1", "drop");
  // Execute without read lets other users pass through a directory but not list it. The root is
  // closed in this way too, so "nolist" is found only by trying its capitals.
  ASSERT_EQ(chmod(root_.c_str(), 0711), 0);
  ASSERT_EQ(chmod(Host("NOLIST").c_str(), 0111), 0);
  constexpr uid_t kNobody = 65534;
  // Number of names that did not open as they should, from a child process
  // that gave up root.
  auto wrongAsOrdinaryUser = [&] {
    // The order matters: once setuid has given up root, the groups could no longer be changed.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      std::fprintf(stderr, "cannot become an ordinary user\n");
      _exit(2);
    }
    int wrong = 0;
    // "Config.1" is not there as written but is in capitals; "Kvdoor.1" is there neither as
    // written nor in capitals, only in small letters.
    const OpenCase cases[] = {
        {"C:\\NOLIST\\Config.1", DosError::None, "config"},
        {"C:\\nolist\\CONFIG.1", DosError::None, "config"},
        {"C:\\NOLIST\\KVDOOR.1", DosError::None, "drop"},
        {"C:\\NOLIST\\Kvdoor.1", DosError::None, "drop"},
        {"C:\\NOLIST\\USERS.DAT", DosError::FileNotFound, ""},
    };
    for (const OpenCase& c : cases) {
      DosError error = DosError::InvalidFunction;
      const std::string content = ReadThrough(c.dosName, error);
      // Counted and printed rather than checked with EXPECT, since a failure recorded in the child
      // process does not reach the parent; the exit code does.
      if (error != c.error || content != c.content) {
        std::fprintf(stderr, "%s: error %u, \"%s\"\n", c.dosName, static_cast<unsigned>(error), content.c_str());
        ++wrong;
      }
    }
    return wrong;
  };
  // EXPECT_EXIT runs the lambda in a child, so the test process keeps its own user. Code 0 means
  // that no name went wrong.
  EXPECT_EXIT(_exit(wrongAsOrdinaryUser()), ::testing::ExitedWithCode(0), "");
  ASSERT_EQ(chmod(Host("NOLIST").c_str(), 0755), 0);
}

TEST_F(PathMappingTest, NothingAfterAZeroByteReachesTheHost) {
  DosError error = DosError::None;
  // The length is given because the constructor would otherwise stop at the zero byte: 16
  // characters of name, the zero and 12 more make 29. Following the rest would read "config"
  // instead.
  EXPECT_EQ(ReadThrough(std::string("C:\\BBS\\USERS.DAT\0\\..\\CONFIG.1", 29), error), "users");
  EXPECT_EQ(error, DosError::None);
}

}  // namespace
