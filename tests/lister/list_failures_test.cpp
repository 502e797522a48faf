// A failed file operation ends the program with its error number; before
// the list file is created nothing is written, after it what was written
// stays on disk.

#include <sys/stat.h>

#include <functional>
#include <string>

#include "tests/lister/list_fixture.h"

namespace {

using ListFailureDeathTest = ListFixture;

// Each case starts from a working set of files and breaks one thing. EXPECT_EXIT runs the build in
// a child process, so the exit does not end the test, while files the child leaves on disk can be
// checked from here.
TEST_F(ListFailureDeathTest, NothingIsWrittenWhenTheFilesCannotBeRead) {
  struct Case {
    const char* what;
    std::function<void(ListFixture&)> arrange;
    UserMode mode;
    // The exit status equals the run-time error number in the report.
    int status;
    // The text is a regular expression: four backslashes in the source match one in the path. The
    // Users.Cnf cases have eight, matching two, because the stored directory already ends in a
    // backslash and another is put before the file name.
    const char* report;  // on standard error: there is no terminal here
  } const cases[] = {
      {"no Config.<node>", [](ListFixture& f) { std::filesystem::remove(f.dir.Path("CONFIG.1")); },
       UserMode::UsersCnf, 2, "Runtime error 2: File not found\nwhile opening .*\\\\Config\\.1\n"},
      {"no Kvdoor.<node>", [](ListFixture& f) { std::filesystem::remove(f.dir.Path("data/KVDOOR.1")); },
       UserMode::UsersCnf, 2, "Runtime error 2: File not found\nwhile opening .*\\\\data\\\\Kvdoor\\.1\n"},
      {"drop file one byte short",
       [](ListFixture& f) { std::filesystem::resize_file(f.dir.Path("data/KVDOOR.1"), kDropFileSize - 1); },
       UserMode::UsersCnf, 100, "Runtime error 100: Disk read error\nwhile reading .*\\\\data\\\\Kvdoor\\.1\n"},
      {"no Users.Cnf", [](ListFixture& f) { std::filesystem::remove(f.dir.Path("cnf/USERS.CNF")); },
       UserMode::UsersCnf, 2, "Runtime error 2: File not found\nwhile opening .*\\\\cnf\\\\\\\\Users\\.Cnf\n"},
      {"no Users.Cnf directory", [](ListFixture& f) { std::filesystem::remove_all(f.dir.Path("cnf")); },
       UserMode::UsersCnf, 3, "Runtime error 3: Path not found\nwhile opening .*\\\\cnf\\\\\\\\Users\\.Cnf\n"},
      {"no Users.Dat", [](ListFixture&) {}, UserMode::UsersDat, 2,
       "Runtime error 2: File not found\nwhile opening .*\\\\data\\\\Users\\.Dat\n"},
      {"read-only Users.Cnf", [](ListFixture& f) { chmod(f.dir.Path("cnf/USERS.CNF").c_str(), 0444); },
       UserMode::UsersCnf, 5, "Runtime error 5: File access denied\nwhile opening .*\\\\cnf\\\\\\\\Users\\.Cnf\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteNodeFiles("Joe");
    WriteUsersCnf({{"Ann", 0, 0}});
    // Users.Dat is absent in every case, which is why the "no Users.Dat" case has nothing to
    // arrange and only switches the mode.
    std::filesystem::remove(dir.Path("data/USERS.DAT"));
    c.arrange(*this);
    EXPECT_EXIT(BuildUserList("1", c.mode, ""), testing::ExitedWithCode(c.status), c.report);
    EXPECT_FALSE(dir.Exists("tmplst.1"));
    // Clearing the directory keeps one case's change, such as a read-only file, out of the next.
    std::filesystem::remove_all(dir.Path("cnf"));
  }
}

TEST_F(ListFailureDeathTest, PartialLastRecordEndsWithError100AfterTheWholeOnes) {
  WriteNodeFiles("Joe");
  // 2500 bytes of Users.Dat: records 0 and 1, then half a record.
  std::string file = DatRecord({"Ann", 0, 0}) + DatRecord({"Bob", 0, 0});
  // The third record is the first 500 bytes of Ann's, so its name is readable and only its length
  // is wrong.
  file += file.substr(0, 500);
  ASSERT_TRUE(dir.Write("data/USERS.DAT", file));
  EXPECT_EXIT(BuildUserList("1", UserMode::UsersDat, ""), testing::ExitedWithCode(100),
              "Runtime error 100: Disk read error\nwhile reading .*\\\\data\\\\Users\\.Dat\n");
  ASSERT_TRUE(dir.Exists("tmplst.1"));
  const std::string complete =
      Expected({std::string(20, ' ') + "@X03Ann@X07 [@X050.0@X03/@X050.0@X07], @X03Bob@X07 [@X050.0@X03/@X050.0@X07], "});
  // The file may stop at any point, since output can still be buffered at the exit; what is there
  // must be a prefix of the full list.
  EXPECT_EQ(complete.substr(0, ListFile().size()), ListFile());
}

TEST_F(ListFailureDeathTest, ListWrittenSoFarStaysOnDisk) {
  // Enough records that the list has reached the disk when the partial
  // record comes: what is there is the list as far as it went.
  WriteNodeFiles("Joe");
  std::vector<UserRow> rows;
  std::string file;
  for (int i = 0; i < 3000; ++i) file += CnfRecord({"User " + std::to_string(i), i * 1000.0, 0});
  ASSERT_TRUE(dir.Write("cnf/USERS.CNF", file));
  // This run has only whole records and returns normally, so it can run in the test process. Its
  // list is the reference for the cut one.
  BuildUserList("1", UserMode::UsersCnf, "");
  const std::string complete = ListFile();

  // One byte short of a 500-byte record: the 3000 good records are read first, then the read of
  // the last one fails.
  ASSERT_TRUE(dir.Write("cnf/USERS.CNF", file + std::string(499, '\0')));
  // Without this, the finished list of the first run could be taken for output of the second.
  std::filesystem::remove(dir.Path("tmplst.1"));
  EXPECT_EXIT(BuildUserList("1", UserMode::UsersCnf, ""), testing::ExitedWithCode(100),
              "Runtime error 100: Disk read error\nwhile reading .*\\\\cnf\\\\\\\\Users\\.Cnf\n");
  const std::string partial = ListFile();
  // Both bounds matter: the list must have been started on disk, and it must not have been
  // completed after the error.
  EXPECT_GT(partial.size(), 0u);
  EXPECT_LT(partial.size(), complete.size());
  EXPECT_EQ(complete.substr(0, partial.size()), partial);
}

}  // namespace
