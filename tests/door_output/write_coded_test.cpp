// WriteCoded: what the caller receives and what the sysop's screen shows for
// text with colour codes and @-words.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/output_engine.h"
#include "platform/pc/text_video_ram.h"
#include "tests/door_output/output_fixture.h"

namespace {

// Checks WriteCoded from both ends: the bytes the caller receives and the cells, attributes and
// cursor on the local screen. The cases write text with "@X" colour codes and words between @
// signs, in ANSI and in ASCII mode, and then read the fake port, the simulated screen and the
// counters in the door state. The last background sent outlives a call, so the order of writes
// within a case matters.
constexpr const char* kPausePrompt = "@X02(@X06Pause@X02)@X01...@X02Space to Resume@X06:@X07 ";

using WriteCodedTest = OutputTest;

TEST_F(WriteCodedTest, PausePromptInAnsiModeSendsEachColourOnceAndColoursTheScreen) {
  WriteCoded(kPausePrompt);
  EXPECT_EQ(port.Sent(),
            "\x1b[0m\x1b[32m(\x1b[33mPause\x1b[32m)\x1b[34m...\x1b[32mSpace to Resume\x1b[33m:\x1b[37m ");
  // Only visible characters count: 7 for "(Pause)", 3 dots, 15 for the words, the colon and the
  // blank make 27.
  EXPECT_EQ(door.printedLength, 27);
  EXPECT_EQ(pc.RowCells(1).substr(0, 27), "(Pause)...Space to Resume: ");
  // Attribute of each cell: green brackets, brown word, blue dots, light grey blank.
  std::string expected = "2" + std::string(5, '6') + "2" + "111" + std::string(15, '2') + "6" + "7";
  ASSERT_EQ(expected.size(), 27u);
  for (int column = 1; column <= 27; ++column) {
    SCOPED_TRACE(column);
    // The background is 0 throughout, so a digit of the string is the whole attribute: '6' stands
    // for 0x06.
    EXPECT_EQ(pc.AttrAt(column, 1), expected[column - 1] - '0');
  }
  EXPECT_EQ(pc.CursorColumn(), 28);
  EXPECT_EQ(pc.CursorRow(), 1);
  EXPECT_TRUE(pc.CursorVisible());
}

TEST_F(WriteCodedTest, PausePromptInAsciiModeSendsOnlyThePlainCharacters) {
  door.terminalMode = "ASC";
  // Starting from a colour other than the default shows that the codes neither change it nor reset
  // it.
  ConsoleSetAttr(0x1F);
  WriteCoded(kPausePrompt);
  EXPECT_EQ(port.Sent(), "(Pause)...Space to Resume: ");
  EXPECT_EQ(door.printedLength, 27);
  EXPECT_EQ(pc.RowText(1), "(Pause)...Space to Resume:");
  for (int column = 1; column <= 27; ++column) EXPECT_EQ(pc.AttrAt(column, 1), 0x1F) << column;
  EXPECT_EQ(ConsoleAttr(), 0x1F);
}

// One text written to a cleared window. The length of the shown row is also the expected
// printedLength, since colour codes are not counted.
struct ColourCase {
  const char* name;
  const char* text;
  std::uint8_t startAttribute;
  std::string sent;
  std::uint8_t attribute;  // the local attribute afterwards
  std::string shown;       // row 1
};

TEST_F(WriteCodedTest, ColourCodes) {
  // The first digit is the background, the second the foreground: "@X1E" sends background 1 as 44,
  // then E as 1;33, and leaves 0x1E. A digit that is not accepted leaves its half alone, so from
  // 0x07 "@X3a" gives 0x37 and "@X93" gives 0x03.
  const std::vector<ColourCase> cases = {
      {"lower-case x works like X", "@x1Eab", 0x07, "\x1b[0;34;44m\x1b[1;33mab", 0x1E, "ab"},
      {"lower-case hex letter is no foreground", "@X3a!", 0x07, "\x1b[0;34;46m!", 0x37, "!"},
      {"background outside 0-7 changes nothing", "@X93!", 0x07, "\x1b[36m!", 0x03, "!"},
      {"neither digit valid", "@X9z!", 0x07, "!", 0x07, "!"},
      {"bright foreground makes the same background go again", "@X7A@X7A", 0x07,
       "\x1b[0;34;47m\x1b[1;32m\x1b[0;34;47m\x1b[1;32m", 0x7A, ""},
      {"same background is sent once", "@X17@X11", 0x07, "\x1b[0;34;44m\x1b[37m\x1b[34m", 0x11, ""},
      {"white resets the caller but keeps the local background", "@X4F", 0x07, "\x1b[0;34;41m\x1b[0;1m", 0x4F, ""},
      {"black background", "@X0C", 0x07, "\x1b[0m\x1b[1;31m", 0x0C, ""},
      {"code cut short after the background", "ab@X1", 0x07, "ab", 0x07, "ab"},
      {"code cut short after the X", "ab@x", 0x07, "ab", 0x07, "ab"},
      {"a foreground colour clears blink", "@X1E", 0x87, "\x1b[0;34;44m\x1b[1;33m", 0x1E, ""},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh door state, so the port and the terminal mode have to be set
    // again before writing.
    ResetDoorState();
    door.port = &port.Record();
    door.terminalMode = "ANS";
    port.ClearSent();
    ConsoleClearWindow();
    ConsoleSetAttr(c.startAttribute);
    WriteCoded(c.text);
    EXPECT_EQ(port.Sent(), c.sent);
    EXPECT_EQ(ConsoleAttr(), c.attribute);
    EXPECT_EQ(pc.RowText(1), c.shown);
    EXPECT_EQ(door.printedLength, c.shown.size());
  }
}

TEST_F(WriteCodedTest, LastBackgroundCarriesOverCallsAndModeChanges) {
  WriteCoded("@X15");
  door.terminalMode = "ASC";
  WriteCoded("@X26x");
  door.terminalMode = "ANS";
  port.ClearSent();
  WriteCoded("@X13");
  // Background 1 from the first call still counts as the last one sent, because the ASCII-mode
  // code with background 2 did not replace it. Only foreground 3 goes out, as 36.
  EXPECT_EQ(port.Sent(), "\x1b[36m");
}

TEST_F(WriteCodedTest, ColourCodesInAsciiModeAreRemovedWithoutChangingTheScreenColour) {
  door.terminalMode = "ASC";
  WriteCoded("a@X1Eb@x4Fc");
  EXPECT_EQ(port.Sent(), "abc");
  EXPECT_EQ(pc.RowText(1), "abc");
  for (int column = 1; column <= 3; ++column) EXPECT_EQ(pc.AttrAt(column, 1), 0x07);
}

// The expected count equals the length of the sent text, because an unknown word is sent and
// counted like other text.
struct AtWordCase {
  const char* text;
  const char* sent;
  std::uint8_t printed;
};

TEST_F(WriteCodedTest, AtWords) {
  const std::vector<AtWordCase> cases = {
      {"mail joe@example.com now", "mail joe@EXAMPLE.COM now", 24},
      {"a@b@c", "a@B@c", 5},
      {"a@@b", "a@@b", 4},
      {"end@", "end@", 4},
      {"@who:B12@ x", "@WHO@ x", 7},
      {"@name:a1@", "@NAME@", 6},
      {"@time:x@", "@TIME:X@", 8},
      {"@cls ", "@CLS ", 5},
      {"@\xe9t\xe9@", "@\xe9T\xe9@", 5},
  };
  for (const AtWordCase& c : cases) {
    SCOPED_TRACE(c.text);
    port.ClearSent();
    door.cursorColumn = 1;
    door.cursorRow = 1;
    ConsoleClearWindow();
    WriteCoded(c.text);
    EXPECT_EQ(port.Sent(), c.sent);
    // RowText comes without trailing blanks, so they are cut from the expected text too: "@CLS "
    // is compared as "@CLS".
    EXPECT_EQ(pc.RowText(1), std::string(c.sent).substr(0, std::string(c.sent).find_last_not_of(' ') + 1));
    EXPECT_EQ(door.printedLength, c.printed);
  }
}

TEST_F(WriteCodedTest, ClearScreenWordInAnyCaseAndWithAParameter) {
  for (const char* mode : {"ANS", "ASC"}) {
    for (const char* word : {"@CLS@", "@cls@", "@Cls:A5@", "@CLS:b@"}) {
      SCOPED_TRACE(std::string(mode) + " " + word);
      door.terminalMode = mode;
      // With every cell painted, anything the clearing missed would appear in ScreenText.
      PaintRows(1, 25);
      port.ClearSent();
      door.cursorColumn = 40;
      door.cursorRow = 20;
      door.lineCount = 9;
      WriteCoded(ShortString(std::string("ab") + word + "Y"));
      // The clear sequence goes out in ASCII mode as well, although colour codes are removed
      // there.
      EXPECT_EQ(port.Sent(), "ab\x1b[2JY");
      EXPECT_EQ(pc.ScreenText(), "Y");
      // Clearing resets lineCount but not the length: a, b and Y make 3.
      EXPECT_EQ(door.printedLength, 3);
      EXPECT_EQ(door.lineCount, 0);
      EXPECT_EQ(pc.CursorColumn(), 2);
      EXPECT_EQ(pc.CursorRow(), 1);
    }
  }
}

TEST_F(WriteCodedTest, ClearScreenBelowTheStatusBarLeavesTheBarAlone) {
  ShowStatusBar();
  PaintRows(1, 25);
  door.cursorColumn = 10;
  door.cursorRow = 12;
  WriteCoded("@CLS@Y");
  EXPECT_EQ(pc.RowCells(1), Painted(1));
  EXPECT_EQ(pc.RowCells(2), Painted(2));
  EXPECT_EQ(pc.AttrAt(80, 2), 0x1E);
  EXPECT_EQ(pc.ScreenText(3), "Y");
  EXPECT_EQ(pc.CursorColumn(), 2);
  // Home is the window's first row, which is screen row 3 below the bar.
  EXPECT_EQ(pc.CursorRow(), 3);
}

TEST_F(WriteCodedTest, EmptyTextSendsNothingAndShowsTheCursorAtTheEngineCursor) {
  door.cursorColumn = 7;
  door.cursorRow = 9;
  WriteCoded("");
  EXPECT_EQ(port.Sent(), "");
  EXPECT_EQ(pc.CursorColumn(), 7);
  EXPECT_EQ(pc.CursorRow(), 9);
  EXPECT_TRUE(pc.CursorVisible());
  EXPECT_EQ(pc.machine().Video().CursorStart(), 0x06);
  EXPECT_EQ(pc.machine().Video().CursorEnd(), 0x07);
}

TEST_F(WriteCodedTest, ControlBytesAreCountedAndShownAsGlyphs) {
  WriteCoded("a\x1b\x07\tb");
  EXPECT_EQ(port.Sent(), "a\x1b\x07\tb");
  // Each control byte takes one cell; the tab does not jump to a tab stop and byte 7 rings no
  // bell.
  EXPECT_EQ(pc.RowCells(1).substr(0, 5), "a\x1b\x07\tb");
  EXPECT_EQ(pc.Bells(), 0u);
  EXPECT_EQ(door.printedLength, 5);
}

}  // namespace
