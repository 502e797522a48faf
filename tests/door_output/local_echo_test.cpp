// The local copy at the engine cursor: backspace, the wrap at column 80 and
// the scroll at the bottom row; and WriteAnsi handing the cursor back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/output_engine.h"
#include "tests/door_output/output_fixture.h"

namespace {

using LocalEchoTest = OutputTest;

// Checks what the sysop's screen shows, and where the cursor ends, when text goes out through
// WriteCoded and WriteAnsi. The cases set the engine cursor in the door state, write, and read the
// cells back from the simulated machine, some also comparing what the port received. The engine
// cursor counts in screen rows, not window rows, and each write goes on where the last one
// stopped.
TEST_F(LocalEchoTest, BackspaceErasesOnBothSides) {
  WriteCoded("ab\b");
  EXPECT_EQ(port.Sent(), "ab\b \b");
  EXPECT_EQ(pc.RowCells(1).substr(0, 3), "a  ");
  EXPECT_EQ(pc.CursorColumn(), 2);
}

TEST_F(LocalEchoTest, BackspaceInColumnOneBlanksColumnOneAndNothingElse) {
  PaintRows(4, 5);
  door.cursorColumn = 1;
  door.cursorRow = 5;
  WriteCoded("\b");
  EXPECT_EQ(pc.RowCells(4), Painted(4));
  // The blank takes the current attribute 0x07 in place of the painted 0x1E, which shows that the
  // cell was really written.
  EXPECT_EQ(pc.RowCells(5), " " + Painted(5).substr(1));
  EXPECT_EQ(pc.AttrAt(1, 5), 0x07);
  EXPECT_EQ(pc.CursorColumn(), 1);
  EXPECT_EQ(pc.CursorRow(), 5);
}

TEST_F(LocalEchoTest, ACharacterInColumnEightyMovesToTheNextRow) {
  door.cursorColumn = 79;
  door.cursorRow = 5;
  WriteCoded("abc");
  EXPECT_EQ(pc.CharAt(79, 5), 'a');
  EXPECT_EQ(pc.CharAt(80, 5), 'b');
  EXPECT_EQ(pc.CharAt(1, 6), 'c');
  EXPECT_EQ(pc.CursorColumn(), 2);
  EXPECT_EQ(pc.CursorRow(), 6);
}

TEST_F(LocalEchoTest, CarriageReturnOnTheLastRowScrollsTheWindow) {
  door.cursorRow = 25;
  WriteCoded("first");  // leaves the hardware cursor on the last row
  WriteCoded("\r\n");
  WriteCoded("second");
  EXPECT_EQ(pc.RowText(24), "first");
  EXPECT_EQ(pc.RowText(25), "second");
  EXPECT_EQ(pc.CursorColumn(), 7);
  EXPECT_EQ(pc.CursorRow(), 25);
  // The length covers the last call only: "second" has 6 characters.
  EXPECT_EQ(door.printedLength, 6);
}

TEST_F(LocalEchoTest, ScrollBelowTheStatusBarKeepsTheBarRows) {
  ShowStatusBar();
  PaintRows(1, 2);
  door.cursorRow = 25;
  WriteCoded("one");
  WriteCoded("\r\ntwo");
  // The window starts at row 3, so the scroll moves rows 3 to 25 and leaves the painted letters
  // above alone.
  EXPECT_EQ(pc.RowCells(1), Painted(1));
  EXPECT_EQ(pc.RowCells(2), Painted(2));
  EXPECT_EQ(pc.RowText(24), "one");
  EXPECT_EQ(pc.RowText(25), "two");
}

TEST_F(LocalEchoTest, WriteAnsiSendsTextUnchangedAndTheNextCodedTextFollowsIt) {
  ShowStatusBar();
  WriteAnsi("\x1b[5;10H\x1b[1;33mX");
  EXPECT_EQ(port.Sent(), "\x1b[5;10H\x1b[1;33mX");
  // Row 5 of the window below the bar is screen row 7.
  EXPECT_EQ(pc.CharAt(10, 7), 'X');
  // Bright (1) and yellow (33) on black make the attribute 0x0E.
  EXPECT_EQ(pc.AttrAt(10, 7), 0x0E);
  WriteCoded("Y");
  EXPECT_EQ(pc.CharAt(11, 7), 'Y');
  EXPECT_EQ(pc.CursorColumn(), 12);
  EXPECT_EQ(pc.CursorRow(), 7);
}

TEST_F(LocalEchoTest, WriteAnsiLineEndsTheLine) {
  WriteAnsiLine("hi");
  WriteCoded("there");
  EXPECT_EQ(port.Sent(), "hi\r\nthere");
  EXPECT_EQ(pc.ScreenText(), "hi\nthere");
}

TEST_F(LocalEchoTest, FullTransmitBufferWaitsAndLosesNothing) {
  port.SetOutputRoom(4);
  port.HoldOutput(true);
  // The colour sequences take 10 and 7 bytes and the letters 10, so 27 bytes must pass through
  // room for 4.
  WriteCoded("@X1Eabcdefghij");
  EXPECT_EQ(port.Sent(), "\x1b[0;34;44m\x1b[1;33mabcdefghij");
  EXPECT_GT(port.Drains(), 0);
}

TEST_F(LocalEchoTest, ABackspaceWaitsForRoomForAllThreeOfItsBytes) {
  // One and two bytes free when the backspace comes.
  for (const std::uint16_t room : {3, 4}) {
    port.ClearSent();
    port.SetOutputRoom(room);
    port.HoldOutput(true);
    WriteCoded("ab\bc\b");
    EXPECT_EQ(port.Sent(), "ab\b \bc\b \b") << room;
  }
}

// What the caller, the screen and both cursors end with.
struct EchoResult {
  std::string sent;
  std::vector<std::string> cells;  // each row's characters, then its attributes
  int column, row, hardwareColumn, hardwareRow, printed;
  bool operator==(const EchoResult&) const = default;
};

// Ordinary characters in one text against the same characters each on its
// own: in "ASC" mode a colour code between two of them is dropped and
// changes nothing, so "a@X07b" is written one character at a time.
TEST_F(LocalEchoTest, ARunOfCharactersShowsAndSendsWhatOneAtATimeDoes) {
  struct Case {
    const char* what;
    std::string text;
    std::uint8_t column, row;
    std::uint16_t room;  // transmit buffer room; held while the text goes
    bool statusBar;
  };
  // At most 51 characters: written apart, a text takes five times as many.
  const std::string letters = "The quick brown fox jumps over the lazy dog 0123";
  const std::vector<Case> cases = {
      {"wraps and scrolls", letters, 60, 25, 4096, false},
      {"ends in column 80", std::string(11, 'x'), 70, 4, 4096, false},
      {"line ends and backspaces", "ab\bcd\r\nef\r\n\b\bgh\x1b[0m", 78, 24, 4096, false},
      {"below the status bar", "abc\r\n" + letters.substr(0, 40), 60, 25, 4096, true},
      {"waits for room", letters.substr(0, 20) + "\b" + letters.substr(0, 20), 70, 10, 5, false},
  };
  door.terminalMode = "ASC";
  auto run = [&](const Case& c, const std::string& text) {
    PaintRows(1, 25);
    port.ClearSent();
    port.SetOutputRoom(c.room);
    port.HoldOutput(c.room < 4096);
    if (c.statusBar) ShowStatusBar();
    door.cursorColumn = c.column;
    door.cursorRow = c.row;
    PlaceCursor(c.column, c.row);
    WriteCoded(ShortString(std::string_view(text)));
    EchoResult result{port.Sent(), {}, door.cursorColumn, door.cursorRow, pc.CursorColumn(), pc.CursorRow(),
                      door.printedLength};
    for (int row = 1; row <= 25; ++row) {
      std::string attributes;
      for (int column = 1; column <= 80; ++column) attributes += static_cast<char>(pc.AttrAt(column, row));
      result.cells.push_back(pc.RowCells(row) + attributes);
    }
    return result;
  };
  for (const Case& c : cases) {
    std::string apart;
    for (char ch : c.text) apart += std::string(1, ch) + "@X07";
    ASSERT_LE(apart.size(), 255u) << c.what;
    EXPECT_TRUE(run(c, c.text) == run(c, apart)) << c.what;
  }
}

TEST_F(LocalEchoTest, LocalCallSendsNothingToThePort) {
  door.dropFile.SetLocalMode(true);
  WriteCoded("@X1Eab\b@CLS@c");
  WriteAnsi("d");
  EXPECT_EQ(port.Sent(), "");
  // The clear-screen word wipes what "ab\b" left, so only the text after it remains.
  EXPECT_EQ(pc.ScreenText(), "cd");
}

}  // namespace
