// The Pause and More prompts, as the caller sees them come and go.

#include <string>

#include "door/output_engine.h"
#include "door/prompts.h"
#include "door/text_display.h"
#include "tests/door_input/door_fixture.h"

namespace {

// Queues the caller's keys first, then runs the pause or the page prompt to its end, and compares
// the exact bytes sent, the sysop's screen and the keys left waiting. An answered prompt rubs
// itself out, so the expected text has one erasure for each character shown. NewMachine sets the
// terminal mode to ANS, so the loops set ASC again in each round.
const std::string kPause = "(Pause)...Space to Resume: ";
const std::string kMore = "(Pause)...More(Y/n/ns)? ";

class PromptTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    door.terminalMode = "ASC";
  }
};

TEST_F(PromptTest, PauseWaitsForEnterOrSpaceAndRubsItselfOut) {
  // Letters do not end the pause. ESC [ A is read as one cursor key, which does not end it either;
  // the space does, and the Enter after it is the one key left.
  struct Case {
    std::string typed;
    std::size_t left;  // keys still waiting afterwards
  } const cases[] = {{" ", 0}, {"\r", 0}, {"xq\r", 0}, {"\x1b[A \r", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    NewMachine();
    door.terminalMode = "ASC";
    door.lineCount = 17;
    port.QueueReceive(c.typed);
    // The literal is split because \x01cd would be read as a single hex escape.
    WriteCoded("ab\x01" "cd");
    EXPECT_EQ(port.Sent(), "ab" + kPause + Erasures(kPause.size()) + "cd");
    EXPECT_EQ(pc->RowText(1), "abcd");
    EXPECT_EQ(port.PendingReceive(), c.left);
  }
}

TEST_F(PromptTest, PauseEndsWhenTheSysopBreaksIn) {
  door.nodeConfig.SetSysopMacro(0, "Hello");
  pc->TypeExtended(scan::ShiftF1);
  PauseForKey();
  EXPECT_EQ(port.Sent().rfind(kPause + "Hello", 0), 0u) << port.Sent();
}

TEST_F(PromptTest, MoreAnswers) {
  // The answer field takes two characters: nsx is echoed as ns, so 24 + 2 characters are rubbed
  // out. A leading blank does not matter, but "no" is not N and goes on.
  struct Case {
    std::string typed;
    std::string echoed;
    bool stops;
    std::uint8_t nonStop;
  } const cases[] = {
      {"n\r", "n", true, 0},   {"N\r", "N", true, 0},   {"ns\r", "ns", false, 1}, {"NS\r", "NS", false, 1},
      {"nS\r", "nS", false, 1}, {"y\r", "y", false, 0}, {"Y\r", "Y", false, 0},   {"x\r", "x", false, 0},
      {"\r", "", false, 0},     {" n\r", " n", true, 0}, {"no\r", "no", false, 0}, {"nsx\r", "ns", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    NewMachine();
    door.terminalMode = "ASC";
    door.lineCount = 9;
    port.QueueReceive(c.typed);
    MorePrompt();
    EXPECT_EQ(port.Sent(), kMore + c.echoed + Erasures(kMore.size() + c.echoed.size()));
    EXPECT_EQ(pc->ScreenText(), "");
    EXPECT_EQ(door.stopListing, c.stops ? 1 : 0);
    EXPECT_EQ(door.nonStopAnswer, c.nonStop);
    EXPECT_EQ(door.lineCount, 0);

    // In a file: N ends it, every other answer goes on.
    port.ClearSent();
    door.dropFile.SetPageLength(1);
    ASSERT_TRUE(dir.Write("two.txt", "one\r\ntwo\r\n"));
    // The extra Enter answers the second prompt, which comes after ns too; when N has stopped the
    // file, it stays in the queue.
    port.QueueReceive(c.typed + "\r");
    ShowTextFile(ShortString(dir.Path("two.txt")), Paging::Paged);
    const std::string first = "one\r\n" + kMore + c.echoed + Erasures(kMore.size() + c.echoed.size());
    if (c.stops) {
      EXPECT_EQ(port.Sent(), first);
      EXPECT_EQ(port.PendingReceive(), 1u);
    } else {
      // Also after the last line: the page is full there too.
      EXPECT_EQ(port.Sent(), first + "two\r\n" + kMore + Erasures(kMore.size()));
    }
    EXPECT_EQ(pc->ScreenText(), c.stops ? "one" : "one\ntwo");
  }
}

}  // namespace
