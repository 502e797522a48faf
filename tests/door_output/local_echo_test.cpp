// The local copy at the engine cursor: backspace, the wrap at column 80 and
// the scroll at the bottom row; and WriteAnsi handing the cursor back.

#include <gtest/gtest.h>

#include <string>

#include "door/output_engine.h"
#include "tests/door_output/output_fixture.h"

namespace {

using LocalEchoTest = OutputTest;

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
  EXPECT_EQ(door.printedLength, 6);
}

TEST_F(LocalEchoTest, ScrollBelowTheStatusBarKeepsTheBarRows) {
  ShowStatusBar();
  PaintRows(1, 2);
  door.cursorRow = 25;
  WriteCoded("one");
  WriteCoded("\r\ntwo");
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

TEST_F(LocalEchoTest, LocalCallSendsNothingToThePort) {
  door.dropFile.SetLocalMode(true);
  WriteCoded("@X1Eab\b@CLS@c");
  WriteAnsi("d");
  EXPECT_EQ(port.Sent(), "");
  EXPECT_EQ(pc.ScreenText(), "cd");
}

}  // namespace
