// DOS names reaching the right host files.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos_fixture.h"

namespace {

class PathMappingTest : public DosDriveTest {
 protected:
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
    if (error != DosError::None) return {};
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
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Config.1", "Data", "USERS.DAT"}));
}

TEST_F(PathMappingTest, ExistenceIsForRegularFilesOnly) {
  EXPECT_TRUE(DosFileExists("C:\\BBS\\users.dat"));
  EXPECT_TRUE(DosFileExists("C:\\BBS\\\\CONFIG.1"));
  EXPECT_FALSE(DosFileExists("C:\\BBS\\DATA"));
  EXPECT_FALSE(DosFileExists("C:\\BBS\\NONE.DAT"));
  EXPECT_FALSE(DosFileExists("Q:\\BBS\\USERS.DAT"));
}

TEST_F(PathMappingTest, NothingAfterAZeroByteReachesTheHost) {
  DosError error = DosError::None;
  EXPECT_EQ(ReadThrough(std::string("C:\\BBS\\USERS.DAT\0\\..\\CONFIG.1", 29), error), "users");
  EXPECT_EQ(error, DosError::None);
}

}  // namespace
