// The local ANSI emulator, fed through WriteAnsi: where the cursor ends, the
// attribute it leaves, what the screen shows; and the same input split
// across calls at every offset gives the same screen.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "door/ansi_emulator.h"
#include "door/door_state.h"
#include "door/output_engine.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "tests/support/fake_port.h"
#include "tests/support/manual_machine.h"

namespace {

// The defaults describe a plain full screen, so a case names only what differs from it.
struct Start {
  bool bar = false;        // window rows 3-25 below the status bar
  bool colourOff = false;  // localColourOff
  // Column and row count within the window: with the bar on, row 6 is screen row 8.
  std::uint8_t column = 1, row = 1, attribute = 0x07;
};

class AnsiTest : public ::testing::Test {
 protected:
  // Fresh door state, the window and cursor as `start` says, and every cell
  // of the screen painted with its row's letter so clears show.
  void Prepare(const Start& start) {
    // Must come first, or it would undo the settings below. Tests call Prepare many times on one
    // machine, so the reset also has to drop a saved cursor position: the case that restores
    // before any save runs right after one that saved (7, 5).
    ResetDoorState();
    door.port = &port.Record();
    door.screenRows = 25;
    door.terminalMode = "ANS";
    door.dropFile.SetStatusBarOn(start.bar);
    door.nodeConfig.SetLocalColourOff(start.colourOff);
    // Any value but 0 will do, so that a clear which resets the count can be told from one that
    // leaves it alone.
    door.lineCount = 7;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        // Writes text memory directly, which leaves the cursor alone, cannot scroll and so reaches
        // column 80 too. A row takes 160 bytes and a cell 2: row 2, column 3 is at 160 + 4 = 164.
        // The high byte is the attribute and the low byte the character, so row 1 holds 1E61h.
        MemWrite16(kColourTextSegment, static_cast<std::uint16_t>((row - 1) * 160 + (column - 1) * 2),
                   static_cast<std::uint16_t>(0x1E00 | Paint(row)));
      }
    }
    // The window comes before the cursor because setting it moves the cursor home, and ConsoleGoTo
    // counts from its corner.
    ConsoleSetWindow(1, start.bar ? 3 : 1, 80, 25);
    ConsoleGoTo(start.column, start.row);
    ConsoleSetAttr(start.attribute);
  }

  // The 25 rows get 'a' to 'y' without repeats, so a row that moved shows as well as one that was
  // cleared.
  static char Paint(int row) { return static_cast<char>('a' + (row - 1) % 26); }
  static std::string PaintedRow(int row) { return std::string(80, Paint(row)); }

  // The whole screen, characters and attributes, and the cursor.
  std::string Snapshot() {
    // Made only to be compared for equality: raw attribute bytes follow each row's characters, and
    // the cursor is in screen coordinates, each of which fits in one char.
    std::string s;
    for (int row = 1; row <= 25; ++row) {
      s += pc.RowCells(row);
      for (int column = 1; column <= 80; ++column) s += static_cast<char>(pc.AttrAt(column, row));
    }
    s += static_cast<char>(pc.CursorColumn());
    s += static_cast<char>(pc.CursorRow());
    s += static_cast<char>(ConsoleAttr());
    return s;
  }

  ManualMachine pc;
  FakePort port{&door.port};
};

struct CursorCase {
  const char* name;
  std::string input;
  Start start;
  std::uint8_t column, row;  // console cursor afterwards, within the window
  std::uint8_t attribute;
};

// Numbers wrap before they are limited: 258 - 256 = 2 and 65539 - 65536 = 3. The limits are 80 and
// 25 whatever the window, so below the bar row 25 is still asked for, lies outside the 23 rows,
// and the console ignores the whole move, column included.
const std::vector<CursorCase>& CursorCases() {
  // Renditions by number: red on green is 24h because ANSI 31 is screen colour 4 and 42 is colour
  // 2. Reverse on 9Eh drops bright (E to 6), swaps 6 with background 1 and keeps blink, giving
  // E1h. 286 - 256 = 30 is black, hence 00h. An explicit 0 resets the attribute, while an empty
  // list leaves it as it was.
  static const std::vector<CursorCase> cases = {
      {"position row then column", "\x1b[10;5H", {}, 5, 10, 0x07},
      {"f is position too", "\x1b[3;4f", {}, 4, 3, 0x07},
      {"no parameters go home", "\x1b[H", {.column = 9, .row = 9}, 1, 1, 0x07},
      {"zeros go home", "\x1b[0;0H", {.column = 9, .row = 9}, 1, 1, 0x07},
      {"empty row parameter", "\x1b[;5H", {.column = 9, .row = 9}, 5, 1, 0x07},
      {"beyond the limits to 80/25", "\x1b[99;99H", {}, 80, 25, 0x07},
      {"row 25 outside a 23-row window stays put", "\x1b[99;99H", {.bar = true, .column = 4, .row = 6}, 4, 6, 0x07},
      {"parameter above 255 uses its low byte", "\x1b[258;5H", {}, 5, 2, 0x07},
      {"parameter past 16 bits wraps", "\x1b[65539;1H", {}, 1, 3, 0x07},
      {"up stops at row 1", "\x1b[5A", {.column = 7, .row = 3}, 7, 1, 0x07},
      {"up without parameter is one", "\x1b[A", {.column = 7, .row = 3}, 7, 2, 0x07},
      {"down stops at 25", "\x1b[10B", {.column = 7, .row = 20}, 7, 25, 0x07},
      {"forward in column 80 stays", "\x1b[C", {.column = 80, .row = 4}, 80, 4, 0x07},
      {"forward by three", "\x1b[3C", {.column = 10, .row = 4}, 13, 4, 0x07},
      {"back from column 3 by 5 stops at 1", "\x1b[5D", {.column = 3, .row = 4}, 1, 4, 0x07},
      {"save and restore", "\x1b[5;7H\x1b[s\x1b[1;1H\x1b[u", {}, 7, 5, 0x07},
      {"restore before any save stays put", "\x1b[u", {.column = 6, .row = 8}, 6, 8, 0x07},
      {"rendition without parameters", "\x1b[m", {.attribute = 0x1E}, 1, 1, 0x1E},
      {"reset", "\x1b[0m", {.attribute = 0x9E}, 1, 1, 0x07},
      {"bold yellow on blue", "\x1b[1;33;44m", {}, 1, 1, 0x1E},
      {"ANSI colour order", "\x1b[31;42m", {}, 1, 1, 0x24},
      {"foreground keeps bright and blink", "\x1b[36m", {.attribute = 0x9F}, 1, 1, 0x9B},
      {"blink", "\x1b[5m", {}, 1, 1, 0x87},
      {"reverse drops bright, keeps blink", "\x1b[7m", {.attribute = 0x9E}, 1, 1, 0xE1},
      {"unknown rendition ignored", "\x1b[4;39;49m", {.attribute = 0x1E}, 1, 1, 0x1E},
      {"rendition above 255 by low byte", "\x1b[286m", {}, 1, 1, 0x00},
      {"local colour off", "\x1b[1;33;44m", {.colourOff = true}, 1, 1, 0x07},
      {"erase to end of line keeps the cursor", "\x1b[K", {.column = 40, .row = 2}, 40, 2, 0x07},
  };
  return cases;
}

TEST_F(AnsiTest, CursorAndRendition) {
  for (const CursorCase& c : CursorCases()) {
    SCOPED_TRACE(c.name);
    Prepare(c.start);
    WriteAnsi(ShortString(c.input));
    // The caller gets the input unchanged, even where the local screen ignores it or has colour
    // off. Only the tail is compared, as the port may hold earlier output.
    EXPECT_EQ(port.Sent().substr(port.Sent().size() - c.input.size()), c.input);
    EXPECT_EQ(ConsoleColumn(), c.column);
    EXPECT_EQ(ConsoleRow(), c.row);
    EXPECT_EQ(ConsoleAttr(), c.attribute);
    // The engine cursor follows the console, in screen rows.
    EXPECT_EQ(door.cursorColumn, c.column);
    EXPECT_EQ(door.cursorRow, c.row + (c.start.bar ? 2 : 0));
  }
}

TEST_F(AnsiTest, EraseToEndOfLineBlanksFromTheCursorInTheCurrentAttribute) {
  Prepare({.column = 40, .row = 2, .attribute = 0x4F});
  WriteAnsi("\x1b[K");
  // The cell under the cursor is erased too: columns 40-80 make 41 blanks, and 39 letters stay.
  EXPECT_EQ(pc.RowCells(2), std::string(39, Paint(2)) + std::string(41, ' '));
  EXPECT_EQ(pc.AttrAt(39, 2), 0x1E);
  EXPECT_EQ(pc.AttrAt(40, 2), 0x4F);
  EXPECT_EQ(pc.RowCells(3), PaintedRow(3));
}

struct TextCase {
  const char* name;
  std::string input;
  std::string shown;  // row 1 from column 1
};

// The '?' counts as the final byte of its sequence, so "25l" behind it is ordinary text and shows.
const std::vector<TextCase>& TextCases() {
  static const std::vector<TextCase> cases = {
      {"plain text", "hello", "hello"},
      {"ESC without [ swallows the next character", "a\x1bxb", "ab"},
      {"a private marker ends the sequence and is dropped", "\x1b[?25l", "25l"},
      {"unknown final byte dropped with its parameters", "\x1b[5Zab", "ab"},
      {"colour then text", "\x1b[1;31mR", "R"},
  };
  return cases;
}

TEST_F(AnsiTest, TextAroundSequences) {
  for (const TextCase& c : TextCases()) {
    SCOPED_TRACE(c.name);
    Prepare({});
    // Without this, the painted letters of row 1 would follow the text in RowText.
    ConsoleClearWindow();
    WriteAnsi(ShortString(c.input));
    EXPECT_EQ(pc.RowText(1), c.shown);
  }
}

struct ClearCase {
  const char* name;
  std::string input;
  bool clears;
};

// Only the value 2 clears. Ten digits "0000000002" still give 2, but with eleven the dropped one
// is the 2 itself, which leaves zero. 65538 - 65536 = 2 clears again.
const std::vector<ClearCase>& ClearCases() {
  static const std::vector<ClearCase> cases = {
      {"ESC[2J", "\x1b[2J", true},
      {"form feed", "\x0c", true},
      {"ESC[2;2J clears twice", "\x1b[2;2J", true},
      {"ESC[J", "\x1b[J", false},
      {"ESC[0J", "\x1b[0J", false},
      {"ESC[1J", "\x1b[1J", false},
      {"ten parameter characters are kept", "\x1b[0000000002J", true},
      {"the eleventh is dropped", "\x1b[00000000002J", false},
      {"2 past 16 bits", "\x1b[65538J", true},
  };
  return cases;
}

TEST_F(AnsiTest, ClearingTheDoorWindow) {
  for (bool bar : {false, true}) {
    for (const ClearCase& c : ClearCases()) {
      SCOPED_TRACE(std::string(c.name) + (bar ? " below the bar" : ""));
      Prepare({.bar = bar, .column = 30, .row = 10, .attribute = 0x2F});
      WriteAnsi(ShortString(c.input));
      EXPECT_EQ(port.Sent().substr(port.Sent().size() - c.input.size()), c.input);
      int top = bar ? 3 : 1;
      // The bar's two rows lie outside the window and must keep their letters through a clear.
      for (int row = 1; row < top; ++row) EXPECT_EQ(pc.RowCells(row), PaintedRow(row)) << row;
      for (int row = top; row <= 25; ++row) {
        EXPECT_EQ(pc.RowCells(row), c.clears ? std::string(80, ' ') : PaintedRow(row)) << row;
      }
      if (c.clears) {
        // The far corner shows that the clear reaches the last cell and uses the attribute in
        // force, not light grey.
        EXPECT_EQ(pc.AttrAt(80, 25), 0x2F);
        EXPECT_EQ(ConsoleColumn(), 1);
        EXPECT_EQ(ConsoleRow(), 1);
        // A clear also starts the engine's line count again. Sequences that do not clear must
        // leave it at 7.
        EXPECT_EQ(door.lineCount, 0);
      } else {
        EXPECT_EQ(ConsoleColumn(), 30);
        EXPECT_EQ(door.lineCount, 7);
      }
    }
  }
}

TEST_F(AnsiTest, ClearSetsTheEngineCursorToTheTopOfTheDoorArea) {
  for (bool bar : {false, true}) {
    SCOPED_TRACE(bar);
    Prepare({.bar = bar, .column = 30, .row = 10});
    door.cursorColumn = 30;
    door.cursorRow = 12;
    // Fed straight to the emulator, past WriteAnsi, so the emulator itself has to set the engine
    // cursor. That cursor counts screen rows, hence row 3 below the bar.
    for (char c : std::string("\x1b[2J")) EmulateAnsiChar(static_cast<std::uint8_t>(c));
    EXPECT_EQ(door.cursorColumn, 1);
    EXPECT_EQ(door.cursorRow, bar ? 3 : 1);
  }
}

TEST_F(AnsiTest, InputSplitAcrossCallsGivesTheSameScreen) {
  std::vector<std::pair<std::string, Start>> inputs;
  for (const CursorCase& c : CursorCases()) inputs.push_back({c.input, c.start});
  for (const TextCase& c : TextCases()) inputs.push_back({c.input, {}});
  // Starts away from the first cell, so that a clear's move home changes the snapshot.
  for (const ClearCase& c : ClearCases()) inputs.push_back({c.input, {.column = 30, .row = 10}});
  inputs.push_back({"ab\x1b[3;3Hcd\x1b[1;44mef\x1b[2Jgh\x1b[5;5H\x1b[Kij", {.bar = true}});
  for (const auto& [input, start] : inputs) {
    Prepare(start);
    WriteAnsi(ShortString(input));
    const std::string whole = Snapshot();
    // Both parts are non-empty, so a one-byte input such as the form feed has no split to try.
    for (std::size_t split = 1; split < input.size(); ++split) {
      SCOPED_TRACE(::testing::PrintToString(input) + " split at " + std::to_string(split));
      Prepare(start);
      // The emulator has to remember an unfinished sequence between calls. Split at 3,
      // "\x1b[10;5H" arrives as ESC[1 and then "0;5H", which would appear as text if the first
      // part were forgotten.
      WriteAnsi(ShortString(input.substr(0, split)));
      WriteAnsi(ShortString(input.substr(split)));
      EXPECT_EQ(Snapshot(), whole);
    }
  }
}

}  // namespace
