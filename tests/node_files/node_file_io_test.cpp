// Reading one node-file record and writing the drop file back, and the exit
// status of each failure.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "door/node_files.h"
#include "platform/host/signals.h"
#include "tests/support/manual_machine.h"
#include "tests/support/scratch_dir.h"

namespace {

// A disk that takes `bytes` more and no more, as the door meets it: the
// file size limit, its signal ignored as the door's start-up ignores it.
void DiskFullAfter(rlim_t bytes) {
  const rlimit limit{bytes, bytes};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
  IgnoreFileSizeLimit();
}

std::string Pattern(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 31 + seed) & 0xFF);
  return out;
}

TEST(NodeFileIo, DropFileWriteBackChangesOnlyTheFieldsSet) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  // One byte longer than a record: read without complaint, written back as
  // exactly one record.
  const std::string original = Pattern(kDropFileSize + 1, 7);
  ASSERT_TRUE(dir.Write("KVDOOR.1", original));

  DropFile drop;
  ReadDropFile(dir.Path("KVDOOR.1"), kFileModeDefault, drop);
  EXPECT_EQ(std::string(drop.bytes.begin(), drop.bytes.end()), original.substr(0, kDropFileSize));

  drop.SetSecondsLeft(-30);
  drop.SetFlagS(!drop.FlagS());
  WriteDropFile(dir.Path("KVDOOR.1"), drop);

  const std::string written = dir.Read("KVDOOR.1");
  ASSERT_EQ(written.size(), kDropFileSize);
  for (std::size_t i = 0; i < kDropFileSize; ++i) {
    const bool changed = (i >= 368 && i < 372) || i == 754;
    if (!changed) {
      ASSERT_EQ(written[i], original[i]) << "offset " << i;
    }
  }
  EXPECT_EQ(written.substr(368, 4), std::string("\xE2\xFF\xFF\xFF", 4));
  EXPECT_EQ(written[754], original[754] == 0 ? '\x01' : '\x00');
}

TEST(NodeFileIo, NodeConfigReadsOneRecordWithDenyNoneSharing) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string original = Pattern(kNodeConfigSize + 100, 3);
  ASSERT_TRUE(dir.Write("CONFIG.1", original));
  NodeConfig config;
  config.bytes.fill(0xEE);
  ReadNodeConfig(dir.Path("CONFIG.1"), kFileModeDenyNoneRw, config);
  EXPECT_EQ(std::string(config.bytes.begin(), config.bytes.end()), original.substr(0, kNodeConfigSize));
  EXPECT_EQ(dir.Read("CONFIG.1"), original);  // reading never writes
}

TEST(NodeFileIoDeathTest, FailuresEndTheProgramWithTheirErrorNumber) {
  ManualMachine machine;  // the run-time error report needs a screen
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  ASSERT_TRUE(dir.Write("KVDOOR.SHORT", Pattern(kDropFileSize - 1, 1)));
  ASSERT_TRUE(dir.Write("CONFIG.SHORT", Pattern(kNodeConfigSize - 1, 1)));
  ASSERT_TRUE(dir.Write("KVDOOR.EMPTY", ""));
  ASSERT_TRUE(dir.Write("KVDOOR.RO", Pattern(kDropFileSize, 1)));
  ASSERT_EQ(chmod(dir.Path("KVDOOR.RO").c_str(), 0444), 0);
  ASSERT_TRUE(dir.Write("KVDOOR.FULL", Pattern(kDropFileSize, 2)));

  struct Case {
    const char* what;
    std::function<void()> run;
    int status;
    const char* report;  // what standard error must show (no terminal here)
  };
  DropFile drop;
  NodeConfig config;
  const Case cases[] = {
      {"drop file one byte short", [&] { ReadDropFile(dir.Path("KVDOOR.SHORT"), kFileModeDefault, drop); }, 100,
       "Runtime error 100: Disk read error\nwhile reading .*/KVDOOR\\.SHORT\n"},
      {"empty drop file", [&] { ReadDropFile(dir.Path("KVDOOR.EMPTY"), kFileModeDefault, drop); }, 100,
       "Runtime error 100: Disk read error\nwhile reading .*/KVDOOR\\.EMPTY\n"},
      {"config one byte short", [&] { ReadNodeConfig(dir.Path("CONFIG.SHORT"), kFileModeDenyNoneRw, config); }, 100,
       "Runtime error 100: Disk read error\nwhile reading .*/CONFIG\\.SHORT\n"},
      {"missing file", [&] { ReadDropFile(dir.Path("KVDOOR.9"), kFileModeDefault, drop); }, 2,
       "Runtime error 2: File not found\nwhile opening .*/KVDOOR\\.9\n"},
      {"missing directory", [&] { ReadNodeConfig(dir.Path("NODIR/CONFIG.1"), kFileModeDefault, config); }, 3,
       "Runtime error 3: Path not found\nwhile opening .*/NODIR/CONFIG\\.1\n"},
      {"read-only, opened for read/write", [&] { ReadDropFile(dir.Path("KVDOOR.RO"), kFileModeDefault, drop); }, 5,
       "Runtime error 5: File access denied\nwhile opening .*/KVDOOR\\.RO\n"},
      {"write into a missing directory", [&] { WriteDropFile(dir.Path("NODIR/KVDOOR.1"), drop); }, 3,
       "Runtime error 3: Path not found\nwhile creating .*/NODIR/KVDOOR\\.1\n"},
      {"write over a read-only file", [&] { WriteDropFile(dir.Path("KVDOOR.RO"), drop); }, 5,
       "Runtime error 5: File access denied\nwhile creating .*/KVDOOR\\.RO\n"},
      // A disk with no room left: every write to /dev/full fails.
      {"write onto a full disk", [&] { WriteDropFile("/dev/full", drop); }, 101,
       "Runtime error 101: Disk write error\nwhile writing /dev/full\n"},
      // The disk fills before the first byte and part way through. The
      // report of the first has no room either: the test's standard error
      // is a file.
      {"disk full at byte 0",
       [&] {
         DiskFullAfter(0);
         WriteDropFile(dir.Path("KVDOOR.FULL"), drop);
       },
       101, ""},
      {"disk full at byte 700",
       [&] {
         DiskFullAfter(700);
         WriteDropFile(dir.Path("KVDOOR.FULL"), drop);
       },
       101, "Runtime error 101: Disk write error\nwhile writing .*/KVDOOR\\.FULL\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(c.run(), testing::ExitedWithCode(c.status), c.report);
  }
  EXPECT_EQ(dir.Read("KVDOOR.RO"), Pattern(kDropFileSize, 1));
  // A write-back that failed left the drop file as it was, and nothing of
  // the new one beside it.
  EXPECT_TRUE(dir.Read("KVDOOR.FULL") == Pattern(kDropFileSize, 2)) << dir.Read("KVDOOR.FULL").size() << " bytes";
  for (const auto& entry : std::filesystem::directory_iterator(dir.Root())) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  }
}

}  // namespace
