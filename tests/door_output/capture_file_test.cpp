// The capture file: named after the node in captureDir, appended to, and
// complete to the last byte sent however the run ends.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "door/capture_file.h"
#include "door/output_engine.h"
#include "platform/dos.h"
#include "tests/door_output/output_fixture.h"
#include "tests/support/halt_trap.h"
#include "tests/support/scratch_dir.h"

namespace {

// Checks that text sent by the door also lands in a capture file on disk. SetUp makes the door
// node 7 with a scratch directory as its capture directory, and StartCapture switches capture on
// before opening the file. The cases then write through the output engine and read the file back
// once it is closed or the program has ended, because text may wait in a buffer until then.
class CaptureFileTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    ASSERT_TRUE(dir.Ok());
    door.nodeNumber = 7;
    door.nodeConfig.SetCaptureDir(ShortString(dir.Root().string()));
  }
  // This also runs after cases that closed the file themselves or never got it open, so closing
  // has to be harmless then.
  void TearDown() override { CloseCaptureFile(); }

  void StartCapture() {
    door.dropFile.SetCaptureOn(true);
    OpenCaptureFile();
  }

  HaltTrap haltTrap;
  ScratchDir dir;
};

TEST_F(CaptureFileTest, CreatesTheNodesFileAndReceivesTheTextAsSent) {
  StartCapture();
  WriteCoded("@X1Ehi\b!\r\n");
  WriteAnsi("\x1b[2Jx");
  CloseCaptureFile();
  EXPECT_EQ(port.Sent(), "\x1b[0;34;44m\x1b[1;33mhi\b \b!\r\n\x1b[2Jx");
  // Only the backspace differs: the port gets "\b \b", which erases the character, while the file
  // keeps the single "\b".
  EXPECT_EQ(dir.Read("KVCAP7.CAP"), "\x1b[0;34;44m\x1b[1;33mhi\b!\r\n\x1b[2Jx");
}

TEST_F(CaptureFileTest, AppendsToAnExistingFileFoundWithoutRegardToCase) {
  ASSERT_TRUE(dir.Write("kvcap7.cap", "before|"));
  StartCapture();
  WriteCoded("after");
  CloseCaptureFile();
  EXPECT_EQ(dir.Read("kvcap7.cap"), "before|after");
  // Counting the entries shows that no second KVCAP7.CAP was made beside the lower-case one.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Root())) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(CaptureFileTest, LocalCallStillCapturesEverything) {
  door.dropFile.SetLocalMode(true);
  StartCapture();
  WriteCoded("@X07local\b");
  CloseCaptureFile();
  EXPECT_EQ(port.Sent(), "");
  EXPECT_EQ(dir.Read("KVCAP7.CAP"), "\x1b[0m\x1b[37mlocal\b");
}

TEST_F(CaptureFileTest, EveryEndKeepsTheLastBytesSent) {
  struct EndCase {
    const char* name;
    int status;
    void (*end)();
  };
  const EndCase ends[] = {
      {"normal end", 0, [] { Halt(0); }},
      {"fatal I/O error", 2,
       [] { IoCheck(DosError::FileNotFound, "opening", "tmplst.7"); }},
  };
  for (const EndCase& end : ends) {
    SCOPED_TRACE(end.name);
    // Opening appends, so each round needs an empty file, or the second would also read the first
    // one's text.
    ASSERT_TRUE(dir.Write("KVCAP7.CAP", ""));
    StartCapture();
    WriteCoded("tail that still waits in the buffer\r\n");
    EXPECT_EQ(ExitStatusOf(end.end), end.status);
    EXPECT_EQ(dir.Read("KVCAP7.CAP"), "tail that still waits in the buffer\r\n");
  }
}

TEST_F(CaptureFileTest, FailedWriteEndsTheProgramWithTheError) {
  // The disk is full for the capture file: a file size limit below its
  // first write-out (a link to /dev/full is refused as any link is).
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto xfsz = signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  StartCapture();
  const int status = ExitStatusOf([] {
    for (int i = 0; i < 20; ++i) WriteCoded("twenty bytes a line\r\n");
  });
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, xfsz);
  EXPECT_EQ(status, 101);
}

// The capture directory takes all the room its field has: the file's name
// then runs well past 79 characters and still opens, and so does the sysop's
// capture key later on.
TEST_F(CaptureFileTest, ADeepCaptureDirectoryStillCaptures) {
  const std::string deep = dir.Path(std::string(40, 'c') + "/" + std::string(40, 'C'));
  std::filesystem::create_directories(deep);
  // The two 40-character names and their slashes add 82 characters, so these bounds hold for a
  // scratch root of 19 to 39 characters.
  ASSERT_GT(deep.size(), 100u);
  ASSERT_LE(deep.size(), 121u);
  door.nodeConfig.SetCaptureDir(ShortString(deep));
  StartCapture();
  WriteCoded("deep");
  CloseCaptureFile();
  EXPECT_EQ(dir.Read(deep.substr(dir.Root().string().size() + 1) + "/KVCAP7.CAP"), "deep");
}

TEST_F(CaptureFileTest, MissingDirectoryIsFatalAtOpen) {
  door.nodeConfig.SetCaptureDir(ShortString(dir.Path("nowhere")));
  door.dropFile.SetCaptureOn(true);
  // DOS error 3 means path not found, unlike the 2 for a missing file above.
  EXPECT_EQ(ExitStatusOf([] { OpenCaptureFile(); }), 3);
}

}  // namespace
