// The sysop's hot keys, seen in the drop file, on the status bar and in
// what the caller gets.

#include <string>
#include <vector>

#include "door/node_files.h"
#include "door/poll_key.h"
#include "door/output_engine.h"
#include "door_fixture.h"

namespace {

// Puts the sysop's scan codes into the fake keyboard, polls, and compares the drop file image in
// memory, row 1 of the status bar and the bytes sent to the caller. The drop file on disk is
// looked at only after a key has ended the run, which ExitStatusOf catches. NewMachine turns the
// bar off, so a loop that checks the bar on a fresh machine calls ShowStatusBar again before it
// presses a key. RowCells gives a string counted from 0, while screen columns count from 1.
class HotKeyTest : public DoorTest {
 protected:
  // Presses the key and polls once; the key gives nothing to the door.
  void Press(std::uint8_t scan) {
    // Only for keys that let the run go on; one that halts has to be polled inside ExitStatusOf.
    pc->TypeExtended(scan);
    EXPECT_EQ(PollKey(), 0) << int{scan};
  }
  // The letters between "Flags:[" and "-]".
  std::string FlagLetters() { return pc->RowCells(1).substr(67, 5); }
};

TEST_F(HotKeyTest, FlagTogglesReachTheImageAndTheBar) {
  struct Case {
    std::uint8_t scan;
    std::size_t offset;
    std::size_t letter;  // index in the bar's flag letters
    char capital;
  } const cases[] = {
      {scan::AltS, drop_file_layout::flagS, 1, 'S'},
      {scan::AltC, drop_file_layout::flagC, 2, 'C'},
      {scan::AltF, drop_file_layout::flagF, 4, 'F'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capital);
    NewMachine();
    ShowStatusBar();
    const std::uint32_t keyStamp = door.lastKeyStamp;
    // Moves the clock off the saved stamp, so that a hot key wrongly counted as activity would
    // show in lastKeyStamp at the end.
    pc->AdvanceTicks(3);
    EXPECT_EQ(FlagLetters()[c.letter], c.capital + ('a' - 'A'));
    Press(c.scan);
    EXPECT_EQ(door.dropFile.bytes[c.offset], 1);
    EXPECT_EQ(FlagLetters()[c.letter], c.capital);
    Press(c.scan);
    EXPECT_EQ(door.dropFile.bytes[c.offset], 0);
    EXPECT_EQ(FlagLetters()[c.letter], c.capital + ('a' - 'A'));
    // A flag stored as any other non-zero byte toggles to 0.
    door.dropFile.bytes[c.offset] = 7;
    Press(c.scan);
    EXPECT_EQ(door.dropFile.bytes[c.offset], 0);
    EXPECT_EQ(door.lastKeyStamp, keyStamp);
    EXPECT_TRUE(port.Sent().empty());
  }
}

TEST_F(HotKeyTest, AltAFlipsTheTerminalMode) {
  ShowStatusBar();
  // Only ANS turns into ASC; any other mode, even an unknown or empty one, becomes ANS.
  struct Case {
    const char* before;
    const char* after;
    char letter;
  } const cases[] = {{"ANS", "ASC", 'a'}, {"ASC", "ANS", 'A'}, {"XYZ", "ANS", 'A'}, {"", "ANS", 'A'}};
  for (const Case& c : cases) {
    door.terminalMode = c.before;
    Press(scan::AltA);
    EXPECT_EQ(door.terminalMode, c.after) << c.before;
    EXPECT_EQ(FlagLetters()[0], c.letter) << c.before;
  }
  // What the caller then gets: plain text only.
  door.terminalMode = "ANS";
  Press(scan::AltA);
  WriteCoded("@X0Ehi");
  EXPECT_EQ(port.Sent(), "hi");
}

TEST_F(HotKeyTest, WithoutTheBarToggleKeysDrawNothing) {
  Press(scan::AltS);
  Press(scan::AltA);
  // The flag still changes in the image; only the drawing depends on the bar.
  EXPECT_EQ(pc->RowText(1), "");
  EXPECT_EQ(door.dropFile.bytes[drop_file_layout::flagS], 1);
}

TEST_F(HotKeyTest, PgUpAndPgDnMoveTheTimeLeftByFiveMinutes) {
  ShowStatusBar();
  Press(scan::PageUp);
  Press(scan::PageUp);
  EXPECT_EQ(pc->RowCells(1).substr(42, 10), "Left: 70  ");
  Press(scan::PageDown);
  EXPECT_EQ(pc->RowCells(1).substr(42, 10), "Left: 65  ");
  pc->TypeExtended(scan::AltX);
  EXPECT_EQ(ExitStatusOf([] { PollKey(); }), 0);
  // 3600 + 300 + 300 - 300 = 3900 seconds, the 65 minutes on the bar. The clock has not moved, so
  // no time used is taken off.
  EXPECT_EQ(Int32At(DropFileWritten(), drop_file_layout::secondsLeft), 3900);
}

TEST_F(HotKeyTest, PgDnBelowTheTimeLeftEndsTheRunAtOnce) {
  door.dropFile.SetSecondsLeft(200);
  // The two-minute warning is still due, yet 200 - 300 = -100 has to end the run before it is
  // sent.
  door.warnedTwoMinutes = 0;
  pc->TypeExtended(scan::PageDown);
  EXPECT_EQ(ExitStatusOf([] { PollKey(); }), 0);
  EXPECT_EQ(Int32At(DropFileWritten(), drop_file_layout::secondsLeft), -100);
  EXPECT_TRUE(port.Sent().empty());
}

TEST_F(HotKeyTest, AltHAndAltXEndTheDoorWithTheDropFileWrittenBack) {
  for (std::uint8_t scan : {scan::AltH, scan::AltX}) {
    SCOPED_TRACE(int{scan});
    NewMachine();
    // Takes away the file of the round before, which could otherwise pass for this round's.
    std::filesystem::remove(dir.Path("data/KVDOOR.1"));
    door.dropFile.SetFlagC(true);
    pc->AdvanceTicks(1821);  // 100.05 seconds
    door.lastKeyStamp = pc->Ticks();
    pc->TypeExtended(scan);
    EXPECT_EQ(ExitStatusOf([] { PollKey(); }), 0);
    const std::string written = DropFileWritten();
    ASSERT_EQ(written.size(), kDropFileSize);
    // Only whole seconds count as used: 100.05 become 100, and 3600 - 100 leaves 3500.
    EXPECT_EQ(Int32At(written, drop_file_layout::secondsLeft), 3500);
    EXPECT_EQ(written[drop_file_layout::flagC], 1);
    EXPECT_EQ(written[drop_file_layout::carrierLost], 0);
    EXPECT_TRUE(port.Closed());
    EXPECT_TRUE(port.Sent().empty());
  }
}

TEST_F(HotKeyTest, MacrosGoToTheCallerWithTheirColourCodes) {
  // The macro index counts from 0 and the text from 1: Shift-F1 to Shift-F10 send indexes 0 to 9,
  // Ctrl-F1 to Ctrl-F10 send 10 to 19.
  for (std::size_t k = 0; k < kSysopMacroCount; ++k) {
    door.nodeConfig.SetSysopMacro(k, ShortString("@X0Amacro " + std::to_string(k + 1)));
  }
  struct Case {
    std::uint8_t scan;
    int macro;
  } const cases[] = {
      {scan::ShiftF1, 1},  {scan::ShiftF1 + 4, 5}, {scan::ShiftF10, 10},
      {scan::CtrlF1, 11},  {scan::CtrlF10, 20},
  };
  for (const Case& c : cases) {
    port.ClearSent();
    // Forgets the background the macro before left behind, so that each round expects the same
    // full colour sequence.
    door.lastBackground = "";
    Press(c.scan);
    EXPECT_EQ(port.Sent(), "\x1b[0m\x1b[1;32mmacro " + std::to_string(c.macro)) << int{c.scan};
    EXPECT_EQ(door.sysopInterrupted, 1);
  }
  // The next poll starts clear again.
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(door.sysopInterrupted, 0);
}

TEST_F(HotKeyTest, AltQCreatesAppendsToAndClosesTheCaptureFile) {
  ShowStatusBar();
  // Has to come before the first Alt-Q, since the node number is part of the capture file's name.
  door.nodeNumber = 7;
  Press(scan::AltQ);
  EXPECT_TRUE(dir.Exists("capture/KVCAP7.CAP"));
  EXPECT_EQ(FlagLetters()[3], 'Q');
  WriteCoded("one ");
  Press(scan::AltQ);
  EXPECT_EQ(FlagLetters()[3], 'q');
  EXPECT_EQ(dir.Read("capture/KVCAP7.CAP"), "one ");
  WriteCoded("not kept ");
  // Opens the existing file at its end: "one " stays, and what was written while the capture was
  // off is missing from the file, though the caller got it.
  Press(scan::AltQ);
  WriteCoded("two");
  Press(scan::AltQ);
  EXPECT_EQ(dir.Read("capture/KVCAP7.CAP"), "one two");
  EXPECT_EQ(port.Sent(), "one not kept two");
}

TEST_F(HotKeyTest, ACaptureFileThatCannotBeCreatedIsFatal) {
  door.nodeConfig.SetCaptureDir(ShortString(dir.Path("no-such-dir")));
  pc->TypeExtended(scan::AltQ);
  EXPECT_EQ(ExitStatusOf([] { PollKey(); }), 3);  // path not found
  // Unlike Alt-H and Alt-X, this end leaves no drop file behind.
  EXPECT_FALSE(dir.Exists("data/KVDOOR.1"));
}

TEST_F(HotKeyTest, EachKeyChangesOnlyItsOwnPartOfTheDropFileTheBarAndTheLine) {
  namespace df = drop_file_layout;
  // The offsets have to stand in rising order, as the comparison at the end collects them that
  // way. For the time keys, 3600 is 0x0E10, 3900 is 0x0F3C and 3300 is 0x0CE4, stored low byte
  // first, so exactly two bytes differ.
  struct Case {
    const char* name;
    std::uint8_t scan;
    std::vector<std::size_t> written;  // offsets of the drop file that differ at the end
    int firstColumn, lastColumn;       // row 1 of the bar may change only here; 0: not at all
    std::string sent;
  } const cases[] = {
      {"Alt-S", scan::AltS, {df::flagS}, 61, 74, ""},
      {"Alt-C", scan::AltC, {df::flagC}, 61, 74, ""},
      {"Alt-F", scan::AltF, {df::flagF}, 61, 74, ""},
      {"Alt-Q", scan::AltQ, {df::captureOn}, 61, 74, ""},
      // The terminal mode is the door's own: the drop file keeps its graphics.
      {"Alt-A", scan::AltA, {}, 61, 74, ""},
      // 3600 to 3900 and 3300 seconds: both low bytes change.
      {"PgUp", scan::PageUp, {df::secondsLeft, df::secondsLeft + 1}, 43, 80, ""},
      {"PgDn", scan::PageDown, {df::secondsLeft, df::secondsLeft + 1}, 43, 80, ""},
      {"Shift-F1", scan::ShiftF1, {}, 0, 0, "macro one"},
      {"Up", scan::Up, {}, 0, 0, ""},
      {"End", scan::End, {}, 0, 0, ""},
      {"F2, no hot key", 60, {}, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewMachine();
    door.nodeConfig.SetSysopMacro(0, "macro one");
    ShowStatusBar();
    // Taken after ShowStatusBar, which sets the bar's own flag in the image; an earlier copy would
    // show that as a change made by the key.
    const std::string imageBefore(door.dropFile.bytes.begin(), door.dropFile.bytes.end());
    const std::string row1 = pc->RowCells(1);
    const std::string row2 = pc->RowCells(2);

    Press(c.scan);
    const std::string row1After = pc->RowCells(1);
    for (int column = 1; column <= 80; ++column) {
      const bool mayChange = column >= c.firstColumn && column <= c.lastColumn;
      if (!mayChange) {
        EXPECT_EQ(row1After[column - 1], row1[column - 1]) << "column " << column;
      }
    }
    if (c.firstColumn != 0) {
      // Without this, a key that did nothing at all would pass the column check above.
      EXPECT_NE(row1After, row1);
    }
    EXPECT_EQ(pc->RowCells(2), row2);
    EXPECT_EQ(port.Sent(), c.sent);

    // The clock stands still between the key and the exit, so the time left differs on disk only
    // where the key itself changed it.
    pc->TypeExtended(scan::AltX);
    ASSERT_EQ(ExitStatusOf([] { PollKey(); }), 0);
    const std::string written = DropFileWritten();
    ASSERT_EQ(written.size(), kDropFileSize);
    std::vector<std::size_t> differ;
    for (std::size_t i = 0; i < written.size(); ++i) {
      if (written[i] != imageBefore[i]) differ.push_back(i);
    }
    EXPECT_EQ(differ, c.written);
    EXPECT_EQ(port.Sent(), c.sent);  // nothing more on the way out
  }
}

TEST_F(HotKeyTest, F10HidesAndShowsTheBarWithTheCursorInPlace) {
  struct Case {
    std::uint8_t rows;
  } const cases[] = {{25}, {50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.rows});
    MachineConfig config;
    config.rows = c.rows;
    NewMachine(config);
    ShowStatusBar();
    const std::string barRow1 = pc->RowCells(1);
    ASSERT_NE(barRow1, std::string(80, ' '));
    // Positions count from the window's top: with the window starting at row 3, row 5 is screen
    // row 3 + 5 - 1 = 7. Hiding the bar moves the window to row 1, but the cursor has to stay on
    // screen row 7.
    ConsoleGoTo(12, 5);  // screen row 7
    Press(scan::F10);
    EXPECT_EQ(door.dropFile.bytes[drop_file_layout::statusBarOn], 0);
    EXPECT_EQ(pc->RowCells(1), std::string(80, ' '));
    EXPECT_EQ(pc->AttrAt(1, 1), 0x00);
    EXPECT_EQ(pc->AttrAt(80, 2), 0x00);
    EXPECT_EQ(pc->CursorColumn(), 12);
    EXPECT_EQ(pc->CursorRow(), 7);
    // The window is the first 25 rows, whatever the screen's height.
    EXPECT_EQ(ConsoleLastRow(), 25);
    ConsoleGoTo(1, 1);
    ConsoleWrite("top");
    EXPECT_EQ(pc->RowText(1), "top");

    // The window starts at row 1 now, so this is screen row 10, and it has to stay so when the
    // window moves down again.
    ConsoleGoTo(30, 10);
    Press(scan::F10);
    EXPECT_EQ(door.dropFile.bytes[drop_file_layout::statusBarOn], 1);
    // The whole row has to match, so drawing the bar must also cover the "top" just written there.
    EXPECT_EQ(pc->RowCells(1), barRow1);
    // Background 1 in the high half and foreground 15 in the low half, as the fixture sets them: 1
    // * 16 + 15 = 0x1F.
    EXPECT_EQ(pc->AttrAt(1, 1), 0x1F);
    EXPECT_EQ(pc->CursorColumn(), 30);
    EXPECT_EQ(pc->CursorRow(), 10);
    // With the bar shown the window reaches the screen's last row again, 50 on the tall screen,
    // where it ended at 25 while the bar was hidden.
    EXPECT_EQ(ConsoleLastRow(), c.rows);
    ConsoleGoTo(1, 1);
    ConsoleWrite("below");
    EXPECT_EQ(pc->RowText(3), "below");
    EXPECT_TRUE(port.Sent().empty());
  }
}

}  // namespace
