// The drop file written back by the door kit's own end.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "startup_fixture.h"

namespace {

// Offsets where two files of the same size differ.
std::vector<std::size_t> Differences(const std::string& a, const std::string& b) {
  // Offsets come out in ascending order, and a tail beyond the shorter string is not reported, so
  // callers check the size separately.
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) at.push_back(i);
  }
  return at;
}

// Reads four bytes, lowest first, by starting at the highest: AC 0D 00 00 gives 0x0DAC, or 3500.
// The unsigned steps avoid sign extension, and the final cast turns C4 FF FF FF into -60. The
// offset must leave four bytes to read.
std::int32_t Int32At(const std::string& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

class ShutdownTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    // A fixed start time makes the elapsed seconds in each test exact.
    screen->SetTime(10, 0, 0);
  }
};

TEST_F(ShutdownTest, WriteBackDiffersOnlyInSecondsLeftAndTheChangedFlags) {
  WriteNode();
  const std::string before = dir.Read("data/KVDOOR.1");
  SetArguments({"1"});
  ASSERT_EQ(RunInitDoor(), kNoHalt);

  // What a run changes in place: a sysop toggle and chat.
  door.dropFile.SetFlagS(true);
  door.dropFile.SetChatted(true);
  screen->SetTime(10, 1, 40, 500000);  // 100.5 seconds later: clear of tick rounding
  ASSERT_EQ(RunShutdown(), kNoHalt);

  const std::string after = dir.Read("data/KVDOOR.1");
  ASSERT_EQ(after.size(), kDropFileSize);
  namespace df = drop_file_layout;
  // Listed in file order, as Differences returns them. Going from 3600 (0x0E10) to 3500 (0x0DAC)
  // changes just the two low bytes of the count.
  const std::vector<std::size_t> expected = {df::secondsLeft, df::secondsLeft + 1, df::chatted, df::flagS};
  EXPECT_EQ(Differences(before, after), expected);
  EXPECT_EQ(Int32At(after, df::secondsLeft), 3500);
  EXPECT_EQ(after[df::flagS], 1);
  EXPECT_EQ(after[df::chatted], 1);
}

// The elapsed time is subtracted without a floor: 30 seconds left and 90 used are written as -60.
TEST_F(ShutdownTest, SecondsLeftMayGoToZeroOrBelow) {
  struct TimeCase {
    std::int32_t start;
    int elapsedSeconds;
    std::int32_t written;
  };
  const TimeCase cases[] = {
      {60, 60, 0},
      {30, 90, -60},
      {-5, 0, -5},
  };
  for (const TimeCase& c : cases) {
    ResetDoorState();
    // The clock goes back before each start, since the previous case moved it on.
    screen->SetTime(10, 0, 0);
    drop.SetSecondsLeft(c.start);
    WriteNode();
    SetArguments({"1"});
    ASSERT_EQ(RunInitDoor(), kNoHalt);
    screen->SetTime(10, c.elapsedSeconds / 60, c.elapsedSeconds % 60, 500000);
    ASSERT_EQ(RunShutdown(), kNoHalt);
    EXPECT_EQ(Int32At(dir.Read("data/KVDOOR.1"), drop_file_layout::secondsLeft), c.written) << c.start;
  }
}

TEST_F(ShutdownTest, LongerDropFileIsWrittenBackAtItsRecordSize) {
  WriteNode();
  // Replaces the file WriteNode made with one five bytes longer; the end has to cut those bytes
  // off.
  ASSERT_TRUE(dir.Write("data/KVDOOR.1", Bytes(drop.bytes) + "extra"));
  SetArguments({"1"});
  ASSERT_EQ(RunInitDoor(), kNoHalt);
  ASSERT_EQ(RunShutdown(), kNoHalt);
  const std::string after = dir.Read("data/KVDOOR.1");
  ASSERT_EQ(after.size(), kDropFileSize);
  // No time passed and nothing changed: the record as read.
  EXPECT_EQ(after, Bytes(drop.bytes));
}

TEST_F(ShutdownTest, UnwritableDropFileEndsWithTheDosError) {
  WriteNode();
  SetArguments({"1"});
  ASSERT_EQ(RunInitDoor(), kNoHalt);
  // Write access is removed only after the start has succeeded, so the error arises in the
  // write-back.
  ASSERT_EQ(chmod(dir.Path("data/KVDOOR.1").c_str(), 0444), 0);
  EXPECT_EQ(RunShutdown(), 5);
  EXPECT_NE(screen->ScreenText().find("Runtime error 5"), std::string::npos) << screen->ScreenText();
  // The failed write must leave the old contents whole, neither emptied nor cut short.
  EXPECT_EQ(dir.Read("data/KVDOOR.1"), Bytes(drop.bytes));
}

}  // namespace
