// The port layer's link in the exit chain: it runs at every end and closes
// what is still open.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "comm/port_layer.h"
#include "platform/dos.h"
#include "platform/pc/machine.h"
#include "tests/support/fake_port.h"
#include "tests/support/halt_trap.h"

namespace {

// The members are static because closeProc and the exit procedures are plain functions that get no
// test object. Their contents outlive a test, so SetUp has to clear them.
struct ExitLog {
  static inline std::vector<PortRecord**> closed;  // the references closeProc got
  static inline int earlierLinkRuns = 0;

  static void Close(PortRecord*& port) {
    // Keeping the address of the reference, not the record it points to, lets a test tell that the
    // registry entry itself was handed over and not a copy.
    closed.push_back(&port);
    port = nullptr;
  }
  static void EarlierLink() { ++earlierLinkRuns; }
};

class PortExitTest : public testing::Test {
 protected:
  void SetUp() override {
    savedExit = ExitProc();
    ExitLog::closed.clear();
    ExitLog::earlierLinkRuns = 0;
    // EarlierLink has to be in place before PortLayerInit, which puts PortLayerExit on top and
    // keeps the old head as the next link.
    SetExitProc(ExitLog::EarlierLink);
    PortLayerInit();
    for (PortRecord& r : ports) {
      OpenedRecord(r, 100, 100);
      r.closeProc = ExitLog::Close;
    }
  }
  void TearDown() override {
    // The entries point at records inside this fixture, so they are emptied before those records
    // go.
    portRegistry.fill(nullptr);
    SetExitProc(savedExit);
  }

  Machine machine;
  ExitProcedure savedExit = nullptr;
  PortRecord ports[3];
};

TEST_F(PortExitTest, WithNoPortOnlyUnlinks) {
  ASSERT_EQ(ExitProc(), PortLayerExit);
  PortLayerExit();
  EXPECT_EQ(ExitProc(), ExitLog::EarlierLink);
  EXPECT_EQ(ExitLog::earlierLinkRuns, 0);
  EXPECT_TRUE(ExitLog::closed.empty());
}

TEST_F(PortExitTest, ClosesEveryRegisteredPortThroughItsEntry) {
  portRegistry[0] = &ports[0];
  portRegistry[2] = &ports[1];
  // The gaps between entries 0, 2 and 35 show that the walk does not stop at an empty entry.
  portRegistry[35] = &ports[2];
  PortLayerExit();
  ASSERT_EQ(ExitLog::closed.size(), 3u);
  EXPECT_EQ(ExitLog::closed[0], &portRegistry[0]);
  EXPECT_EQ(ExitLog::closed[1], &portRegistry[2]);
  EXPECT_EQ(ExitLog::closed[2], &portRegistry[35]);
  for (PortRecord* entry : portRegistry) EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(ExitProc(), ExitLog::EarlierLink);
}

// Halt runs the chain newest first: the port is closed, then the link that
// was there before the port layer still runs.
TEST_F(PortExitTest, HaltClosesTheOpenPortAndRunsTheEarlierLink) {
  portRegistry[0] = &ports[0];
  EXPECT_EQ(ExitStatusOf([] { Halt(0); }), 0);
  ASSERT_EQ(ExitLog::closed.size(), 1u);
  EXPECT_EQ(portRegistry[0], nullptr);
  EXPECT_EQ(ExitLog::earlierLinkRuns, 1);
}

TEST_F(PortExitTest, SecondInitKeepsTheChainIntact) {
  // If a second init took PortLayerExit for its own predecessor, the chain would lead back to
  // itself and lose EarlierLink. One run of that link rules this out.
  PortLayerInit();
  EXPECT_EQ(ExitStatusOf([] { Halt(0); }), 0);
  EXPECT_EQ(ExitLog::earlierLinkRuns, 1);
}

TEST(PortBlocks, AllocatedBlockIsUsableAndFreedToNone) {
  std::uint8_t* block = nullptr;
  ASSERT_TRUE(AllocBlock(block, 4096));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 4096; ++i) block[i] = static_cast<std::uint8_t>(i);
  // The cast keeps the low byte, and 4095 is 15 * 256 + 255.
  EXPECT_EQ(block[4095], 0xFF);
  FreeBlock(block, 4096);
  EXPECT_EQ(block, nullptr);
  FreeBlock(block, 4096);  // none: nothing to release
  EXPECT_EQ(block, nullptr);
}

// As signed words 65521 would be -15, and 10 would fall outside its own range. The last case has
// low above high and holds no value.
TEST(PortBlocks, InRangeIsInclusiveAndUnsigned) {
  const struct {
    std::uint16_t value, low, high;
    bool in;
  } cases[] = {
      {10, 10, 65521, true},   {9, 10, 65521, false},  {65521, 10, 65521, true},
      {65522, 10, 65521, false}, {0xFFFF, 10, 65521, false}, {5, 10, 3, false},
  };
  for (const auto& c : cases) EXPECT_EQ(InRange(c.value, c.low, c.high), c.in) << c.value;
}

}  // namespace
