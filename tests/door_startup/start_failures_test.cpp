// Start-up failures: each ends the run with exit status 0 and its message on
// the local screen, before anything is written.

#include <sys/stat.h>

#include <string>

#include "startup_fixture.h"

namespace {

const std::string kInvalidNode = "\xFE Invalid Node Number!";

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

TEST_F(StartupTest, NoArgumentShowsTheUsage) {
  WriteNode();
  SetArguments({});
  EXPECT_EQ(RunInitDoor(), 0);
  ExpectFatalScreen("Usage  : DOORNAME <Node Number>", "no argument");
}

struct NodeArgumentCase {
  std::string argument;
  std::string message;  // what row 3 shows: CONFIG.<n> names the number read
};

TEST_F(StartupTest, NodeArgumentIsReadByTheNumberRule) {
  // No node files: an accepted number shows in the not-found message.
  const std::string notFound = "\xFE File Not Found: " + Upper(SystemDir()) + "\\\\CONFIG.";
  const NodeArgumentCase cases[] = {
      {"7", notFound + "7"},
      {" 7", notFound + "7"},
      {"+7", notFound + "7"},
      {"$0F", notFound + "15"},
      {"$ff", notFound + "255"},
      {"255", notFound + "255"},
      {"1", notFound + "1"},
      {"7x", kInvalidNode},
      {"0", kInvalidNode},
      {"256", kInvalidNode},
      {"-1", kInvalidNode},
      {"-7", kInvalidNode},
      {"", kInvalidNode},
      {"seven", kInvalidNode},
      {"7 ", kInvalidNode},
      {"4294967303", kInvalidNode},  // 2^32 + 7 must not wrap to 7
  };
  for (const NodeArgumentCase& c : cases) {
    SetArguments({c.argument});
    EXPECT_EQ(RunInitDoor(), 0) << "[" << c.argument << "]";
    ExpectFatalScreen(c.message, "[" + c.argument + "]");
  }
}

TEST_F(StartupTest, MissingSystemShowsTheTwoLineMessage) {
  WriteNode();
  SetArguments({"1"});
  for (bool set : {false, true}) {
    if (set) {
      setenv("SYSTEM", "", 1);
    } else {
      unsetenv("SYSTEM");
    }
    EXPECT_EQ(RunInitDoor(), 0);
    ExpectFatalScreen("\xFE You Must have enviroment SYSTEM set to point to your bbs path!",
                      set ? "empty" : "unset");
    EXPECT_EQ(screen->RowText(4), "\xFE Example: SET SYSTEM=C:\\BBS\\");
  }
}

TEST_F(StartupTest, SystemWithOrWithoutBackslashNamesTheSameFile) {
  // The not-found message shows systemDir as the door keeps it.
  SetArguments({"3"});
  for (const std::string& system : {SystemDir(), SystemDir() + "\\"}) {
    setenv("SYSTEM", system.c_str(), 1);
    EXPECT_EQ(RunInitDoor(), 0);
    ExpectFatalScreen("\xFE File Not Found: " + Upper(SystemDir()) + "\\\\CONFIG.3", system);
  }
}

TEST_F(StartupTest, MissingConfigIsReportedWithTheDirectoryInCapitals) {
  // A DOS drive whose root is in lower case, SYSTEM given in lower case.
  ASSERT_EQ(setenv("DOOR_DRIVE_C", dir.Root().c_str(), 1), 0);
  std::filesystem::create_directories(dir.Path("bbs"));
  setenv("SYSTEM", "c:\\bbs", 1);
  SetArguments({"3"});
  EXPECT_EQ(RunInitDoor(), 0);
  ExpectFatalScreen("\xFE File Not Found: C:\\BBS\\\\CONFIG.3", "CONFIG.3");
  unsetenv("DOOR_DRIVE_C");
}

TEST_F(StartupTest, ConfigFoundWithoutRegardToCase) {
  ASSERT_EQ(setenv("DOOR_DRIVE_C", dir.Root().c_str(), 1), 0);
  config.SetDataDir("c:\\Data");
  WriteNode(3);
  setenv("SYSTEM", "C:\\SYSTEM", 1);
  SetArguments({"3"});
  drop.SetLocalMode(true);
  EXPECT_EQ(RunInitDoor(), kNoHalt);
  unsetenv("DOOR_DRIVE_C");
}

TEST_F(StartupTest, MissingDropFileIsReportedWithDataDirInCapitals) {
  config.SetDataDir(ShortString(dir.Path("data") + "\\lower"));
  WriteNode();
  SetArguments({"1"});
  EXPECT_EQ(RunInitDoor(), 0);
  ExpectFatalScreen("\xFE File Not Found: " + Upper(dir.Path("data")) + "\\LOWER\\KVDOOR.1", "KVDOOR.1");
}

TEST_F(StartupTest, ShortFilesEndWithTheReadErrorAndWriteNothing) {
  struct ShortCase {
    std::string file;
    std::size_t size;
  };
  const ShortCase cases[] = {
      {"system/CONFIG.1", kNodeConfigSize - 1},
      {"data/KVDOOR.1", kDropFileSize - 1},
  };
  for (const ShortCase& c : cases) {
    WriteNode();
    const std::string full = dir.Read(c.file);
    ASSERT_TRUE(dir.Write(c.file, full.substr(0, c.size)));
    const std::string dropBefore = dir.Read("data/KVDOOR.1");
    SetArguments({"1"});
    EXPECT_EQ(RunInitDoor(), 100) << c.file;
    EXPECT_NE(screen->ScreenText().find("Runtime error 100"), std::string::npos) << screen->ScreenText();
    EXPECT_EQ(dir.Read("data/KVDOOR.1"), dropBefore) << c.file;
  }
}

TEST_F(StartupTest, ReadOnlyConfigIsAnAccessError) {
  // The configuration is opened for reading and writing (deny none).
  WriteNode();
  ASSERT_EQ(chmod(dir.Path("system/CONFIG.1").c_str(), 0444), 0);
  SetArguments({"1"});
  EXPECT_EQ(RunInitDoor(), 5);
  EXPECT_NE(screen->ScreenText().find("Runtime error 5"), std::string::npos) << screen->ScreenText();
}

TEST_F(StartupTest, LongerDropFileIsAccepted) {
  WriteNode();
  ASSERT_TRUE(dir.Write("data/KVDOOR.1", Bytes(drop.bytes) + "extra"));
  SetArguments({"1"});
  EXPECT_EQ(RunInitDoor(), kNoHalt);
  EXPECT_EQ(screen->RowText(1).substr(0, 10), "Joe Caller");
}

struct PortNumberCase {
  std::uint8_t comPort;
  std::string message;
};

TEST_F(StartupTest, PortNumberOutsideOneToEightIsRefusedBeforeAnyPortCall) {
  // Without a driver every port call answers 8905; the refusal comes first.
  drop.SetLocalMode(false);
  const PortNumberCase cases[] = {
      {0, "\xFE Failed to open port: 8907"},
      {9, "\xFE Failed to open port: 8907"},
      {255, "\xFE Failed to open port: 8907"},
      {1, "\xFE Failed to open port: 8905"},
      {8, "\xFE Failed to open port: 8905"},
  };
  for (const PortNumberCase& c : cases) {
    config.SetComPort(c.comPort);
    WriteNode();
    ConsoleClearWindow();
    ConsoleWriteLine("earlier text");
    SetArguments({"1"});
    EXPECT_EQ(RunInitDoor(), 0) << int(c.comPort);
    // One line under what the screen showed: no banner, no clearing.
    EXPECT_EQ(screen->RowText(1), "earlier text") << int(c.comPort);
    EXPECT_EQ(screen->RowText(2), c.message) << int(c.comPort);
    EXPECT_EQ(dir.Read("data/KVDOOR.1"), Bytes(drop.bytes));
  }
}

TEST_F(StartupTest, FailuresWriteNoCaptureFile) {
  // The port fails after the capture file would have been opened; nothing
  // may be left behind by the earlier failures.
  drop.SetCaptureOn(true);
  drop.SetLocalMode(false);
  config.SetComPort(0);
  for (const std::initializer_list<std::string>& args :
       {std::initializer_list<std::string>{}, {"0"}, {"2"}}) {
    WriteNode();
    SetArguments(args);
    EXPECT_EQ(RunInitDoor(), 0);
    EXPECT_FALSE(dir.Exists("capture/KVCAP1.CAP"));
    EXPECT_FALSE(dir.Exists("capture/KVCAP2.CAP"));
    EXPECT_EQ(dir.Read("data/KVDOOR.1"), Bytes(drop.bytes));
  }
}

}  // namespace
