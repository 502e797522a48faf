// The same call run twice, once at the sysop's keyboard (local) and once by a
// caller on the line: the capture file of the local run holds the bytes the
// caller received, apart from a backspace, which the line gets as
// backspace, space, backspace and the capture file as the one byte.

#include <filesystem>
#include <string>
#include <vector>

#include "door/record_bytes.h"
#include "lister/list_users.h"
#include "lister/user_files.h"
#include "startup_fixture.h"
#include "tests/support/fake_port.h"

namespace {

struct UserRow {
  const char* name;
  double up;
  double down;
};

constexpr double kMb = 1048576.0;

class CaptureAsSentTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    oldDir = std::filesystem::current_path();
    std::filesystem::current_path(dir.Root());  // where tmplst.1 goes
    drop.SetCaptureOn(true);
    drop.SetStatusBarOn(true);
    WriteUsersDat({
        {"Joe Caller", 1.5 * kMb, 20 * kMb},
        {"John Smith", 0, 0.25 * kMb},
        {"Mary Jones", 300 * kMb, 0},
        {"Ann Other", 3 * kMb, 4 * kMb},
    });
  }
  void TearDown() override {
    std::filesystem::current_path(oldDir);
    StartupTest::TearDown();
  }

  void WriteUsersDat(const std::vector<UserRow>& rows) {
    namespace layout = user_record_layout;
    std::string file;
    for (const UserRow& row : rows) {
      std::string record(kUserRecordSize, '\0');
      std::span<std::uint8_t> image(reinterpret_cast<std::uint8_t*>(record.data()), record.size());
      record_bytes::WriteString(image, layout::name, layout::nameRoom, ShortString(row.name));
      record_bytes::WriteDouble(image, layout::uploadAmount, row.up);
      record_bytes::WriteDouble(image, layout::downloadAmount, row.down);
      file += record;
    }
    ASSERT_TRUE(dir.Write("data/USERS.DAT", file));
  }

  // One whole run of the door on node 1 reading Users.Dat: start-up, the
  // prompt, the list, the end. The exit status, or kNoHalt.
  int RunDoor() {
    SetArguments({"1", "1"});
    return ExitStatusOf([] {
      InitDoor();
      ListUsers();
    });
  }

  // A fresh machine and door state, the node files written, the capture
  // file of an earlier run gone.
  void PrepareRun(bool local) {
    NewMachine();
    ResetDoorState();
    SetExitProc(savedExit);
    PortLayerInit();
    drop.SetLocalMode(local);
    WriteNode();
    std::filesystem::remove(dir.Path("capture/KVCAP1.CAP"));
  }

  std::string Captured() const { return dir.Read("capture/KVCAP1.CAP"); }

  static std::string AsOnTheLine(const std::string& captured) {
    std::string line;
    for (char c : captured) line += c == '\b' ? std::string("\b \b") : std::string(1, c);
    return line;
  }

  std::filesystem::path oldDir;
};

// Typed at the search prompt: a slip rubbed out, then "jo" and Enter.
constexpr const char* kTyped = "jx\bo\r";

TEST_F(CaptureAsSentTest, LocalCaptureIsWhatTheCallerReceives) {
  PrepareRun(true);
  screen->TypeText(kTyped);
  ASSERT_EQ(RunDoor(), 0);
  const std::string local = Captured();

  PrepareRun(false);
  std::string line;
  std::string remoteCapture;
  {
    FakePort port{&door.port};
    port.QueueReceive(kTyped);
    ASSERT_EQ(RunDoor(), 0);
    line = port.Sent();
    remoteCapture = Captured();
  }

  EXPECT_EQ(AsOnTheLine(local), line);
  EXPECT_EQ(local, remoteCapture);

  // The run is all there: the prompt with the echo and the rub-out, the
  // cleared screen, the colours, the list and its last line.
  EXPECT_EQ(local.rfind("\r\n* Enter user-string to search for (Enter)=ALL: jx\b \bo\r\n", 0), 0u) << local;
  EXPECT_NE(local.find("* Hang on for a sec .. Honey, I'm ready!\r\n\x1b[2J"), std::string::npos) << local;
  EXPECT_NE(local.find("\x1b[1;34mJoe Caller\x1b[37m [\x1b[35m1.5\x1b[36m/\x1b[35m20.0\x1b[37m],"), std::string::npos)
      << local;
  EXPECT_NE(local.find("\x1b[36mJohn Smith"), std::string::npos) << local;
  EXPECT_NE(local.find("\x1b[36mMary Jones"), std::string::npos) << local;
  EXPECT_EQ(local.find("Ann Other"), std::string::npos) << local;
  // The end gives the caller's terminal its own colours back.
  EXPECT_EQ(local.substr(local.size() - 6), "\r\n\x1b[0m");
  EXPECT_FALSE(dir.Exists("tmplst.1"));
}

// Links planted where the door writes (the capture directory, the working
// directory of the list file) are never followed: the file a link points at
// keeps its bytes.
TEST_F(CaptureAsSentTest, APlantedCaptureLinkIsRefused) {
  ASSERT_TRUE(dir.Write("victim", "keep"));
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling" : "to a file");
    PrepareRun(true);
    const std::string target = dir.Path(dangling ? "nothing-here" : "victim");
    std::filesystem::create_symlink(target, dir.Path("capture/KVCAP1.CAP"));
    screen->TypeText(kTyped);
    EXPECT_EQ(RunDoor(), 5);
    EXPECT_EQ(dir.Read("victim"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("nothing-here")));
    const std::string text = screen->ScreenText();
    EXPECT_NE(text.find("Runtime error 5"), std::string::npos) << text;
    EXPECT_NE(text.find("symbolic link"), std::string::npos) << text;
  }
}

TEST_F(CaptureAsSentTest, APlantedListFileLinkIsReplacedByTheList) {
  ASSERT_TRUE(dir.Write("victim", "keep"));
  std::filesystem::create_symlink(dir.Path("victim"), dir.Path("tmplst.1"));
  PrepareRun(true);
  screen->TypeText(kTyped);
  ASSERT_EQ(RunDoor(), 0);
  EXPECT_EQ(dir.Read("victim"), "keep");
  EXPECT_NE(Captured().find("Joe Caller"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.Path("tmplst.1"))));
}

}  // namespace
