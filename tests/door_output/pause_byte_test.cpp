// The pause byte in coded text: the Pause prompt runs at that point and the
// byte itself goes nowhere.

#include <gtest/gtest.h>

#include <string>

#include "door/output_engine.h"
#include "tests/door_output/output_fixture.h"

namespace {

class PauseByteTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    door.terminalMode = "ASC";
    door.dropFile.SetSecondsLeft(3600);
    door.startStamp = door.lastKeyStamp = door.refreshStamp = pc.Ticks();
  }
};

TEST_F(PauseByteTest, PausesForTheCallerAndGoesOnWhereTheTextWas) {
  port.QueueReceive("x ");  // any other key is swallowed; space resumes
  WriteCoded("ab\x01" "cd");
  const std::string& sent = port.Sent();
  EXPECT_EQ(sent.find('\x01'), std::string::npos);
  EXPECT_EQ(sent.rfind("ab(Pause)...Space to Resume: ", 0), 0u) << sent;
  EXPECT_EQ(sent.substr(sent.size() - 2), "cd");
  EXPECT_EQ(port.PendingReceive(), 0u);
  EXPECT_EQ(pc.RowText(1), "abcd");
  EXPECT_EQ(pc.CursorColumn(), 5);
  EXPECT_TRUE(pc.CursorVisible());
  // The outer call counts on from what the prompt left.
  EXPECT_EQ(door.printedLength, 29);
}

}  // namespace
