// The console as the system's code sees it: a window over the text screen,
// written through the hardware cursor.

#include <gtest/gtest.h>

#include <string>

#include "platform/bios.h"
#include "platform/console.h"
#include "tests/support/manual_machine.h"

namespace {

// Fills every cell with a letter per row ('a' on row 1 ...) in attribute 1Eh,
// so a test can see which cells a console call touched.
void PaintScreen(ManualMachine& pc) {
  // Each row gets a one-row window of its own, and the write relies on ConsoleSetWindow putting
  // the cursor at that window's first cell. Otherwise row 2 would start where row 1 left off, in
  // column 80.
  for (int row = 1; row <= pc.Rows(); ++row) {
    ConsoleSetWindow(1, static_cast<std::uint8_t>(row), 80, static_cast<std::uint8_t>(row));
    ConsoleSetAttr(0x1E);
    // Only 79 characters, because an 80th would fill the one-row window and scroll its text away
    // at once. Column 80 therefore stays blank on every painted row, and the full-row comparisons
    // below end in a single space.
    ConsoleWrite(std::string(79, static_cast<char>('a' + (row - 1) % 26)));
  }
  // Back to the full window, cursor home and light grey, so tests start as on a new machine apart
  // from the painted cells.
  ConsoleSetWindow(1, 1, 80, static_cast<std::uint8_t>(pc.Rows()));
  ConsoleSetAttr(0x07);
}

// The default of 79 matches RowText of an untouched row, since RowText leaves out trailing blanks.
// RowCells keeps them and gives all 80 cells.
std::string Painted(int row, int count = 79) { return std::string(count, static_cast<char>('a' + (row - 1) % 26)); }

TEST(Console, StartsWithTheWholeScreenAndLightGrey) {
  ManualMachine pc;
  EXPECT_EQ(ConsoleAttr(), 0x07);
  EXPECT_EQ(ConsoleLastRow(), 25);
  EXPECT_EQ(ConsoleScreenRows(), 25);
  ConsoleWrite("Hi");
  EXPECT_EQ(pc.RowText(1), "Hi");
  EXPECT_EQ(pc.AttrAt(1, 1), 0x07);
  EXPECT_EQ(ConsoleColumn(), 3);
  EXPECT_EQ(ConsoleRow(), 1);
}

TEST(Console, TakesScreenRowsFromTheMachine) {
  for (std::uint8_t rows : {25, 43, 50}) {
    SCOPED_TRACE(rows);
    MachineConfig config;
    config.rows = rows;
    ManualMachine pc(config);
    EXPECT_EQ(ConsoleScreenRows(), rows);
    EXPECT_EQ(ConsoleLastRow(), rows);
    // With 43 rows the text starts on row 43 and must end up on row 42, with the cursor back on
    // 43. A window that stopped at row 25 would ignore this move.
    ConsoleGoTo(1, rows);
    ConsoleWriteLine("last");
    // The line break on the bottom row scrolled the whole screen.
    EXPECT_EQ(pc.RowText(rows - 1), "last");
    EXPECT_EQ(pc.RowText(rows), "");
    EXPECT_EQ(pc.CursorRow(), rows);
  }
}

TEST(Console, WrapsAtTheWindowsRightEdge) {
  ManualMachine pc;
  PaintScreen(pc);
  // Ten columns (11-20) by four rows (5-8). Of the twelve characters, ten fill row 5 and "KL"
  // lands in columns 11 and 12 of row 6. Column 11 is offset 10 in the strings below.
  ConsoleSetWindow(11, 5, 20, 8);
  ConsoleWrite("ABCDEFGHIJKL");
  EXPECT_EQ(pc.RowCells(5).substr(10, 10), "ABCDEFGHIJ");
  EXPECT_EQ(pc.RowCells(6).substr(10, 10), "KL" + Painted(6, 8));
  // Outside the window nothing changed.
  EXPECT_EQ(pc.RowCells(5).substr(0, 10), Painted(5, 10));
  EXPECT_EQ(pc.RowCells(5).substr(20, 59), Painted(5, 59));
  // The console counts from the window's corner and the machine from the screen's: column 3 + 10 =
  // 13, row 2 + 4 = 6.
  EXPECT_EQ(ConsoleColumn(), 3);
  EXPECT_EQ(ConsoleRow(), 2);
  EXPECT_EQ(pc.CursorColumn(), 13);
  EXPECT_EQ(pc.CursorRow(), 6);
}

TEST(Console, FullLastRowScrollsAtOnce) {
  // The cursor moves on after each glyph, so filling the window's last row
  // scrolls before the next character comes.
  ManualMachine pc;
  ConsoleSetWindow(1, 1, 80, 3);
  ConsoleGoTo(1, 3);
  ConsoleWrite(std::string(80, 'z'));
  EXPECT_EQ(pc.RowText(2), std::string(80, 'z'));
  EXPECT_EQ(pc.RowText(3), "");
  EXPECT_EQ(ConsoleRow(), 3);
  EXPECT_EQ(ConsoleColumn(), 1);
}

TEST(Console, ScrollsOnlyTheWindowsRows) {
  ManualMachine pc;
  PaintScreen(pc);
  ConsoleSetWindow(1, 3, 80, 5);
  ConsoleSetAttr(0x4F);
  ConsoleWriteLine("one");
  ConsoleWriteLine("two");
  ConsoleWriteLine("three");  // the line break on row 5 scrolls rows 3-5
  ConsoleWrite("four");
  EXPECT_EQ(pc.RowText(1), Painted(1));
  EXPECT_EQ(pc.RowText(2), Painted(2));
  // Scrolling moves whole rows, old text included: "two" had replaced the first three of row 4's
  // 79 letters, and the other 76 come up with it.
  EXPECT_EQ(pc.RowText(3), "two" + Painted(4).substr(3));
  EXPECT_EQ(pc.RowText(4), "three" + Painted(5).substr(5));
  EXPECT_EQ(pc.RowText(5), "four");
  for (int row = 6; row <= 25; ++row) EXPECT_EQ(pc.RowText(row), Painted(row)) << row;
  // The new bottom row is blank in the current attribute.
  EXPECT_EQ(pc.AttrAt(80, 5), 0x4F);
  // This cell was painted on row 5, so attributes travel with their characters. Only the freshly
  // opened row takes 4Fh.
  EXPECT_EQ(pc.AttrAt(79, 4), 0x1E);
}

TEST(Console, ScrollsANarrowWindowWithoutTouchingItsSides) {
  ManualMachine pc;
  PaintScreen(pc);
  ConsoleSetWindow(5, 10, 8, 11);
  ConsoleWrite("1234567890");  // four glyphs a row: the third row scrolls
  // "1234" fills row 10 and "5678" row 11, which scrolls at once: "5678" moves up over "1234" and
  // "90" follows below. Four painted cells on the left and 71 on the right must survive, then the
  // blank column 80.
  EXPECT_EQ(pc.RowCells(10), Painted(10, 4) + "5678" + Painted(10, 71) + " ");
  EXPECT_EQ(pc.RowCells(11), Painted(11, 4) + "90  " + Painted(11, 71) + " ");
  EXPECT_EQ(pc.RowText(9), Painted(9));
  EXPECT_EQ(pc.RowText(12), Painted(12));
}

TEST(Console, ControlCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::string row1, row2;
    int column, row;  // relative to the window, afterwards
  };
  // Positions are traced inside the window. In "abc\b\bX" the cursor goes from column 4 back to 2,
  // X replaces the b, and the cursor ends in 3. In "ab\ncd" the line feed drops from column 3 of
  // row 1 to column 3 of row 2.
  const Case cases[] = {
      {"CR returns to the left edge", "abc\rX", "Xbc", "", 2, 1},
      {"LF keeps the column", "ab\ncd", "ab", "  cd", 5, 2},
      {"BS moves left without erasing", "abc\b\bX", "aXc", "", 3, 1},
      {"BS stops at the left edge", "\b\b\bX", "X", "", 2, 1},
      {"BS in column 1 after a CR", "abc\r\b", "abc", "", 1, 1},
      {"other controls are glyphs", std::string("\x1b\t\x01", 3), std::string("\x1b\t\x01", 3), "", 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualMachine pc;
    // The window starts away from column 1 and row 1, so a CR or BS that went to the screen's edge
    // instead of the window's would show.
    ConsoleSetWindow(3, 2, 40, 10);
    ConsoleWrite(c.text);
    // Drops the two columns left of the window. The min is needed because an empty row gives an
    // empty string, and substr throws when its start lies past the end.
    EXPECT_EQ(pc.RowText(2).substr(std::min<std::size_t>(2, pc.RowText(2).size())), c.row1);
    EXPECT_EQ(pc.RowText(3).substr(std::min<std::size_t>(2, pc.RowText(3).size())), c.row2);
    EXPECT_EQ(pc.RowText(1), "");  // nothing above the window
    EXPECT_EQ(ConsoleColumn(), c.column);
    EXPECT_EQ(ConsoleRow(), c.row);
    EXPECT_EQ(pc.Bells(), 0u);
  }
}

TEST(Console, BellRingsAndWritesNothing) {
  ManualMachine pc;
  // The literal is split because a hex escape takes every hex digit that follows: "\x07b" would be
  // the single character 7Bh.
  ConsoleWrite("a\x07" "b");
  EXPECT_EQ(pc.RowText(1), "ab");
  EXPECT_EQ(pc.Bells(), 1u);
}

TEST(Console, ClearWindowBlanksItInTheCurrentAttribute) {
  ManualMachine pc;
  PaintScreen(pc);
  ConsoleSetWindow(10, 4, 30, 6);
  // Moves off the first cell, so the final position (1, 1) can only come from the clear.
  ConsoleGoTo(5, 3);
  // Blue background on the 07h that PaintScreen left gives 17h, the attribute expected in the
  // cleared cells.
  ConsoleSetBackground(1);
  ConsoleClearWindow();
  for (int row = 4; row <= 6; ++row) {
    EXPECT_EQ(pc.RowCells(row), Painted(row, 9) + std::string(21, ' ') + Painted(row, 49) + " ") << row;
    EXPECT_EQ(pc.AttrAt(10, row), 0x17);
    EXPECT_EQ(pc.AttrAt(30, row), 0x17);
    EXPECT_EQ(pc.AttrAt(31, row), 0x1E);
  }
  EXPECT_EQ(pc.RowText(3), Painted(3));
  EXPECT_EQ(pc.RowText(7), Painted(7));
  EXPECT_EQ(ConsoleColumn(), 1);
  EXPECT_EQ(ConsoleRow(), 1);
  EXPECT_EQ(pc.CursorColumn(), 10);
  EXPECT_EQ(pc.CursorRow(), 4);
}

TEST(Console, ClearToEndOfLineStopsAtTheWindowEdge) {
  ManualMachine pc;
  PaintScreen(pc);
  ConsoleSetWindow(1, 1, 60, 25);
  // From column 21 to the window's edge at 60 makes 40 blanks. Columns 61-79 keep their 19
  // letters.
  ConsoleGoTo(21, 7);
  ConsoleSetAttr(0x70);
  ConsoleClearToEol();
  EXPECT_EQ(pc.RowCells(7), Painted(7, 20) + std::string(40, ' ') + Painted(7, 19) + " ");
  EXPECT_EQ(pc.AttrAt(21, 7), 0x70);
  EXPECT_EQ(pc.AttrAt(60, 7), 0x70);
  EXPECT_EQ(pc.AttrAt(61, 7), 0x1E);
  EXPECT_EQ(pc.RowText(8), Painted(8));
  // The cursor stays.
  EXPECT_EQ(ConsoleColumn(), 21);
  EXPECT_EQ(ConsoleRow(), 7);
}

TEST(Console, GoToOutsideTheWindowIsIgnored) {
  struct Case {
    std::uint8_t column, row;
    int expectColumn, expectRow;
  };
  // Window of 20 columns and 5 rows; the cursor starts at (4, 2).
  const Case cases[] = {
      {1, 1, 1, 1}, {20, 5, 20, 5}, {21, 1, 4, 2}, {1, 6, 4, 2},
      {0, 1, 4, 2}, {1, 0, 4, 2},   {255, 255, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.column) << "," << int(c.row));
    ManualMachine pc;
    ConsoleSetWindow(11, 6, 30, 10);
    ConsoleGoTo(4, 2);
    // A target is taken or refused as a whole: (21, 1) has a valid row, yet the row stays at 2 as
    // well. (20, 5) is the last cell that is accepted.
    ConsoleGoTo(c.column, c.row);
    EXPECT_EQ(ConsoleColumn(), c.expectColumn);
    EXPECT_EQ(ConsoleRow(), c.expectRow);
    EXPECT_EQ(pc.CursorColumn(), 10 + c.expectColumn);
    EXPECT_EQ(pc.CursorRow(), 5 + c.expectRow);
  }
}

TEST(Console, InvalidWindowsAreIgnored) {
  struct Case {
    std::uint8_t left, top, right, bottom;
  };
  const Case cases[] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26}, {30, 1, 29, 25}, {1, 9, 80, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.left) << "," << int(c.top) << "," << int(c.right) << "," << int(c.bottom));
    ManualMachine pc;
    ConsoleSetWindow(5, 3, 70, 20);
    ConsoleGoTo(2, 2);
    // An accepted window would send the cursor home, so finding it still at (2, 2) shows that the
    // call changed nothing, as does the last row of 20.
    ConsoleSetWindow(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(ConsoleLastRow(), 20);
    EXPECT_EQ(ConsoleColumn(), 2);
    EXPECT_EQ(ConsoleRow(), 2);
  }
}

TEST(Console, AttributeRules) {
  enum class Op { Foreground, Background, Bright, Blink };
  struct Case {
    std::uint8_t start;
    Op op;
    std::uint8_t value;
    std::uint8_t expected;
  };
  // Bits 0-2 hold the foreground, bit 3 bright, bits 4-6 the background and bit 7 blink.
  // Foreground 20 is 16 + 4, so colour 4 with blink gives 84h. Background 9 keeps only its low
  // three bits, 1, so 7Fh becomes 1Fh.
  const Case cases[] = {
      {0x07, Op::Foreground, 14, 0x0E},   // yellow on black
      {0x9F, Op::Foreground, 2, 0x12},    // keeps the background, clears blink
      {0x47, Op::Foreground, 15, 0x4F},
      {0x07, Op::Foreground, 16 + 4, 0x84},  // 16-31: the blinking forms
      {0x07, Op::Background, 1, 0x17},
      {0x8E, Op::Background, 4, 0xCE},    // keeps blink and foreground
      {0x7F, Op::Background, 0, 0x0F},
      {0x7F, Op::Background, 9, 0x1F},    // only three background bits
      {0x01, Op::Bright, 1, 0x09},
      {0x09, Op::Bright, 0, 0x01},
      {0x17, Op::Blink, 1, 0x97},
      {0x97, Op::Blink, 0, 0x17},
  };
  ManualMachine pc;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.start) << " op " << int(c.op) << " " << int(c.value));
    ConsoleSetAttr(c.start);
    switch (c.op) {
      case Op::Foreground: ConsoleSetForeground(c.value); break;
      case Op::Background: ConsoleSetBackground(c.value); break;
      case Op::Bright: ConsoleSetBright(c.value != 0); break;
      case Op::Blink: ConsoleSetBlink(c.value != 0); break;
    }
    EXPECT_EQ(ConsoleAttr(), c.expected);
    ConsoleGoTo(1, 1);
    // Writing a character checks that the attribute reaches the screen as well as ConsoleAttr.
    ConsoleWriteChar('#');
    EXPECT_EQ(pc.AttrAt(1, 1), c.expected);
  }
}

TEST(Console, CursorIsTheHardwareCursor) {
  ManualMachine pc;
  ConsoleSetWindow(1, 3, 80, 25);
  ConsoleWrite("abc");
  BiosRegisters regs;
  // Function 03h of the video BIOS reports the cursor counted from 0, row in DH and column in DL.
  regs.SetAh(0x03);
  Int10h(regs);
  EXPECT_EQ(regs.dh(), 2);  // screen row 3
  EXPECT_EQ(regs.dl(), 3);  // screen column 4
  // Moving the cursor through the BIOS moves where the console writes.
  regs = {};
  // Function 02h sets the cursor, also from 0: row 9, column 39 is screen row 10, column 40. The
  // window starts on row 3, so the console must call that row 8.
  regs.SetAh(0x02);
  regs.SetDh(9);
  regs.SetDl(39);
  Int10h(regs);
  EXPECT_EQ(ConsoleColumn(), 40);
  EXPECT_EQ(ConsoleRow(), 8);
  ConsoleWrite("X");
  EXPECT_EQ(pc.CharAt(40, 10), 'X');
}

TEST(Console, ACursorOutsideTheWindowWritesAtItsNearestCell) {
  ManualMachine pc;
  ConsoleSetWindow(1, 3, 80, 25);
  BiosRegisters regs;
  regs.SetAh(0x02);
  regs.SetDh(0);  // row 1: above the window
  regs.SetDl(5);
  Int10h(regs);
  ConsoleWrite("Q");
  EXPECT_EQ(pc.RowText(1), "");
  // The column is kept and only the row is pulled in, from 1 to the window's first row, 3.
  EXPECT_EQ(pc.CharAt(6, 3), 'Q');
}

TEST(Console, FreshMachineGetsAFreshConsole) {
  {
    // The inner scope ends this machine before the next one starts, so its window and attribute
    // must not carry over.
    ManualMachine pc;
    ConsoleSetWindow(1, 3, 80, 20);
    ConsoleSetAttr(0x4E);
  }
  ManualMachine pc;
  EXPECT_EQ(ConsoleAttr(), 0x07);
  EXPECT_EQ(ConsoleLastRow(), 25);
}

}  // namespace
