// The sysop status bar: both rows cell by cell for a fixture caller, the
// fields each mode draws, and the door window beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "door/status_bar.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "tests/support/manual_machine.h"

namespace {

// Sets up the caller's record in the global door state, draws the status bar onto a simulated
// 80-column screen and compares the resulting characters and attributes cell by cell. The number
// passed to DrawStatusBar picks what is drawn: 4 paints both rows blank, 6 erases them, and 1, 2,
// 3 and 5 write fields over what is there. Tests that look at cells between fields therefore paint
// with 4 first. The remaining tests cover the direct cell writer, the padding helpers and the door
// window that shares the screen with the bar.
constexpr std::uint8_t kBarAttribute = 0x1F;    // white on blue
// An attribute is blink * 128 + background * 16 + foreground, so the fixture's alert colour 14 on
// background 1 gives 128 + 16 + 14 = 0x9E, and its normal colour 15 gives 0x1F.
constexpr std::uint8_t kAlertAttribute = 0x9E;  // blinking yellow on blue

class StatusBarTest : public ::testing::Test {
 protected:
  // The door state is global and outlives a test, so it is reset before the fixture values go in.
  // The start stamp is the machine's current tick count: no time has passed when the bar is drawn,
  // and 5400 seconds show as 90 minutes.
  void SetUp() override {
    ResetDoorState();
    door.screenRows = 25;
    door.terminalMode = "ANS";
    door.nodeConfig.SetBarForeground(15);
    door.nodeConfig.SetBarBackground(1);
    door.nodeConfig.SetBarAlertForeground(14);
    DropFile& drop = door.dropFile;
    drop.SetUserName("Joe Caller");
    drop.SetUserInfo("Springfield, USA");
    drop.SetSecurityLevel(20);
    drop.SetConfAccess("abc");
    drop.SetUploadAmount(1234.5);
    drop.SetUploadCount(12);
    drop.SetDownloadAmount(99.49);
    drop.SetDownloadCount(3);
    drop.SetStatusBarOn(true);
    drop.SetCaptureOn(true);
    drop.SetSecondsLeft(5400);
    pc.SetTime(14, 0, 0);
    door.startStamp = pc.Ticks();
  }

  // Row 1 or 2 of the bar as characters, columns first..last.
  std::string Cells(int row, int first = 1, int last = 80) {
    // Columns count from 1 and both ends are included: 43 to 59 becomes 17 characters from offset
    // 42.
    return pc.RowCells(row).substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
  }

  static std::string FreeMemoryField() {
    // The cap at 999 keeps the text to five characters at most, so the subtraction below cannot
    // wrap. 65536 free bytes give "65kb" with one blank in front.
    std::string kb = std::to_string(std::min<std::uint32_t>(FreeHeapBytes() / 1000, 999)) + "kb";
    return std::string(5 - kb.size(), ' ') + kb;
  }

  ManualMachine pc;
};

TEST_F(StatusBarTest, WholeBarForTheFixtureCaller) {
  // The paint comes first because it would blank fields already drawn.
  DrawStatusBar(4);
  DrawStatusBar(1);
  EXPECT_EQ(Cells(1, 1, 75),
            "Joe Caller                   SecLvl:[20 ] Left: 90          Flags:[AscQf-] ");
  EXPECT_EQ(Cells(1, 76, 80), FreeMemoryField());
  EXPECT_EQ(Cells(2),
            "Springfield, USA             CnfAxs:[ABC] UL:1235(12)        DL:99(3)           ");
  for (int row = 1; row <= 2; ++row) {
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(pc.AttrAt(column, row), kBarAttribute) << column << "," << row;
    }
  }
  EXPECT_EQ(pc.RowText(3), "");
}

TEST_F(StatusBarTest, FreeMemoryIsWholeThousandsAndFitsItsField) {
  DrawStatusBar(1);
  std::string field = Cells(1, 76, 80);
  ASSERT_EQ(field.substr(3), "kb");
  std::string digits = field.substr(0, 3);
  // If the field held only blanks, the search returns npos and the erase empties the string, which
  // the next assertion catches.
  digits.erase(0, digits.find_first_not_of(' '));
  ASSERT_FALSE(digits.empty());
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_LE(std::stoul(digits), 999u);
}

// A capital means on. The first letter is a capital only for the exact mode "ANS", so "ans" shows
// a small a; Q follows the capture setting.
TEST_F(StatusBarTest, FlagLetters) {
  struct FlagCase {
    const char* mode;
    bool s, c, q, f;
    const char* shown;
  };
  const std::vector<FlagCase> cases = {
      {"ANS", false, false, true, false, "Flags:[AscQf-]"},
      {"ASC", false, false, false, false, "Flags:[ascqf-]"},
      {"ANS", true, true, true, true, "Flags:[ASCQF-]"},
      {"ans", true, false, false, true, "Flags:[aScqF-]"},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.shown);
    door.terminalMode = c.mode;
    door.dropFile.SetFlagS(c.s);
    door.dropFile.SetFlagC(c.c);
    door.dropFile.SetCaptureOn(c.q);
    door.dropFile.SetFlagF(c.f);
    DrawStatusBar(5);
    EXPECT_EQ(Cells(1, 61, 74), c.shown);
  }
}

// Division by 60 drops the fraction on both sides of zero: -59 gives 0 and -61 gives -1, where
// rounding down would give -1 and -2.
TEST_F(StatusBarTest, MinutesLeftTruncateTowardZero) {
  struct TimeCase {
    std::int32_t seconds;
    const char* shown;
  };
  const std::vector<TimeCase> cases = {
      {59, "Left: 0          "},  {60, "Left: 1          "},   {-59, "Left: 0          "},
      {-60, "Left: -1         "}, {-61, "Left: -1         "},  {5399, "Left: 89         "},
      {2147483647, "Left: 35791394   "},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.seconds);
    door.dropFile.SetSecondsLeft(c.seconds);
    DrawStatusBar(3);
    EXPECT_EQ(Cells(1, 43, 59), c.shown);
  }
}

// The clock's refresh comes once a second with the same figures: whatever
// changed its fields or their colours in between, the next one shows them
// again.
TEST_F(StatusBarTest, ARefreshWithTheSameFiguresPutsBackWhatChangedItsFields) {
  struct Disturbance {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing and reach the bar
    // through global state.
    void (*change)();
    std::uint8_t attribute;  // the fields' attribute afterwards
  };
  // A text cell is two bytes, character low and attribute high. Offset 2 * 48 is column 49 of row
  // 1, where 0x4758 puts an X in attribute 0x47. Offset 2 * 79 is column 80, the last letter of
  // "kb"; 0x1F21 puts an exclamation mark there in the bar's own colours, so only the character
  // differs.
  const std::vector<Disturbance> cases = {
      {"a cell of the clock written over", [] { MemWrite16(kColourTextSegment, 2 * 48, 0x4758); }, kBarAttribute},
      {"a cell of the free memory written over", [] { MemWrite16(kColourTextSegment, 2 * 79, 0x1F21); },
       kBarAttribute},
      {"the bar painted blank", [] { DrawStatusBar(4); }, kBarAttribute},
      {"the bar erased", [] { DrawStatusBar(6); }, kBarAttribute},
      {"the bar's colours changed", [] { door.nodeConfig.SetBarBackground(2); }, 0x2F},
  };
  for (const Disturbance& c : cases) {
    SCOPED_TRACE(c.what);
    door.nodeConfig.SetBarBackground(1);
    // The second draw repeats the same figures, so the disturbance hits a bar whose last refresh
    // had nothing new to show.
    DrawStatusBar(3);
    DrawStatusBar(3);
    c.change();
    DrawStatusBar(3);
    EXPECT_EQ(Cells(1, 43, 59), "Left: 90         ");
    EXPECT_EQ(Cells(1, 76, 80), FreeMemoryField());
    // These are the first and last columns of both fields plus the first digit of the minutes, so
    // the padding has to take the colour too.
    for (int column : {43, 49, 59, 76, 80}) EXPECT_EQ(pc.AttrAt(column, 1), c.attribute) << column;
  }
}

TEST_F(StatusBarTest, AmountsRoundHalvesAwayFromZeroWithoutDecimals) {
  struct AmountCase {
    double amount;
    std::int32_t count;
    const char* shown;
  };
  // The field is 19 columns, 43 to 61, and longer text is cut on the right, even inside the count,
  // so it cannot run into DL at column 62. -0.4 shows as 0 without a minus sign.
  const std::vector<AmountCase> cases = {
      {2.5, 1, "UL:3(1)            "},
      {-2.5, 1, "UL:-3(1)           "},
      {0.49, 0, "UL:0(0)            "},
      {-0.4, 0, "UL:0(0)            "},
      {1e300, 5, "UL:1000000000000000"},
      {123456789012.0, 2147483647, "UL:123456789012(214"},
  };
  for (const AmountCase& c : cases) {
    SCOPED_TRACE(c.amount);
    door.dropFile.SetUploadAmount(c.amount);
    door.dropFile.SetUploadCount(c.count);
    DrawStatusBar(1);
    EXPECT_EQ(Cells(2, 43, 61), c.shown);
  }
}

// Column 30 starts SecLvl, so column 29 is the gap that keeps a full-length name apart from it.
TEST_F(StatusBarTest, LongNameIsCutAtTwentyEightAndColumnTwentyNineKeepsThePaint) {
  door.dropFile.SetUserName("Bartholomew Fitzgerald-Smythe");  // 29 characters
  DrawStatusBar(4);
  DrawStatusBar(1);
  EXPECT_EQ(Cells(1, 1, 30), "Bartholomew Fitzgerald-Smyth S");
}

// The alert colour covers the whole 28-column field, including the blanks after a 10-character
// name, but not the row below.
TEST_F(StatusBarTest, PageRequestMakesTheNameBlinkInTheAlertColour) {
  door.dropFile.SetPageRequest(true);
  DrawStatusBar(4);
  DrawStatusBar(1);
  for (int column = 1; column <= 28; ++column) EXPECT_EQ(pc.AttrAt(column, 1), kAlertAttribute) << column;
  EXPECT_EQ(pc.AttrAt(29, 1), kBarAttribute);
  for (int column = 1; column <= 28; ++column) EXPECT_EQ(pc.AttrAt(column, 2), kBarAttribute) << column;
}

// With an empty user name, mode 3 leaves out the time left but still draws the free memory.
TEST_F(StatusBarTest, EachModeDrawsItsFieldsOnly) {
  struct ModeCase {
    std::uint8_t mode;
    bool named;
    const char* row1;  // columns 1-75
    const char* row2;
  };
  const std::vector<ModeCase> cases = {
      {2, true, "Joe Caller", "Springfield, USA"},
      {3, true, "                                          Left: 90", ""},
      {3, false, "", ""},
      {5, true, "                                                            Flags:[AscQf-]", ""},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    SCOPED_TRACE(c.named);
    door.dropFile.SetUserName(c.named ? "Joe Caller" : "");
    DrawStatusBar(4);
    DrawStatusBar(c.mode);
    std::string row1 = Cells(1, 1, 75);
    // On a blank row the search returns npos, and npos + 1 is 0, so the whole string is erased.
    row1.erase(row1.find_last_not_of(' ') + 1);
    EXPECT_EQ(row1, c.row1);
    EXPECT_EQ(pc.RowText(2), c.row2);
    EXPECT_EQ(Cells(1, 76, 80), c.mode == 3 ? FreeMemoryField() : "     ");
  }
}

TEST_F(StatusBarTest, PaintAndEraseFillBothRows) {
  DrawStatusBar(1);
  DrawStatusBar(4);
  for (int row = 1; row <= 2; ++row) {
    EXPECT_EQ(Cells(row), std::string(80, ' '));
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(pc.AttrAt(column, row), kBarAttribute);
  }
  DrawStatusBar(1);
  DrawStatusBar(6);
  for (int row = 1; row <= 2; ++row) {
    EXPECT_EQ(Cells(row), std::string(80, ' '));
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(pc.AttrAt(column, row), 0x00);
  }
  EXPECT_EQ(pc.RowText(3), "");
}

TEST_F(StatusBarTest, DrawingLeavesTheCursorAndTheWindowAlone) {
  ConsoleSetWindow(1, 3, 80, 25);
  // Row 4 of a window that starts at screen row 3 is screen row 3 + 4 - 1 = 6.
  ConsoleGoTo(5, 4);
  DrawStatusBar(4);
  DrawStatusBar(1);
  EXPECT_EQ(pc.CursorColumn(), 5);
  EXPECT_EQ(pc.CursorRow(), 6);
}

TEST_F(StatusBarTest, StatusTextGoesToTheCellsGiven) {
  WriteStatusText(79, 1, "xyz", 4, 2);  // runs on into row 2, as memory lies
  // Empty text must not touch even the attribute, so column 10 still has 0x07 at the end.
  WriteStatusText(10, 2, "", 4, 2);
  EXPECT_EQ(Cells(1, 79, 80), "xy");
  EXPECT_EQ(pc.CharAt(1, 2), 'z');
  EXPECT_EQ(pc.AttrAt(80, 1), 0x24);
  EXPECT_EQ(pc.AttrAt(1, 2), 0x24);
  EXPECT_EQ(pc.AttrAt(10, 2), 0x07);
}

TEST(Padding, RightAndLeftToAWidthOfAtMostFifty) {
  struct PadCase {
    const char* text;
    std::uint8_t width;
    std::string right, left;
  };
  // Widths above 50 count as 50, so "a" padded to 60 gets 49 blanks. Text that is too long loses
  // its right end in both functions: PadLeft also turns "abcdef" at width 3 into "abc".
  const std::vector<PadCase> cases = {
      {"abc", 5, "abc  ", "  abc"},
      {"abcdef", 3, "abc", "abc"},
      {"abc", 3, "abc", "abc"},
      {"", 2, "  ", "  "},
      {"abc", 0, "", ""},
      {"a", 60, "a" + std::string(49, ' '), std::string(49, ' ') + "a"},
      {"0123456789012345678901234567890123456789012345678901234", 255,
       "01234567890123456789012345678901234567890123456789", "01234567890123456789012345678901234567890123456789"},
  };
  for (const PadCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + "/" + std::to_string(c.width));
    EXPECT_EQ(PadRight(c.text, c.width).Str(), c.right);
    EXPECT_EQ(PadLeft(c.text, c.width).Str(), c.left);
  }
}

TEST_F(StatusBarTest, DoorWindowFitsTheBarAndKeepsTheCursorInIt) {
  ConsoleGoTo(7, 4);
  // The cursor keeps its position relative to the window, not its screen row: row 4 of the full
  // screen becomes row 4 of the new window, screen row 6. Going back to the full screen below
  // returns it to screen row 4.
  SetDoorWindow();  // bar on: rows 3-25
  EXPECT_EQ(pc.CursorColumn(), 7);
  EXPECT_EQ(pc.CursorRow(), 6);
  DrawStatusBar(4);
  DrawStatusBar(1);
  // Clearing acts on the window only, so the name in row 1 survives here and is wiped once the
  // window covers rows 1-25.
  ConsoleClearWindow();
  EXPECT_EQ(Cells(1, 1, 10), "Joe Caller");
  EXPECT_EQ(ConsoleLastRow(), 25);

  door.dropFile.SetStatusBarOn(false);
  ConsoleGoTo(7, 4);
  SetDoorWindow();  // rows 1-25
  EXPECT_EQ(pc.CursorColumn(), 7);
  EXPECT_EQ(pc.CursorRow(), 4);
  ConsoleClearWindow();
  EXPECT_EQ(Cells(1, 1, 10), "          ");
}

}  // namespace
