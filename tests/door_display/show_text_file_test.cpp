// ShowTextFile: what a file's lines become on the line, the page prompts,
// and the break key.

#include <string>

#include "door/poll_key.h"
#include "door/text_display.h"
#include "tests/door_input/door_fixture.h"

namespace {

// Writes a small file to the scratch directory, shows it with ShowTextFile and compares what
// reached the caller, in some tests also the sysop's screen and the keys left over. ShowTextFile
// comes back only when the file is done or stopped, so keys that answer a prompt or break in are
// queued before the call.
const std::string kMore = "(Pause)...More(Y/n/ns)? ";

std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// Steps on by one character, so overlapping matches would count too; neither of the texts counted
// here can overlap itself.
std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

class ShowTextFileTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    door.terminalMode = "ASC";
  }
  // Writes the file and shows it.
  void Show(const std::string& bytes, Paging paging) {
    ASSERT_TRUE(dir.Write("show.txt", bytes));
    ShowTextFile(ShortString(dir.Path("show.txt")), paging);
  }
};

TEST_F(ShowTextFileTest, EachLineGoesOutWithItsLineEndCutTo255) {
  // The cut to 255 takes in the line end: 254 characters keep the \r and lose the \n, 255 lose
  // both, so b follows directly. An empty file counts as one empty line, and a last line without a
  // line end gets one.
  struct Case {
    const char* name;
    std::string file;
    std::string sent;
  } const cases[] = {
      {"two lines", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"no line end at the end", "one\r\ntwo", "one\r\ntwo\r\n"},
      {"empty file", "", "\r\n"},
      {"254 characters", std::string(254, 'a') + "\r\nb\r\n", std::string(254, 'a') + "\rb\r\n"},
      {"255 characters", std::string(255, 'a') + "\r\nb\r\n", std::string(255, 'a') + "b\r\n"},
      {"longer line", std::string(300, 'a') + "\r\nb\r\n", std::string(255, 'a') + "b\r\n"},
      {"end-of-file mark", "one\r\n\x1a" "after\r\n", "one\r\n"},
      {"empty lines", "\r\n\r\nx\r\n", "\r\n\r\nx\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewMachine();
    door.terminalMode = "ASC";
    Show(c.file, Paging::NonStop);
    EXPECT_EQ(port.Sent(), c.sent);
  }
}

TEST_F(ShowTextFileTest, ColourCodesInTheFileTakeEffect) {
  door.terminalMode = "ANS";
  Show("@X0Ehi\r\n", Paging::NonStop);
  // 0E is yellow on black: bold and colour 33 on the line, attribute 0x0E on the screen.
  EXPECT_EQ(port.Sent(), "\x1b[0m\x1b[1;33mhi\r\n");
  EXPECT_EQ(pc->RowText(1), "hi");
  EXPECT_EQ(pc->AttrAt(1, 1), 0x0E);
}

TEST_F(ShowTextFileTest, AMissingFileShowsNothing) {
  // Paged, with no key queued: a missing file brings neither a prompt nor the bare line end that
  // an empty file sends.
  ShowTextFile(ShortString(dir.Path("none.txt")), Paging::Paged);
  EXPECT_EQ(port.Sent(), "");
  EXPECT_EQ(pc->ScreenText(), "");
}

// The driver takes any name a string can hold, however long.
TEST_F(ShowTextFileTest, AFileOfALongNameIsShown) {
  const std::string name = std::string(200, 'n') + ".txt";
  ASSERT_TRUE(dir.Write(name, "text\r\n"));
  ASSERT_LE(dir.Path(name).size(), 255u);
  EXPECT_EQ(ExitStatusOf([&] { ShowTextFile(ShortString(dir.Path(name)), Paging::NonStop); }), kNoHalt);
  EXPECT_EQ(port.Sent(), "text\r\n");
}

TEST_F(ShowTextFileTest, PagesOfPageLengthLinesUnlessNonStop) {
  struct Case {
    std::uint8_t pageLength;
    Paging paging;
    int lines;
    std::size_t prompts;
  } const cases[] = {
      {0, Paging::Paged, 3, 3},  // a prompt after every line
      {1, Paging::Paged, 3, 3},
      {2, Paging::Paged, 5, 2},
      {5, Paging::Paged, 5, 1},  // also after the last line of a full page
      {24, Paging::Paged, 23, 0},
      {5, Paging::NonStop, 30, 0},
      {0, Paging::NonStop, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pageLength) + (c.paging == Paging::NonStop ? "/non-stop/" : "/paged/") +
                 std::to_string(c.lines));
    NewMachine();
    door.terminalMode = "ASC";
    door.dropFile.SetPageLength(c.pageLength);
    port.QueueReceive(std::string(c.prompts, '\r'));
    Show(Lines(c.lines), c.paging);
    EXPECT_EQ(Count(port.Sent(), kMore), c.prompts);
    EXPECT_EQ(Count(port.Sent(), "\r\n"), static_cast<std::size_t>(c.lines));
    EXPECT_EQ(port.PendingReceive(), 0u);
  }
}

TEST_F(ShowTextFileTest, CtrlCStopsTheFileFromTheTenthLineOn) {
  // The key waits from the start but is looked for only from the tenth line on: 20 lines stop
  // after 10, 9 go out whole, and with 10 there is nothing left to cut off.
  struct Case {
    bool local;
    int lines;
    int shown;
  } const cases[] = {
      {false, 20, 10}, {true, 20, 10}, {false, 9, 9}, {true, 9, 9}, {false, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.local ? "local " : "caller ") + std::to_string(c.lines));
    NewMachine();
    door.terminalMode = "ASC";
    if (c.local) {
      pc->TypeChar(3);
    } else {
      port.QueueReceive("\x03");
    }
    Show(Lines(c.lines), Paging::NonStop);
    EXPECT_EQ(port.Sent(), Lines(c.shown));
    // Before the tenth line nobody looks: the key is still there.
    if (c.lines < 10) {
      EXPECT_EQ(PollKey(), 3);
    }
  }
}

TEST_F(ShowTextFileTest, OtherKeysDuringTheFileAreDiscardedWithoutHotKeys) {
  port.QueueReceive("x");
  pc->TypeExtended(scan::F1);
  // Twelve lines take the file past the tenth, where waiting keys are read; a file of nine would
  // leave them in place.
  Show(Lines(12), Paging::NonStop);
  EXPECT_EQ(port.Sent(), Lines(12));
  EXPECT_EQ(port.PendingReceive(), 0u);
  // Nothing of the sysop's key is left over: no chat, no stray scan code.
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(port.Sent(), Lines(12));
  EXPECT_EQ(door.chatActive, 0);
}

TEST_F(ShowTextFileTest, BelowTheBarAndTheCursorShownAfterwards) {
  ShowStatusBar();
  // Row 1 belongs to the bar, so the output has to move to row 3, the top of the window; two lines
  // then leave the cursor in row 5.
  door.cursorRow = 1;
  Show("hi\r\nthere\r\n", Paging::NonStop);
  EXPECT_EQ(pc->RowText(3), "hi");
  EXPECT_EQ(pc->RowText(4), "there");
  EXPECT_EQ(pc->CursorColumn(), 1);
  EXPECT_EQ(pc->CursorRow(), 5);
  EXPECT_TRUE(pc->CursorVisible());
}

}  // namespace
