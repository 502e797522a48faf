// The door kit's own endings on a call from a host's text drop file, run in
// the test process on a manual machine whose idle waits move the clock on:
// the sysop's Alt-X, the caller's time running out and 300 seconds without
// a key each end the run with status 0, and none writes the host's file or
// leaves a drop file of our own format beside it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "door/poll_key.h"
#include "door/text_drop_start.h"
#include "tests/door_startup/startup_fixture.h"

namespace {

constexpr std::uint8_t kAltX = 0x2D;

class TextDropEndingsTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    MachineConfig machineConfig;
    machineConfig.idleAdvancesClock = true;
    NewMachine(machineConfig);
    unsetenv("SYSTEM");
    SetArguments({"1"});
  }
  void TearDown() override {
    unsetenv("DOOR_DROPFILE");
    StartupTest::TearDown();
  }

  // A local DOOR32.SYS (comm type 0) with `minutes` left, read as the
  // door's start reads it; false when it was refused.
  bool LocalCall(int minutes) {
    bytes = "0\r\n0\r\n38400\r\nMystic 1.10 A38\r\n7\r\nDana Whitfield\r\nNightOwl\r\n50\r\n" +
            std::to_string(minutes) + "\r\n1\r\n1\r\n";
    if (!dir.Write("node1/door32.sys", bytes)) return false;
    setenv("DOOR_DROPFILE", dir.Path("node1/door32.sys").c_str(), 1);
    const StartCall call = ReadTextDropCall();
    return call.error.empty() && call.local && CallFromTextDropFile();
  }

  // Polls as a prompt does until the run ends; its status, kNoHalt when it
  // did not end within `polls`.
  static int PollUntilTheEnd(int polls) {
    for (int i = 0; i < polls; ++i) {
      const int status = ExitStatusOf([] { (void)PollKey(); });
      if (status != kNoHalt) return status;
    }
    return kNoHalt;
  }

  std::vector<std::string> NodeFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path("node1"))) {
      names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string bytes;
};

TEST_F(TextDropEndingsTest, NoEndingWritesTheHostsDropFile) {
  const struct {
    const char* ending;
    int minutes;
    bool altX;
    int seconds;  // from the start to the end
  } rows[] = {
      {"the sysop's Alt-X", 60, true, 0},
      {"the time used up", 1, false, 60},
      {"300 seconds without a key", 60, false, 300},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ending);
    ASSERT_TRUE(LocalCall(row.minutes));
    ASSERT_EQ(RunInitDoor(), kNoHalt) << screen->ScreenText();
    // The status bar shows the call the file describes.
    EXPECT_NE(screen->RowText(1).find("NightOwl"), std::string::npos) << screen->RowText(1);
    if (row.altX) screen->TypeExtended(kAltX);
    const std::uint32_t start = screen->Ticks();
    // 300 s of idle ticks, and some to spare.
    EXPECT_EQ(PollUntilTheEnd(20000), 0);
    EXPECT_EQ(std::lround((screen->Ticks() - start) / 18.2065), row.seconds);
    EXPECT_EQ(dir.Read("node1/door32.sys"), bytes);
    EXPECT_EQ(NodeFiles(), std::vector<std::string>{"door32.sys"});
  }
}

}  // namespace
